// How quickly the interface answers, measured in Chromium against the real
// desktop shell (`quillmere-desktop --serve`), with libraries made on the fly:
//
//   1. Click latency while a 200-image batch renders (20 generated templates
//      in 4 sets, 1000 to 1950 px wide, × 10 designs), beside the same clicks
//      once the batch has finished, in the same run. A click's latency runs
//      from its pointerdown's timestamp to the first frame after the click
//      was handled (a requestAnimationFrame callback, then a message posted
//      from it, which runs once that frame is drawn). The clicks open and
//      close the export popover, switch to the Library view and back, and
//      open and close the results dialog; a second table splits them by button.
//   2. The Generate view with 2,000 mockups (one tiny template copied into
//      20 set folders; the library scan cache is filled from one real scan)
//      and 500 designs (tiny PNGs): each wall scrolled from top to bottom in
//      mouse-wheel steps of 120 px, with the long tasks (over 50 ms) and the
//      frames per second seen meanwhile. A wall gets 90 s at most; "reached"
//      says how far down it got.
//
// Run it after building the desktop and the front end:
//
//   scripts/build                       # or: cmake --build build --target quillmere-desktop make_render_template
//   (cd frontend && npx vite build)     # writes build/frontend
//   node bench/ui_responsiveness.mjs [--rounds N] [--only latency|scroll]
//
// QUILLMERE_BIN_DIR picks another folder of programs (default build/bin) and
// QUILLMERE_FRONTEND_DIR another built front end (default build/frontend);
// QUILLMERE_CHROMIUM the browser (default /usr/bin/chromium). `--rounds N`
// repeats each measurement so the noise shows (default 1). One round takes
// about four minutes on two cores; progress lines go to stderr.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { rgbPng } from '../frontend/e2e/pngs.mjs';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
};
const rounds = Math.max(1, Number(option('--rounds', '1')) || 1);
const only = option('--only', 'all');

const repoRoot = join(import.meta.dirname, '..');
const binDir = process.env.QUILLMERE_BIN_DIR ?? join(repoRoot, 'build', 'bin');
process.env.QUILLMERE_BIN_DIR = binDir;
process.env.QUILLMERE_FRONTEND_DIR ??= join(repoRoot, 'build', 'frontend');
if (!existsSync(join(process.env.QUILLMERE_FRONTEND_DIR, 'index.html')))
  throw new Error(`no built front end in ${process.env.QUILLMERE_FRONTEND_DIR}: run (cd frontend && npx vite build)`);
const makeTemplate = join(binDir, 'make_render_template');
// The e2e helpers read QUILLMERE_BIN_DIR when they load.
const { launchBrowser, saveSettings, startDesktop } = await import('../frontend/e2e/desktop.mjs');

const progress = (text) => console.error(`[${new Date().toISOString().slice(11, 19)}] ${text}`);

// Statistics over milliseconds.
function quantile(sorted, q) {
  if (sorted.length === 0) return NaN;
  const at = Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1);
  return sorted[Math.max(0, at)];
}
function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return { count: sorted.length, median: quantile(sorted, 0.5), p95: quantile(sorted, 0.95), max: sorted.at(-1) ?? NaN };
}
const ms = (value) => (Number.isFinite(value) ? value.toFixed(1) : '-');

function printTable(title, header, rows) {
  const widths = header.map((cell, column) => Math.max(cell.length, ...rows.map((row) => String(row[column]).length)));
  const line = (cells) => cells.map((cell, column) => String(cell).padStart(widths[column])).join('  ');
  console.log(`\n${title}`);
  console.log(line(header));
  for (const row of rows) console.log(line(row));
}


async function openLibrary(chromium, desktop, library, output, beforeLoading = async () => {}) {
  const page = await chromium.browser.newPage({ viewport: { width: 1440, height: 900 } });
  page.on('crash', () => progress('the page crashed'));
  await page.goto(desktop.url);
  await page.getByText('Loading workspace').waitFor({ state: 'detached' });
  await saveSettings(page, { libraryRoot: library, outputRoot: output });
  await beforeLoading(page);
  await page.reload();
  return page;
}

// Waits until the mockup column has scanned everything and counts `usable` usable mockups. Plain selectors
// only: role queries walk every element of a 2,000-tile page and would load it more than the page does.
async function waitForScans(page, usable, timeout) {
  progress(`waiting for ${usable} scanned mockups`);
  await page.waitForFunction(
    (wanted) => document.querySelector('.mockups-column .column-count')?.textContent?.endsWith(` of ${wanted}`),
    usable,
    { timeout, polling: 500 },
  );
}

// ---- 1. Click latency during a batch ---------------------------------------------------------

function makeBatchLibrary(root) {
  const library = join(root, 'batch-library');
  for (let set = 0; set < 4; set++) {
    const folder = join(library, 'Mockups', `Set ${set + 1}`);
    mkdirSync(folder, { recursive: true });
    for (let n = 0; n < 5; n++) {
      const index = set * 5 + n;
      const width = 1000 + index * 50;
      execFileSync(makeTemplate, [join(folder, `Template ${String(index + 1).padStart(2, '0')}.psd`), '--width', String(width), '--height', String(Math.round(width * 0.75))]);
    }
  }
  const designs = join(library, 'Designs', 'Batch');
  mkdirSync(designs, { recursive: true });
  for (let n = 0; n < 10; n++)
    writeFileSync(join(designs, `Design ${String(n + 1).padStart(2, '0')}.png`), rgbPng(256, 256, (x, y) => [(x * (n + 1)) % 256, y, 40 * (n % 6)]));
  return library;
}

// Installs the in-page recorder: each click's pointerdown time to the first frame after it.
async function installClickRecorder(page) {
  await page.evaluate(() => {
    const state = { pending: 0, latencies: [] };
    window.__clickLatency = state;
    window.addEventListener('pointerdown', (event) => (state.pending = event.timeStamp), true);
    window.addEventListener(
      'click',
      (event) => {
        const down = state.pending;
        const button = event.target instanceof Element ? event.target.closest('button') : null;
        const what = button?.textContent?.replace(/\d+/g, '').trim() ?? '?';
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => state.latencies.push({ what, ms: performance.now() - down });
          channel.port2.postMessage(null);
        });
      },
      true,
    );
  });
}

const takeLatencies = (page) =>
  page.evaluate(() => {
    const taken = window.__clickLatency.latencies;
    window.__clickLatency.latencies = [];
    return taken;
  });

// One round of six clicks; each waits for what it opens, so the next click finds it.
async function clickRound(page) {
  const pause = () => page.waitForTimeout(60);
  await page.getByRole('button', { name: 'Export settings' }).click();
  await page.getByRole('dialog', { name: 'Export settings' }).waitFor();
  await pause();
  await page.getByRole('button', { name: 'Export settings' }).click();
  await page.getByRole('dialog', { name: 'Export settings' }).waitFor({ state: 'detached' });
  await pause();
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Library', exact: true }).click();
  await page.locator('section.view[data-view="render"]').waitFor({ state: 'hidden' });
  await pause();
  await page.getByRole('navigation', { name: 'Views' }).getByRole('button', { name: 'Generate', exact: true }).click();
  await page.locator('section.view[data-view="render"]').waitFor({ state: 'visible' });
  await pause();
  await page.locator('.render-footer .results-button').click();
  const results = page.getByRole('dialog', { name: /Results/ });
  await results.waitFor();
  await pause();
  await results.getByRole('button', { name: 'Done' }).click();
  await results.waitFor({ state: 'detached' });
  await pause();
}

const isRunning = (page) =>
  page.getByRole('button', { name: 'Rendering…', exact: true }).isVisible();

async function measureLatency(chromium, desktop, library, round) {
  const output = join(desktop.appData, `Renders ${round}`);
  const page = await openLibrary(chromium, desktop, library, output);
  await waitForScans(page, 20, 60_000);
  const designs = page.getByRole('region', { name: 'Designs' });
  for (let n = 0; n < 10; n++) await designs.locator('.tile', { hasText: `Design ${String(n + 1).padStart(2, '0')}.png` }).click();
  await designs.locator('.chip').nth(9).waitFor();
  await installClickRecorder(page);

  progress(`round ${round}: rendering 200 images and clicking meanwhile`);
  const started = performance.now();
  await page.getByRole('button', { name: 'Render', exact: true }).click();
  const results = page.getByRole('dialog', { name: /Results/ });
  await results.waitFor();
  await results.getByRole('button', { name: 'Done' }).click();
  await results.waitFor({ state: 'detached' });
  await takeLatencies(page);

  // Only rounds that finish while the batch still runs count towards the batch figures.
  const during = [];
  while (await isRunning(page)) {
    await clickRound(page);
    const taken = await takeLatencies(page);
    if (await isRunning(page)) during.push(...taken);
  }
  await page.getByRole('button', { name: 'Render', exact: true }).waitFor({ timeout: 600_000 });
  const batchSeconds = (performance.now() - started) / 1000;
  const written = await page.evaluate(() => document.querySelector('.results-button .badge')?.textContent ?? '0');

  progress(`round ${round}: the same clicks with no batch running`);
  const idle = [];
  while (idle.length < Math.max(during.length, 30)) {
    await clickRound(page);
    idle.push(...(await takeLatencies(page)));
  }
  await page.close();
  return { during, idle, batchSeconds, written };
}

// ---- 2. Scrolling the walls ------------------------------------------------------------------

function makeBigLibrary(root) {
  const library = join(root, 'big-library');
  const template = join(root, 'tiny.psd');
  execFileSync(makeTemplate, [template, '--width', '64', '--height', '48']);
  for (let set = 0; set < 20; set++) {
    const folder = join(library, 'Mockups', `Set ${String(set + 1).padStart(2, '0')}`);
    mkdirSync(folder, { recursive: true });
    for (let n = 0; n < 100; n++) copyFileSync(template, join(folder, `Mockup ${String(n + 1).padStart(3, '0')}.psd`));
  }
  for (let set = 0; set < 5; set++) {
    const folder = join(library, 'Designs', `Designs ${set + 1}`);
    mkdirSync(folder, { recursive: true });
    for (let n = 0; n < 100; n++)
      writeFileSync(join(folder, `Design ${String(n + 1).padStart(3, '0')}.png`), rgbPng(24, 24, () => [set * 50, n * 2, 120]));
  }
  return library;
}

// Scrolls the wall's scrolling ancestor to its end in wheel steps; long tasks and frames are counted meanwhile.
async function scrollWall(page, wallLabel) {
  progress(`scrolling the ${wallLabel.toLowerCase()}`);
  const box = await page.evaluate((label) => {
    let element = document.querySelector(`[aria-label="${label}"]`);
    while (element && !(element.scrollHeight > element.clientHeight && getComputedStyle(element).overflowY !== 'visible'))
      element = element.parentElement;
    if (!element) throw new Error(`nothing scrolls around ${label}`);
    element.scrollTop = 0;
    element.dataset.benchScroller = '1';
    const rect = element.getBoundingClientRect();
    return { x: rect.x + rect.width / 2, y: rect.y + rect.height / 2 };
  }, wallLabel);
  await page.mouse.move(box.x, box.y);
  await page.waitForTimeout(300);
  await page.evaluate(() => {
    const record = { longTasks: [], frames: 0, start: performance.now(), end: 0, stop: false };
    window.__scroll = record;
    record.observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) record.longTasks.push(entry.duration);
    });
    record.observer.observe({ type: 'longtask' });
    const frame = () => {
      if (record.stop) return;
      record.frames += 1;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  });
  let steps = 0;
  const scrollStart = performance.now();
  for (;;) {
    await page.mouse.wheel(0, 120);
    steps += 1;
    await page.waitForTimeout(16);
    const atEnd = await page.evaluate(() => {
      const element = document.querySelector('[data-bench-scroller]');
      return element.scrollTop + element.clientHeight >= element.scrollHeight - 1;
    });
    if (atEnd || performance.now() - scrollStart > 90_000) break;
  }
  await page.waitForTimeout(200);
  const result = await page.evaluate(() => {
    const record = window.__scroll;
    record.stop = true;
    record.observer.disconnect();
    const seconds = (performance.now() - record.start) / 1000;
    const element = document.querySelector('[data-bench-scroller]');
    delete element.dataset.benchScroller;
    const reached = (element.scrollTop + element.clientHeight) / element.scrollHeight;
    return { longTasks: record.longTasks, fps: record.frames / seconds, seconds, height: element.scrollHeight, reached };
  });
  return { ...result, steps };
}

// Every copy of the tiny template scans alike: the library scan cache is filled from one real scan, so the
// 2,000 mockups load in seconds instead of 2,000 engine runs.
async function primeScanCache(page, library) {
  await page.evaluate(async (mockupsRoot) => {
    const call = async (command, body) => {
      const response = await fetch(`/api/${command}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(body),
      });
      if (!response.ok) throw new Error(`${command}: ${await response.text()}`);
      return response.json();
    };
    const sets = await call('list_template_sets', { libraryRoot: mockupsRoot });
    const entries = {};
    let scan = null;
    for (const set of sets)
      for (const psd of set.psdFiles) {
        scan ??= await call('scan_template', { path: psd.path });
        entries[psd.path] = { sizeBytes: psd.sizeBytes, modifiedMs: psd.modifiedMs, scan: { ...scan, path: psd.path, name: psd.name } };
      }
    await call('write_library_scan_cache', { cache: { version: 2, entries } });
  }, join(library, 'Mockups'));
}

async function measureScroll(chromium, desktop, library, round) {
  const loadStart = performance.now();
  const page = await openLibrary(chromium, desktop, library, join(desktop.appData, `Scroll renders ${round}`), (opened) =>
    primeScanCache(opened, library),
  );
  await waitForScans(page, 2000, 120_000);
  // The walls draw only the tiles in view, so the designs are counted in the column's head.
  await page.waitForFunction(
    () => document.querySelector('.designs-column .column-count')?.textContent?.endsWith(' of 500'),
    undefined,
    { timeout: 60_000, polling: 500 },
  );
  const loadSeconds = (performance.now() - loadStart) / 1000;
  // Let the thumbnails settle before measuring.
  await page.waitForTimeout(1000);
  const mockups = await scrollWall(page, 'Mockup library');
  const designs = await scrollWall(page, 'Design library');
  await page.close();
  return { loadSeconds, mockups, designs };
}

// ---- Run -------------------------------------------------------------------------------------

const desktop = await startDesktop();
const chromium = await launchBrowser();
try {
  const workRoot = join(desktop.appData, 'bench');
  mkdirSync(workRoot, { recursive: true });
  if (only === 'all' || only === 'latency') {
    const library = makeBatchLibrary(workRoot);
    const rows = [];
    const byClick = new Map();
    for (let round = 1; round <= rounds; round++) {
      const run = await measureLatency(chromium, desktop, library, round);
      const during = summary(run.during.map((click) => click.ms));
      const idle = summary(run.idle.map((click) => click.ms));
      rows.push([round, 'batch running', during.count, ms(during.median), ms(during.p95), ms(during.max), `${run.written} images in ${run.batchSeconds.toFixed(1)} s`]);
      rows.push([round, 'no batch', idle.count, ms(idle.median), ms(idle.p95), ms(idle.max), `p95 ratio ${(during.p95 / idle.p95).toFixed(2)}×, median ratio ${(during.median / idle.median).toFixed(2)}×`]);
      for (const [state, clicks] of [['batch running', run.during], ['no batch', run.idle]])
        for (const click of clicks) {
          const key = `${click.what}|${state}`;
          byClick.set(key, [...(byClick.get(key) ?? []), click.ms]);
        }
    }
    printTable('Click to next frame (ms): export popover, Library view and back, results dialog', ['round', 'state', 'clicks', 'median', 'p95', 'max', 'notes'], rows);
    const perClick = [...byClick].sort(([a], [b]) => a.localeCompare(b)).map(([key, values]) => {
      const [what, state] = key.split('|');
      const figures = summary(values);
      return [what, state, figures.count, ms(figures.median), ms(figures.max)];
    });
    printTable('The same clicks by button, all rounds (ms)', ['button', 'state', 'clicks', 'median', 'max'], perClick);
  }
  if (only === 'all' || only === 'scroll') {
    const library = makeBigLibrary(workRoot);
    const rows = [];
    for (let round = 1; round <= rounds; round++) {
      const run = await measureScroll(chromium, desktop, library, round);
      for (const [wall, result] of [['mockups (2000)', run.mockups], ['designs (500)', run.designs]]) {
        const longest = result.longTasks.length > 0 ? Math.max(...result.longTasks) : 0;
        rows.push([round, wall, result.steps, `${Math.round(result.reached * 100)} %`, result.seconds.toFixed(1), result.longTasks.length, ms(longest), result.fps.toFixed(1), `${result.height} px, loaded in ${run.loadSeconds.toFixed(1)} s`]);
      }
    }
    printTable('Wheel-scrolling the Generate walls top to bottom', ['round', 'wall', 'wheel steps', 'reached', 'seconds', 'long tasks >50 ms', 'longest ms', 'fps', 'notes'], rows);
  }
} finally {
  await chromium.close();
  await desktop.stop();
}
