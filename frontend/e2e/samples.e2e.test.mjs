// A first start on a fresh data folder: the default library holds the
// sample templates and designs, so a newcomer can render at once.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, repoRoot, saveSettings, startDesktop } from './desktop.mjs';

const artifacts = process.env.QUILLMERE_ARTIFACTS ?? join(repoRoot, 'build', 'test-artifacts');

let desktop;
let chromium;

before(async () => {
  desktop = await startDesktop({ env: { QUILLMERE_SAMPLE_TEMPLATES: '1' } });
  chromium = await launchBrowser();
  mkdirSync(artifacts, { recursive: true });
});

after(async () => {
  await chromium?.close();
  assert.equal(await desktop?.stop(), 0);
});

test('a first start shows the sample library and renders a design on every sample', async () => {
  const page = await chromium.browser.newPage({ viewport: { width: 1440, height: 900 } });
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  const output = join(desktop.appData, 'Renders');
  mkdirSync(output);
  await saveSettings(page, { outputRoot: output });
  await page.reload();

  const mockups = page.getByRole('region', { name: 'Mockup PSDs' });
  for (const name of ['Framed poster.psd', 'Mug.psd', 'Tote bag.psd'])
    await mockups.locator('.mockup-tile', { hasText: name }).waitFor();
  await mockups.locator('.mockup-tile[data-status="usable"]').nth(2).waitFor({ timeout: 20_000 });
  await mockups.getByText('Selected mockup PSDs · 3').waitFor();
  await mockups.locator('.mockup-tile img').nth(2).waitFor({ timeout: 20_000 });

  const designs = page.getByRole('region', { name: 'Designs' });
  await designs.locator('.tile', { hasText: 'Triangles.png' }).click();
  await designs.locator('.chip', { hasText: 'Triangles.png' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'first-start-samples.png') });

  await page.getByRole('button', { name: 'Render', exact: true }).click();
  const results = page.getByRole('dialog', { name: /Results/ });
  await results.waitFor();
  await page.getByRole('button', { name: 'Render', exact: true }).waitFor({ timeout: 60_000 });
  await results.locator('img').nth(2).waitFor({ timeout: 30_000 });
  await page.screenshot({ path: join(artifacts, 'first-start-results.png') });
  const written = readdirSync(output, { recursive: true }).filter((name) => name.endsWith('.jpg'));
  assert.equal(written.length, 3, written.join(', '));
  await page.close();
});
