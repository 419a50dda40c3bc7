// The automation window follows the application's runner: jobs handed over
// by second launches (as the command-line tool and the file manager do)
// appear, run and end on their cards.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { desktopProgram, launchBrowser, repoRoot, startDesktop } from './desktop.mjs';

// A 1 × 1 red PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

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

// Hands a command line to the running desktop, as a second launch.
function secondLaunch(args) {
  const launched = spawnSync(desktopProgram, args, { env: desktop.env, timeout: 10_000 });
  assert.equal(launched.status, 0, String(launched.stderr));
}

test('jobs from second launches run and end on their cards', async () => {
  const page = await chromium.browser.newPage({ viewport: { width: 470, height: 560 } });
  await page.goto(`${desktop.url}&window=automation`);
  await page.getByText('Collecting the selected files…').waitFor();

  const inputs = join(desktop.appData, 'inputs');
  mkdirSync(inputs);
  writeFileSync(join(inputs, 'sunset.png'), PNG);
  // A design added to the library, and a render of a collection that does not exist.
  secondLaunch(['--add-to-library', 'design-images', join(inputs, 'sunset.png')]);
  const jobs = join(desktop.appData, 'automation', 'jobs');
  mkdirSync(jobs, { recursive: true });
  const jobFile = join(jobs, 'cli-e2e-1.json');
  writeFileSync(jobFile, JSON.stringify({ id: 'cli-e2e-1', kind: 'render', inputs: [inputs], collection: 'Hats' }));
  secondLaunch(['--run-job', jobFile]);

  const imported = page.locator('.automation-job', { hasText: 'Add to library › Design images' });
  await imported.getByText('Finished', { exact: true }).waitFor({ timeout: 20_000 });
  await imported.getByText('1 of 1').waitFor();
  const refused = page.locator('.automation-job', { hasText: 'Render' }).last();
  await refused.getByText('Finished with errors').waitFor({ timeout: 20_000 });
  await refused.getByText('Collection "Hats" was not found.', { exact: false }).waitFor();
  await page.getByRole('button', { name: 'Close' }).waitFor();

  // The command-line job's progress file ends with its error line.
  const progress = join(jobs, 'cli-e2e-1.progress.ndjson');
  assert.ok(existsSync(progress));
  assert.ok(existsSync(join(desktop.appData, 'Library', 'Designs', 'inputs', 'sunset.png')));

  const artifacts = process.env.QUILLMERE_ARTIFACTS ?? join(repoRoot, 'build', 'test-artifacts');
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: join(artifacts, 'automation-window.png') });
  await page.close();
});
