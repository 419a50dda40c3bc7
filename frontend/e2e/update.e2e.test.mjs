// The update button: silent when nothing is configured until asked, and an
// update offered by the configured manifest shows on its own.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { launchBrowser, startDesktop } from './desktop.mjs';

let chromium;
let manifestServer;
const started = [];

before(async () => {
  chromium = await launchBrowser();
  manifestServer = createServer((request, response) => {
    if (request.url !== '/apps/updates/dev/latest.json') {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(
      JSON.stringify({
        version: '99.0.0',
        notes: 'Faster renders',
        pub_date: '2026-12-01T00:00:00Z',
        platforms: {
          'linux-x86_64': { url: `http://127.0.0.1:${manifestServer.address().port}/missing.tar.gz`, signature: 'c2ln' },
          'linux-aarch64': { url: `http://127.0.0.1:${manifestServer.address().port}/missing.tar.gz`, signature: 'c2ln' },
        },
      }),
    );
  });
  await new Promise((resolve) => manifestServer.listen(0, '127.0.0.1', resolve));
});

after(async () => {
  await chromium?.close();
  manifestServer?.close();
  for (const desktop of started) assert.equal(await desktop.stop(), 0);
});

async function openMainWindow(env) {
  const desktop = await startDesktop({ env });
  started.push(desktop);
  const page = await chromium.browser.newPage();
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  return page;
}

test('without an update address a manual check fails and an automatic one stays silent', async () => {
  const page = await openMainWindow({ QUILLMERE_UPDATE_ENDPOINT: '', QUILLMERE_UPDATE_PUBKEY: '' });
  const button = page.getByRole('button', { name: 'Updates' });
  await button.waitFor();
  await page.waitForTimeout(500); // the check at start has answered by now, and said nothing
  assert.equal(await button.textContent(), 'Updates');
  await button.click();
  await page.getByRole('button', { name: 'Check failed' }).waitFor();
  await page.close();
});

test('a newer release is offered, and a download that fails can be retried', async () => {
  const page = await openMainWindow({
    QUILLMERE_UPDATE_ENDPOINT: `http://127.0.0.1:${manifestServer.address().port}/apps/updates/dev/latest.json`,
    QUILLMERE_UPDATE_PUBKEY: 'untrusted comment: key\nRWQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n',
  });
  const offer = page.getByRole('button', { name: 'Update to v99.0.0' });
  await offer.waitFor();
  await offer.click();
  await page.getByRole('button', { name: 'Retry update v99.0.0' }).waitFor();
  await page.close();
});
