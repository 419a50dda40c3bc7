// The Library view over a library on disk: designs listed and filtered,
// a collection made on the mockups shelf and filled by button and by drag,
// mockup images, and the saved results with their viewer.
import assert from 'node:assert/strict';
import { copyFileSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, repoRoot, saveSettings, startDesktop } from './desktop.mjs';
import { rgbPng } from './pngs.mjs';

const fixtures = join(repoRoot, '..', 'shared', 'fixtures', 'psd');
const artifacts = process.env.QUILLMERE_ARTIFACTS ?? join(repoRoot, 'build', 'test-artifacts');

// A PNG of one colour with a white diagonal stripe.
function stripedPng(width, height, colour) {
  return rgbPng(width, height, (x, y) => (Math.abs(x - y) < width / 8 ? [250, 250, 250] : colour));
}

let desktop;
let chromium;
let library;
let output;

before(async () => {
  desktop = await startDesktop();
  chromium = await launchBrowser();
  mkdirSync(artifacts, { recursive: true });
  library = join(desktop.appData, 'Library journey');
  output = join(desktop.appData, 'Saved renders');
  for (const folder of ['Mockups/Tees', 'Designs/Spring', 'Designs/Autumn', 'Mockup images/Rooms', 'Saved renders/batch']) {
    mkdirSync(join(folder.startsWith('Saved') ? desktop.appData : library, folder), { recursive: true });
  }
  const psd = join(fixtures, 'psd-tools', 'layers', 'smartobject-layer.psd');
  for (const name of ['Front.psd', 'Back.psd']) {
    if (existsSync(psd)) copyFileSync(psd, join(library, 'Mockups', 'Tees', name));
    else writeFileSync(join(library, 'Mockups', 'Tees', name), 'not a psd');
  }
  writeFileSync(join(library, 'Designs', 'Spring', 'Bands.png'), stripedPng(320, 200, [230, 90, 40]));
  writeFileSync(join(library, 'Designs', 'Spring', 'Sky.png'), stripedPng(200, 200, [40, 120, 200]));
  writeFileSync(join(library, 'Designs', 'Autumn', 'Leaf.png'), stripedPng(160, 240, [200, 150, 30]));
  writeFileSync(join(library, 'Mockup images', 'Rooms', 'Living room.png'), stripedPng(300, 200, [120, 160, 120]));
  writeFileSync(join(output, 'batch', 'Result one.png'), stripedPng(300, 300, [90, 60, 160]));
  writeFileSync(join(output, 'batch', 'Result two.png'), stripedPng(300, 300, [160, 60, 90]));
});

after(async () => {
  await chromium?.close();
  assert.equal(await desktop?.stop(), 0);
});

async function openLibrary(options = {}, root = library) {
  const page = await chromium.browser.newPage({ viewport: { width: 1440, height: 900 }, ...options });
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  await saveSettings(page, { libraryRoot: root, outputRoot: output });
  await page.reload();
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  return page;
}

const section = (page, name) => page.getByRole('group', { name: 'Library sections' }).getByRole('button', { name, exact: true });

test('designs are listed, searched and filtered by folder', async () => {
  const page = await openLibrary();
  await section(page, 'Designs').click();
  const designs = page.getByRole('region', { name: 'Designs', exact: true });
  const wall = designs.getByRole('listbox', { name: 'Designs' });
  for (const name of ['Bands.png', 'Sky.png', 'Leaf.png']) await wall.getByText(name, { exact: true }).waitFor();
  await page.getByText(join(library, 'Designs'), { exact: true }).waitFor();
  // The pixel size joins the file size once the image has loaded.
  await wall.getByText(/^320 × 200 · /).waitFor();

  const folder = designs.getByRole('combobox');
  assert.deepEqual(await folder.locator('option').allTextContents(), ['All folders', 'Autumn (1)', 'Spring (2)']);
  await folder.selectOption('Spring');
  await wall.getByText('Sky.png').waitFor();
  assert.equal(await wall.getByText('Leaf.png').count(), 0);

  // Plain click, Ctrl-click and Shift-click from the anchor.
  const card = (name) => wall.getByRole('option').filter({ hasText: name });
  await card('Bands.png').click();
  await card('Sky.png').click({ modifiers: ['Control'] });
  assert.equal(await wall.locator('[aria-selected="true"]').count(), 2);
  await card('Sky.png').click();
  assert.equal(await wall.locator('[aria-selected="true"]').count(), 1);

  await designs.getByRole('searchbox', { name: 'Search designs' }).fill('nothing like this');
  await designs.getByText('No designs match').waitFor();
  await page.screenshot({ path: join(artifacts, 'library-designs-no-match.png') });
  await designs.getByRole('button', { name: 'Clear filters' }).click();
  await wall.getByText('Leaf.png').waitFor();

  // Double-clicking a name renames the file in place; Escape leaves it as it was.
  await wall.getByText('Leaf.png', { exact: true }).dblclick();
  await wall.getByRole('textbox', { name: 'New name for Leaf.png' }).fill('Oak');
  await page.keyboard.press('Escape');
  await wall.getByText('Leaf.png', { exact: true }).dblclick();
  await wall.getByRole('textbox', { name: 'New name for Leaf.png' }).fill('Maple leaf');
  await page.keyboard.press('Enter');
  await wall.getByText('Maple leaf.png', { exact: true }).waitFor();
  assert.ok(existsSync(join(library, 'Designs', 'Autumn', 'Maple leaf.png')));
  assert.ok(!existsSync(join(library, 'Designs', 'Autumn', 'Oak.png')));

  // Files dropped from the file manager are copied into the library.
  const outside = join(desktop.appData, 'Downloads');
  mkdirSync(outside, { recursive: true });
  writeFileSync(join(outside, 'Dropped.png'), stripedPng(64, 64, [20, 20, 20]));
  await page.evaluate((uri) => {
    const data = new DataTransfer();
    data.setData('text/uri-list', uri);
    const target = document.querySelector('[data-library-drop]');
    for (const type of ['dragover', 'drop']) {
      target.dispatchEvent(new DragEvent(type, { bubbles: true, cancelable: true, dataTransfer: data, clientX: 400, clientY: 300 }));
    }
  }, `file://${join(outside, 'Dropped.png')}`);
  const dialog = page.getByRole('dialog', { name: 'Add to library' });
  await dialog.getByText('1 design added.').waitFor();
  await dialog.getByRole('button', { name: 'Close' }).click();
  await wall.getByText('Dropped.png', { exact: true }).waitFor();
  await page.screenshot({ path: join(artifacts, 'library-designs.png') });
  await page.close();
});

test('a collection is created and mockups join it by button and by drag', async () => {
  const page = await openLibrary();
  await section(page, 'Mockups PSDs').click();
  const mockups = page.getByRole('region', { name: 'Mockups PSDs' });
  const wall = mockups.getByRole('listbox', { name: 'Mockups PSDs' });
  await wall.getByText('Front.psd', { exact: true }).waitFor();
  await wall.getByText('Back.psd', { exact: true }).waitFor();

  const shelf = mockups.getByRole('complementary', { name: 'Collections' });
  await shelf.getByText('Drag mockups onto a collection. Click a collection to outline its mockups.').waitFor();
  await shelf.getByRole('button', { name: 'New collection' }).click();
  await shelf.getByRole('textbox', { name: 'Collection name' }).fill('Spring sale');
  await page.screenshot({ path: join(artifacts, 'library-collection-form.png') });
  await shelf.getByRole('button', { name: 'Create' }).click();
  const entry = shelf.locator('[data-collection-id]').filter({ hasText: 'Spring sale' });
  await entry.getByText('Drop mockups here.').waitFor();

  await wall.getByRole('option').filter({ hasText: 'Front.psd' }).click();
  await entry.getByRole('button', { name: 'Add 1 selected' }).click();
  await entry.locator('.library-shelf-psd').first().waitFor();

  // Drag the other card onto the collection: the label follows the pointer.
  const back = wall.getByRole('option').filter({ hasText: 'Back.psd' });
  const from = await back.boundingBox();
  const to = await entry.boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 3);
  await page.mouse.down();
  await page.mouse.move(from.x + from.width / 2 + 20, from.y + from.height / 3 + 10, { steps: 3 });
  await page.getByText('Drop 1 mockup on a collection').waitFor();
  await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 8 });
  await page.getByText('Add 1 mockup to "Spring sale"').waitFor();
  await page.mouse.up();
  await entry.locator('.library-shelf-psd').nth(1).waitFor();

  const stored = JSON.parse(readFileSync(join(library, 'collections.json'), 'utf8'));
  const saved = stored.collections.find((collection) => collection.name === 'Spring sale');
  assert.deepEqual([...saved.psds].sort(), ['Tees/Back.psd', 'Tees/Front.psd']);

  // Clicking the collection outlines its mockups; each card carries its dot.
  await entry.getByRole('button', { name: 'Spring sale', exact: true }).click();
  await wall.locator('[data-outlined="true"]').nth(1).waitFor();
  assert.equal(await wall.locator('.library-dot').count(), 2);
  await page.screenshot({ path: join(artifacts, 'library-mockups.png') });

  // Renaming a mockup keeps it in its collections; deleting it takes it out.
  const psdsOf = () =>
    JSON.parse(readFileSync(join(library, 'collections.json'), 'utf8'))
      .collections.find((collection) => collection.name === 'Spring sale')
      .psds.sort();
  await wall.getByText('Back.psd', { exact: true }).dblclick();
  await wall.getByRole('textbox', { name: 'New name for Back.psd' }).fill('Back side');
  await page.keyboard.press('Enter');
  await wall.getByText('Back side.psd', { exact: true }).waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[data-collection-id] .library-shelf-psd[data-missing="true"]').length === 0);
  assert.deepEqual(psdsOf(), ['Tees/Back side.psd', 'Tees/Front.psd']);

  await wall.getByRole('option').filter({ hasText: 'Front.psd' }).focus();
  await page.keyboard.press('Delete');
  const confirm = page.getByRole('alertdialog', { name: 'Delete 1 mockup?' });
  await confirm.getByRole('button', { name: 'Delete' }).click();
  await wall.getByText('Front.psd', { exact: true }).waitFor({ state: 'detached' });
  await entry.locator('.library-shelf-psd').nth(1).waitFor({ state: 'detached' });
  assert.deepEqual(psdsOf(), ['Tees/Back side.psd']);
  assert.ok(!existsSync(join(library, 'Mockups', 'Tees', 'Front.psd')));
  await page.close();
});

test('mockup images and saved results are listed; a result opens in the viewer', async () => {
  const page = await openLibrary();
  await section(page, 'Mockup images').click();
  const images = page.getByRole('region', { name: 'Mockup images', exact: true });
  await images.getByRole('listbox').getByText('Living room.png').waitFor();
  await page.screenshot({ path: join(artifacts, 'library-mockup-images.png') });

  await section(page, 'Results').click();
  const results = page.getByRole('region', { name: 'Results', exact: true });
  await results.getByRole('listbox').getByText('Result one.png').waitFor();
  await results.getByRole('listbox').getByText('Result two.png').waitFor();
  await results.getByRole('searchbox', { name: 'Search results' }).fill('two');
  await results.getByRole('listbox').getByText('Result two.png').waitFor();
  assert.equal(await results.getByRole('listbox').getByText('Result one.png').count(), 0);
  await results.getByRole('searchbox', { name: 'Search results' }).fill('');

  // The newest result comes first; the viewer steps through them in the order shown.
  const previews = results.getByRole('button', { name: /^Preview / });
  const first = (await previews.first().getAttribute('aria-label')).slice('Preview '.length);
  const second = (await previews.nth(1).getAttribute('aria-label')).slice('Preview '.length);
  await previews.first().click();
  await page.getByRole('dialog', { name: `Preview ${first}` }).getByText('1 of 2').waitFor();
  await page.keyboard.press('ArrowRight');
  await page.getByRole('dialog', { name: `Preview ${second}` }).getByText('2 of 2').waitFor();
  await page.screenshot({ path: join(artifacts, 'library-results-viewer.png') });
  await page.getByRole('button', { name: 'Close' }).click();
  await page.screenshot({ path: join(artifacts, 'library-results.png') });
  await page.close();
});

test('long walls show 60 cards, then more on request or on scrolling to the end', async () => {
  const bulk = join(desktop.appData, 'Bulk library');
  mkdirSync(join(bulk, 'Designs', 'Many'), { recursive: true });
  mkdirSync(join(bulk, 'Mockups', 'Many'), { recursive: true });
  const png = stripedPng(16, 16, [10, 10, 10]);
  for (let index = 0; index < 65; index++) {
    const name = `Item ${String(index).padStart(2, '0')}`;
    writeFileSync(join(bulk, 'Designs', 'Many', `${name}.png`), png);
    writeFileSync(join(bulk, 'Mockups', 'Many', `${name}.psd`), 'not a psd');
  }
  const page = await openLibrary({}, bulk);
  await section(page, 'Designs').click();
  const designs = page.getByRole('region', { name: 'Designs', exact: true });
  await designs.getByText('Showing 60 of 65').waitFor();
  assert.equal(await designs.getByRole('listbox').getByRole('option').count(), 60);
  await designs.getByRole('button', { name: 'Show more' }).click();
  await designs.getByText('Item 64.png').waitFor();
  assert.equal(await designs.getByRole('listbox').getByRole('option').count(), 65);
  assert.equal(await designs.getByText(/^Showing /).count(), 0);
  // A new search starts again from the first page.
  await designs.getByRole('searchbox', { name: 'Search designs' }).fill('Item');
  await designs.getByText('Showing 60 of 65').waitFor();

  await section(page, 'Mockups PSDs').click();
  const mockups = page.getByRole('region', { name: 'Mockups PSDs' });
  await mockups.getByText('Showing 60 of 65 — more load as you scroll.').waitFor();
  // Scanning may still re-order the wall; scroll to the end until the rest has loaded.
  await page.waitForFunction(() => !document.body.textContent?.includes('Checking your mockups…'));
  const last = mockups.getByText('Item 64.psd');
  for (let attempt = 0; attempt < 20 && !(await last.isVisible()); attempt++) {
    await mockups.locator('.library-body').evaluate((body) => body.scrollTo(0, body.scrollHeight));
    await page.waitForTimeout(250);
  }
  await last.waitFor();
  await page.close();
});

test('the mockups section in the dark theme', async () => {
  const page = await openLibrary({ colorScheme: 'dark' });
  await section(page, 'Mockups PSDs').click();
  await page.getByRole('listbox', { name: 'Mockups PSDs' }).getByRole('option').first().waitFor();
  await page.getByRole('region', { name: 'Mockups PSDs' }).locator('[data-collection-id]').first().waitFor();
  await page.screenshot({ path: join(artifacts, 'library-mockups-dark.png') });
  await page.close();
});
