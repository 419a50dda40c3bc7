// The front end in a real browser against the real shell in serve mode.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { launchBrowser, startDesktop } from './desktop.mjs';

let desktop;
let chromium;

before(async () => {
  desktop = await startDesktop();
  chromium = await launchBrowser();
});

after(async () => {
  await chromium?.close();
  const code = await desktop?.stop();
  assert.equal(code, 0, 'the desktop ends with status 0 on SIGTERM');
});

test('the main window shows its frame and reaches the shell', async () => {
  const page = await chromium.browser.newPage();
  await page.goto(desktop.url);
  // The launch link's token is swapped for the session cookie.
  assert.equal(new URL(page.url()).searchParams.get('t'), null);
  await page.getByText('Output: not set').waitFor();
  await page.getByText('v0.1.86').waitFor();
  assert.equal(await page.title(), 'Quillmere');
  assert.equal(await page.getByText('Native bridge: offline').count(), 0);

  for (const entry of ['Generate', 'Create PSD mockup', 'Library', 'Designs', 'Mockups PSDs', 'Mockup images', 'Results', 'Settings']) {
    await page.getByRole('button', { name: entry, exact: true }).waitFor();
  }
  await page.getByLabel('Quillmere').hover();
  await page.getByRole('tooltip').getByText('Quillmere v0.1.86').waitFor();

  await page.getByRole('button', { name: 'Mockups PSDs' }).click();
  await page.getByRole('heading', { name: 'Mockups PSDs' }).waitFor();

  // A command from the page, with the page's own session.
  const concurrency = await page.evaluate(async () => {
    const response = await fetch('/api/detect_render_concurrency', { method: 'POST', body: '{}' });
    return response.json();
  });
  assert.ok(Number.isInteger(concurrency) && concurrency >= 1);

  // The debug-log hook sent the window's start through append_debug_log.
  const lines = readFileSync(join(desktop.appData, 'logs', 'debug.log'), 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  const start = lines.find((line) => line.event === 'app.start');
  assert.deepEqual(Object.keys(start), ['event', 'payload', 'timestampMs']);
  assert.deepEqual(start.payload, { window: 'main' });
  await page.close();
});

test('the automation window picks its interface by label', async () => {
  const page = await chromium.browser.newPage();
  await page.goto(`${desktop.url}&window=automation`);
  await page.getByRole('heading', { name: 'Quillmere – Automation' }).waitFor();
  assert.equal(await page.title(), 'Quillmere – Automation');
  await page.close();
});

test('events relayed through the shell reach a window', async () => {
  const page = await chromium.browser.newPage();
  await page.goto(desktop.url);
  await page.getByText('Output: not set').waitFor();
  const received = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const source = new EventSource('/events?window=probe');
        source.onerror = () => reject(new Error('event stream failed'));
        source.onopen = () =>
          fetch('/events/emit', { method: 'POST', body: JSON.stringify({ event: 'automation-generated-changed', payload: null }) });
        source.onmessage = (message) => {
          source.close();
          resolve(JSON.parse(message.data));
        };
      }),
  );
  assert.deepEqual(received, { event: 'automation-generated-changed', payload: null });
  await page.close();
});

test('a failing first command marks the bridge offline', async () => {
  chromium.allowConsoleErrors(/\/api\/detect_render_concurrency: Failed to load resource: .* 404 /);
  const page = await chromium.browser.newPage();
  await page.route('**/api/detect_render_concurrency', (route) => route.fulfill({ status: 404, body: "Unknown command 'detect_render_concurrency'" }));
  await page.goto(desktop.url);
  await page.getByText('Native bridge: offline').waitFor();
  await page.getByText('Output: not set').waitFor();
  await page.close();
});

test('a page without the session gets nothing', async () => {
  const context = await chromium.browser.newContext();
  const page = await context.newPage();
  const origin = new URL(desktop.url).origin;
  const response = await page.goto(`${origin}/`);
  assert.equal(response.status(), 401);
  await context.close();
});
