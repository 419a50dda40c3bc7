// The Generate view from a library on disk to rendered files: mockups are
// scanned and shown with thumbnails, a design is picked, the batch renders
// through the results dialog and its files land in the output folder.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, repoRoot, saveSettings, startDesktop } from './desktop.mjs';
import { rgbPng } from './pngs.mjs';

const fixtures = join(repoRoot, '..', 'shared', 'fixtures', 'psd');
const haveFixtures = existsSync(join(fixtures, 'psd-tools', 'layers', 'smartobject-layer.psd'));
const artifacts = process.env.QUILLMERE_ARTIFACTS ?? join(repoRoot, 'build', 'test-artifacts');

// A PNG of diagonal colour bands, 16 px wide.
function bandsPng(size) {
  const bands = [
    [230, 90, 40],
    [40, 120, 200],
    [250, 210, 60],
  ];
  return rgbPng(size, size, (x, y) => bands[Math.floor((x + y) / 16) % 3]);
}

let desktop;
let chromium;

before(async () => {
  desktop = await startDesktop();
  chromium = await launchBrowser();
  mkdirSync(artifacts, { recursive: true });
});

after(async () => {
  await chromium?.close();
  assert.equal(await desktop?.stop(), 0);
});


test('a newcomer without a library sees what to do first', async () => {
  const page = await chromium.browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  await saveSettings(page, { libraryRoot: '' });
  await page.reload();
  await page.getByRole('heading', { name: 'Set up your mockup library' }).waitFor();
  await page.getByRole('button', { name: 'Choose library folder' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'generate-starter.png') });
  await page.close();
});

test('library mockups and designs render into the output folder', { skip: !haveFixtures && 'shared fixtures are absent' }, async () => {
  const library = join(desktop.appData, 'Journey library');
  const output = join(desktop.appData, 'Renders');
  mkdirSync(join(library, 'Mockups', 'Tees'), { recursive: true });
  mkdirSync(join(library, 'Designs', 'Spring'), { recursive: true });
  copyFileSync(join(fixtures, 'psd-tools', 'layers', 'smartobject-layer.psd'), join(library, 'Mockups', 'Tees', 'Front.psd'));
  copyFileSync(join(fixtures, 'psd-tools', 'placedLayer.psd'), join(library, 'Mockups', 'Tees', 'Back.psd'));
  writeFileSync(join(library, 'Mockups', 'Tees', 'Broken.psd'), 'not a psd');
  writeFileSync(join(library, 'Designs', 'Spring', 'Bands.png'), bandsPng(256));

  mkdirSync(output);
  const page = await chromium.browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  await saveSettings(page, { libraryRoot: '', outputRoot: '' });
  await page.reload();

  // A newcomer chooses the library, then the output folder, through the dialogs.
  const chooseFolder = async (name, folder) => {
    const dialog = page.getByRole('dialog', { name });
    const pathBar = dialog.getByRole('textbox', { name: 'Folder path' });
    await pathBar.fill(folder);
    await pathBar.press('Enter');
    await dialog.getByRole('button', { name: 'Choose folder' }).click();
    await dialog.waitFor({ state: 'detached' });
  };
  await page.getByRole('button', { name: 'Choose library folder' }).click();
  await chooseFolder('Choose library folder', library);
  await page.getByRole('button', { name: 'Export settings' }).click();
  await page.getByRole('dialog', { name: 'Export settings' }).getByRole('button', { name: 'Change' }).click();
  await chooseFolder('Choose output folder', output);
  await page.getByRole('dialog', { name: 'Export settings' }).getByRole('button', { name: 'Done' }).click();

  const mockups = page.getByRole('region', { name: 'Mockup PSDs' });
  await mockups.locator('.mockup-tile', { hasText: 'Front.psd' }).waitFor();
  await mockups.locator('.mockup-tile[data-status="usable"]').nth(1).waitFor({ timeout: 20_000 });
  await mockups.locator('.mockup-tile[data-status="unsupported"]').waitFor();
  // Usable mockups are selected once they are first seen; thumbnails arrive.
  await mockups.getByText('Selected mockup PSDs · 2').waitFor();
  await mockups.locator('.mockup-tile img').first().waitFor({ timeout: 20_000 });

  const designs = page.getByRole('region', { name: 'Designs' });
  // A library design dragged onto the selected designs joins the batch.
  const tile = await designs.locator('.tile', { hasText: 'Bands.png' }).boundingBox();
  const strip = await designs.locator('[data-drop-zone="selected-designs"]').boundingBox();
  await page.mouse.move(tile.x + tile.width / 2, tile.y + tile.height / 2);
  await page.mouse.down();
  await page.mouse.move(tile.x + tile.width / 2 + 20, tile.y + tile.height / 2 + 20, { steps: 4 });
  await page.mouse.move(strip.x + strip.width / 2, strip.y + strip.height / 2, { steps: 8 });
  await page.getByRole('status').filter({ hasText: 'Add Bands.png' }).waitFor();
  await page.mouse.up();
  await designs.locator('.chip', { hasText: 'Bands.png' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'generate-view.png') });

  await page.getByRole('button', { name: 'Export settings' }).click();
  const popover = page.getByRole('dialog', { name: 'Export settings' });
  await popover.getByText('App-wide, shared with Settings. Every batch starts from these.').waitFor();
  await page.screenshot({ path: join(artifacts, 'generate-export-settings.png') });
  await popover.getByRole('button', { name: 'Done' }).click();

  await page.getByRole('button', { name: 'Render', exact: true }).click();
  const results = page.getByRole('dialog', { name: /Results/ });
  await results.waitFor();
  await results.getByText('Writing full-size files').or(results.locator('img').first()).first().waitFor({ timeout: 30_000 });
  await page.getByRole('button', { name: 'Render', exact: true }).waitFor({ timeout: 60_000 });
  await page.screenshot({ path: join(artifacts, 'generate-results.png') });

  // Front.psd has one placement; Back.psd has three, so its file is named by
  // the design of every placement.
  const written = readdirSync(output, { recursive: true }).filter((name) => name.endsWith('.jpg'));
  assert.equal(written.length, 2, written.join(', '));
  assert.ok(written.includes(join('bands', 'tees__front.jpg')), written.join(', '));
  await page.close();
});

test('the Generate view in the dark theme', async () => {
  const page = await chromium.browser.newPage({ viewport: { width: 1440, height: 900 }, colorScheme: 'dark' });
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  await page.getByRole('region', { name: 'Mockup PSDs' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'generate-dark.png') });
  await page.close();
});

test('a wall of 600 designs draws the rows in view and still selects and reaches every design', async () => {
  const library = join(desktop.appData, 'Wide library');
  mkdirSync(join(library, 'Mockups', 'Tees'), { recursive: true });
  mkdirSync(join(library, 'Designs', 'Many'), { recursive: true });
  const tiny = rgbPng(4, 4, () => [200, 120, 40]);
  for (let n = 1; n <= 600; n++) writeFileSync(join(library, 'Designs', 'Many', `Design ${String(n).padStart(3, '0')}.png`), tiny);

  const page = await chromium.browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  await saveSettings(page, { libraryRoot: library });
  await page.reload();
  const designs = page.getByRole('region', { name: 'Designs' });
  await designs.locator('.column-count', { hasText: '0 of 600' }).waitFor();
  const drawn = await designs.locator('.wall .tile').count();
  assert.ok(drawn > 0 && drawn < 200, `${drawn} tiles drawn`);

  // Scrolled to its end, the wall shows its last design and no more than a screenful.
  await designs.locator('.column-body').evaluate((body) => {
    body.scrollTop = body.scrollHeight;
  });
  await designs.locator('.wall .tile', { hasText: 'Design 600.png' }).waitFor();
  assert.ok((await designs.locator('.wall .tile').count()) < 200);

  // Selecting every shown design takes the ones out of view too.
  await designs.getByRole('button', { name: 'Select all', exact: true }).click();
  await designs.locator('.column-count', { hasText: '600 of 600' }).waitFor();
  await designs.getByRole('button', { name: 'List', exact: true }).click();
  await designs.locator('.column-body').evaluate((body) => {
    body.scrollTop = 0;
  });
  await designs.locator('.wall .tile', { hasText: 'Design 001.png' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'generate-many-designs-list.png') });
  await page.close();
});
