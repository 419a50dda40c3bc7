// Starts the real quillmere-desktop in serve mode with a throw-away
// application data folder, and Debian's Chromium through playwright-core.
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const repoRoot = resolve(import.meta.dirname, '..', '..');
export const desktopProgram = process.env.QUILLMERE_BIN_DIR
  ? join(process.env.QUILLMERE_BIN_DIR, 'quillmere-desktop')
  : join(repoRoot, 'build', 'bin', 'quillmere-desktop');

// With `singleInstance`, the desktop listens for second launches on a socket
// in a temporary folder of its own (`env` reaches it from another launch).
export async function startDesktop({ singleInstance = false, env: extraEnv = {} } = {}) {
  const appData = mkdtempSync(join(tmpdir(), 'quillmere-e2e-'));
  const env = {
    ...process.env,
    QUILLMERE_APP_DATA_DIR: appData,
    QUILLMERE_DEBUG_LOG: '1',
    QUILLMERE_DISABLE_SINGLE_INSTANCE: '1',
    // Journeys start from the library they build: no sample templates.
    QUILLMERE_SAMPLE_TEMPLATES: '0',
    ...extraEnv,
  };
  if (singleInstance) {
    env.QUILLMERE_DISABLE_SINGLE_INSTANCE = '0';
    env.TMPDIR = join(appData, 'tmp');
    mkdirSync(env.TMPDIR);
  }
  // A home of its own: the file manager's right-click actions are written there.
  env.HOME = join(appData, 'home');
  mkdirSync(env.HOME);
  delete env.XDG_DATA_HOME;
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const child = spawn(desktopProgram, ['--serve'], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolveUrl, reject) => {
    const timer = setTimeout(() => reject(new Error('quillmere-desktop printed no address within 10 s')), 10_000);
    child.once('exit', (code) => reject(new Error(`quillmere-desktop exited with ${code}`)));
    createInterface({ input: child.stdout }).once('line', (line) => {
      clearTimeout(timer);
      const match = /^Quillmere is serving at (http:\/\/127\.0\.0\.1:\d+\/\?t=[0-9a-f]{64})$/.exec(line);
      if (match) resolveUrl(match[1]);
      else reject(new Error(`unexpected first line: ${line}`));
    });
  });
  return {
    url,
    appData,
    env,
    async stop() {
      const exited = new Promise((done) => child.once('exit', done));
      child.kill('SIGTERM');
      const code = await exited;
      rmSync(appData, { recursive: true, force: true });
      return code;
    },
  };
}

// playwright-core starts the browser headless with a fresh profile of its own.
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: process.env.QUILLMERE_CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  // Every page's console errors and uncaught exceptions are collected, and
  // closing the browser fails the run when there were any.
  const consoleErrors = [];
  const allowed = [];
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (...args) => {
    const page = await newPage(...args);
    page.on('console', (message) => {
      if (message.type() === 'error') consoleErrors.push(`${message.location().url}: ${message.text()}`);
    });
    page.on('pageerror', (error) => consoleErrors.push(`${page.url()}: ${error.message}`));
    return page;
  };
  return {
    browser,
    consoleErrors,
    // A journey that provokes an error on purpose names it.
    allowConsoleErrors(pattern) {
      allowed.push(pattern);
    },
    async close() {
      await browser.close();
      // A command's failure is an answer (HTTP 422 with its text), which the
      // browser logs as a failed load; every view shows it where it belongs.
      const unexpected = consoleErrors.filter(
        (line) =>
          !/\/api\/\w+: Failed to load resource: .* 422 /.test(line) && !allowed.some((pattern) => pattern.test(line)),
      );
      if (unexpected.length > 0) {
        // Reported without throwing, so the caller still stops its desktop; the file fails.
        console.error(`console errors:\n${unexpected.join('\n')}`);
        process.exitCode = 1;
      }
    },
  };
}

// Saves a change to the settings through the page's own session, as a view does.
export async function saveSettings(page, patch) {
  await page.evaluate(async (changes) => {
    const current = await (await fetch('/api/load_settings', { method: 'POST', body: '{}' })).json();
    const response = await fetch('/api/save_settings', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ settings: { ...current, ...changes } }),
    });
    if (!response.ok) throw new Error(await response.text());
  }, patch);
}
