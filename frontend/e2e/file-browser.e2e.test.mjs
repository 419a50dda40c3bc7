// File dialogs in a browser: without an application window the shell refuses
// native dialogs, so the pickers open the in-page file browser instead. The
// journeys walk into a temporary folder, choose two designs for the Generate
// view, and choose an output folder.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, repoRoot, startDesktop } from './desktop.mjs';
import { rgbPng } from './pngs.mjs';

const artifacts = process.env.QUILLMERE_ARTIFACTS ?? join(repoRoot, 'build', 'test-artifacts');

let desktop;
let chromium;
let picks;

before(async () => {
  desktop = await startDesktop();
  chromium = await launchBrowser();
  mkdirSync(artifacts, { recursive: true });
  mkdirSync(join(desktop.appData, 'Library', 'Designs'), { recursive: true });
  mkdirSync(join(desktop.appData, 'Library', 'Mockups'), { recursive: true });
  picks = join(desktop.appData, 'Picks');
  mkdirSync(join(picks, 'Spring'), { recursive: true });
  mkdirSync(join(picks, 'Renders'), { recursive: true });
  const red = rgbPng(32, 32, () => [220, 60, 40]);
  const blue = rgbPng(32, 32, () => [40, 90, 220]);
  writeFileSync(join(picks, 'Spring', 'Poppy.png'), red);
  writeFileSync(join(picks, 'Spring', 'bluebell.PNG'), blue);
  writeFileSync(join(picks, 'Spring', 'Crocus.png'), red);
  writeFileSync(join(picks, 'Spring', '.hidden.png'), red);
  writeFileSync(join(picks, 'Spring', 'notes.txt'), 'not a design');
});

after(async () => {
  await chromium?.close();
  assert.equal(await desktop?.stop(), 0);
});

async function openMainWindow({ theme } = {}) {
  const page = await chromium.browser.newPage({ viewport: { width: 1280, height: 800 } });
  if (theme) await page.addInitScript((value) => localStorage.setItem('quillmere-theme', value), theme);
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  await page.evaluate(async (libraryRoot) => {
    const current = await (await fetch('/api/load_settings', { method: 'POST', body: '{}' })).json();
    const response = await fetch('/api/save_settings', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ settings: { ...current, libraryRoot } }),
    });
    if (!response.ok) throw new Error(await response.text());
  }, join(desktop.appData, 'Library'));
  await page.reload();
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  return page;
}

const rowNames = (dialog) => dialog.getByRole('option').locator('.file-browser-name').allInnerTexts();

test('designs are chosen from a folder walked into in the page', async () => {
  const page = await openMainWindow();
  const designs = page.getByRole('region', { name: 'Designs' });

  await designs.getByRole('button', { name: 'Add images' }).click();
  const dialog = page.getByRole('dialog', { name: 'Add images' });
  await dialog.waitFor();
  // It starts in the home folder; the path bar goes elsewhere on Enter.
  const pathBar = dialog.getByRole('textbox', { name: 'Folder path' });
  await pathBar.fill(join(picks, 'missing'));
  await pathBar.press('Enter');
  await dialog.getByRole('alert').filter({ hasText: `Folder not found: ${join(picks, 'missing')}` }).waitFor();
  await pathBar.fill(picks);
  await pathBar.press('Enter');
  await dialog.getByRole('option', { name: 'Spring' }).dblclick();
  await dialog.getByRole('option', { name: 'Poppy.png' }).waitFor();
  assert.equal(await pathBar.inputValue(), join(picks, 'Spring'));

  // The design filter hides the text file; hidden files never show.
  assert.deepEqual(await rowNames(dialog), ['bluebell.PNG', 'Crocus.png', 'Poppy.png']);
  assert.deepEqual(await dialog.getByRole('combobox').locator('option').allInnerTexts(), ['Design images']);

  await dialog.getByRole('option', { name: 'bluebell.PNG' }).click();
  await dialog.getByRole('option', { name: 'Poppy.png' }).click({ modifiers: ['Control'] });
  assert.deepEqual(
    await dialog.locator('[role="option"][aria-selected="true"]').locator('.file-browser-name').allInnerTexts(),
    ['bluebell.PNG', 'Poppy.png'],
  );
  await page.screenshot({ path: join(artifacts, 'file-browser-open.png') });
  await dialog.getByRole('button', { name: 'Open', exact: true }).click();
  await dialog.waitFor({ state: 'detached' });
  await designs.locator('.chip', { hasText: 'bluebell.PNG' }).waitFor();
  await designs.locator('.chip', { hasText: 'Poppy.png' }).waitFor();
  assert.equal(await designs.locator('.chip', { hasText: 'Crocus.png' }).count(), 0);

  // The keyboard alone: it opens where the last one left off; Escape cancels.
  await designs.getByRole('button', { name: 'Add images' }).click();
  await dialog.getByRole('option', { name: 'Crocus.png' }).waitFor();
  const list = dialog.getByRole('listbox', { name: 'Folder contents' });
  assert.ok(await list.evaluate((element) => element === document.activeElement), 'the list has the focus');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.screenshot({ path: join(artifacts, 'file-browser-keyboard.png') });
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });
  assert.equal(await designs.locator('.chip', { hasText: 'Crocus.png' }).count(), 0);

  await designs.getByRole('button', { name: 'Add images' }).click();
  await dialog.getByRole('option', { name: 'Crocus.png' }).waitFor();
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await dialog.waitFor({ state: 'detached' });
  await designs.locator('.chip', { hasText: 'Crocus.png' }).waitFor();
  await page.close();
});

test('an output folder is chosen in folder mode, in the dark theme', async () => {
  const page = await openMainWindow({ theme: 'dark' });
  await page.getByRole('button', { name: 'Export settings' }).click();
  const popover = page.getByRole('dialog', { name: 'Export settings' });
  await popover.getByRole('button', { name: 'Change' }).click();

  const dialog = page.getByRole('dialog', { name: 'Choose output folder' });
  await dialog.waitFor();
  const pathBar = dialog.getByRole('textbox', { name: 'Folder path' });
  await pathBar.fill(picks);
  await pathBar.press('Enter');
  await dialog.getByRole('option', { name: 'Renders' }).waitFor();
  // Folder mode lists folders only.
  assert.deepEqual(await rowNames(dialog), ['Renders', 'Spring']);
  await dialog.getByRole('option', { name: 'Renders' }).click();
  await page.screenshot({ path: join(artifacts, 'file-browser-folder-dark.png') });
  await dialog.getByRole('button', { name: 'Choose folder' }).click();
  await dialog.waitFor({ state: 'detached' });

  const outputRoot = async () =>
    page.evaluate(async () => (await (await fetch('/api/load_settings', { method: 'POST', body: '{}' })).json()).outputRoot);
  for (let tries = 0; (await outputRoot()) !== join(picks, 'Renders') && tries < 50; tries++) await page.waitForTimeout(100);
  assert.equal(await outputRoot(), join(picks, 'Renders'));
  await page.close();
});
