// The Settings view writes every change at once: a typed folder on Enter,
// Escape puts the saved value back, and the record on disk follows.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, repoRoot, startDesktop } from './desktop.mjs';

const artifacts = process.env.QUILLMERE_ARTIFACTS ?? join(repoRoot, 'build', 'test-artifacts');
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

const storedSettings = (page) =>
  page.evaluate(async () => (await fetch('/api/load_settings', { method: 'POST', body: '{}' })).json());

test('folders and defaults are saved as they change', async () => {
  const page = await chromium.browser.newPage({ viewport: { width: 1280, height: 860 } });
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Settings' }).click();
  const output = page.getByLabel('Output root');
  await output.fill('/tmp/typed-but-abandoned');
  await output.press('Escape');
  assert.equal(await output.inputValue(), '');

  const folder = join(desktop.appData, 'My renders');
  await output.fill(folder);
  await output.press('Enter');
  await page.getByText('Saved', { exact: true }).waitFor();
  assert.equal((await storedSettings(page)).outputRoot, folder);

  await page.getByRole('group', { name: 'Export DPI' }).getByRole('button', { name: 'Custom' }).click();
  const dpi = page.getByLabel('Custom export DPI');
  await dpi.fill('0');
  await dpi.press('Enter');
  await page.getByText('DPI must be at least 1. 72 DPI stays saved.').waitFor();
  await dpi.fill('240');
  await dpi.press('Enter');
  await page.getByText('Saved', { exact: true }).waitFor();
  await page.waitForFunction(async () => (await (await fetch('/api/load_settings', { method: 'POST', body: '{}' })).json()).exportDpi === 240);

  await page.getByRole('group', { name: 'Theme' }).getByRole('button', { name: 'Dark' }).click();
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
  await page.screenshot({ path: join(artifacts, 'settings-view.png') });
  await page.close();
});
