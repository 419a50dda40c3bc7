// Paths handed to the running application by a second launch (as the file
// manager's "Open in Quillmere" does) are added to the library, and the
// window shows them in their section.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { desktopProgram, launchBrowser, startDesktop } from './desktop.mjs';
import { rgbPng } from './pngs.mjs';

let desktop;
let chromium;

before(async () => {
  desktop = await startDesktop({ singleInstance: true });
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  assert.equal(await desktop?.stop(), 0);
});

test('a design opened with the application lands in the library', async () => {
  const page = await chromium.browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  await page.getByRole('heading', { name: 'Designs' }).first().waitFor();

  const outside = join(desktop.appData, 'Downloads');
  mkdirSync(outside);
  writeFileSync(join(outside, 'Opened logo.png'), rgbPng(48, 48, () => [30, 140, 90]));
  const launched = spawnSync(desktopProgram, ['--open', join(outside, 'Opened logo.png')], {
    env: desktop.env,
    timeout: 10_000,
  });
  assert.equal(launched.status, 0, String(launched.stderr));

  await page.getByRole('button', { name: 'Designs', exact: true }).and(page.locator('[aria-current="page"]')).waitFor();
  await page.locator('section[data-view="library"]').getByText('Opened logo.png').first().waitFor();
  assert.ok(existsSync(join(desktop.appData, 'Library', 'Designs', 'Downloads', 'Opened logo.png')));
  await page.close();
});
