// The Settings view writes every change at once: a typed folder on Enter,
// Escape puts the saved value back, and the record on disk follows.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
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

const api = (page, command, args) =>
  page.evaluate(
    async ([name, body]) => {
      const response = await fetch(`/api/${name}`, { method: 'POST', body: JSON.stringify(body) });
      if (!response.ok) throw new Error(await response.text());
      return response.json();
    },
    [command, args],
  );

test('the right-click actions are installed, kept in step and repaired', async () => {
  const page = await chromium.browser.newPage({ viewport: { width: 1280, height: 860 } });
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  const { libraryRoot } = await storedSettings(page);
  const created = await api(page, 'edit_collections', { libraryRoot, edit: { op: 'create', name: 'Tees' } });
  const tees = created.collections.find((collection) => collection.name === 'Tees');

  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Settings' }).click();
  const row = page.locator('.settings-row', { has: page.getByRole('switch') });
  await row.getByText('Not installed', { exact: true }).waitFor();
  await page.getByRole('switch', { name: 'File manager right-click actions' }).check();
  await row.getByText('Installed', { exact: true }).waitFor();
  const scripts = join(desktop.appData, 'home', '.local', 'share', 'nautilus', 'scripts');
  assert.ok(existsSync(join(scripts, 'Quillmere - Render with Tees')));
  await row.getByText(join(scripts, 'Open in Quillmere'), { exact: false }).waitFor();
  await page.waitForFunction(async () => {
    const text = await (await fetch('/api/read_automation_settings', { method: 'POST', body: '{}' })).json();
    return JSON.parse(text).explorer.enabled === true;
  });
  await row.scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(artifacts, 'settings-right-click-installed.png') });

  // A rename made in the application is followed at once.
  await api(page, 'edit_collections', { libraryRoot, edit: { op: 'rename', id: tees.id, name: 'Tees front' } });
  await row.getByText(join(scripts, 'Quillmere - Render with Tees front'), { exact: false }).waitFor();
  assert.ok(!existsSync(join(scripts, 'Quillmere - Render with Tees')));

  // One made behind its back (as the command-line tool does) shows as needing repair.
  const file = join(libraryRoot, 'collections.json');
  writeFileSync(file, readFileSync(file, 'utf8').replace('Tees front', 'Mugs'));
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Generate' }).click();
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Settings' }).click();
  await row.getByText('Needs repair', { exact: true }).waitFor();
  await page.getByText('1 collection: Mugs').waitFor();
  await row.scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(artifacts, 'settings-right-click-needs-repair.png') });

  const toggle = page.getByRole('switch', { name: 'File manager right-click actions' });
  await toggle.uncheck();
  await row.getByText('Not installed', { exact: true }).waitFor();
  assert.ok(!existsSync(join(scripts, 'Open in Quillmere')));
  await toggle.check();
  await row.getByText('Installed', { exact: true }).waitFor();
  assert.ok(existsSync(join(scripts, 'Quillmere - Render with Mugs')));
  await page.close();
});
