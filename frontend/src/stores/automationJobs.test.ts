import { describe, expect, it } from 'vitest';
import type { AutomationJobList, AutomationJobRecord } from '../adapter/records';
import {
  type AutomationJobsState,
  autoCloseFromSettingsText,
  cancelPressed,
  countText,
  currentFileText,
  elapsedText,
  footerAction,
  initialAutomationJobsState,
  inputsText,
  jobDetails,
  jobLists,
  jobsReceived,
  jobTitle,
  outputFolder,
  pillTone,
  progressPercent,
  settingsTextWithAutoClose,
  shouldAutoClose,
  statusPill,
  userCancelled,
  windowHeightFor,
} from './automationJobs';

function job(change: Partial<AutomationJobRecord>): AutomationJobRecord {
  return {
    id: 'j',
    kind: 'render',
    source: 'cli',
    collection: 'Tees',
    libraryTarget: null,
    status: 'pending',
    paths: ['/in/a.png'],
    target: null,
    total: null,
    finishedCount: 0,
    succeededCount: 0,
    failedCount: 0,
    presentCount: 0,
    ignored: [],
    currentFile: '',
    currentFilePercent: 0,
    failures: [],
    files: [],
    outputPaths: [],
    errorCode: null,
    errorMessage: null,
    startedAt: 0,
    finishedAt: 0,
    ...change,
  };
}

const target = (collectionName: string | null, missing: string[] = []) => ({
  collectionId: collectionName ? 'c1' : null,
  collectionName,
  sets: [
    { path: '/m/Tees', name: 'Tees', psdCount: 2 },
    { path: '/m/Mugs', name: 'Mugs', psdCount: 1 },
  ],
  missing,
  formatId: 'jpg',
  formatName: 'Etsy JPG',
  outputRoot: '/out',
});

const ignoredFile = (path: string) => ({ path, message: 'Unsupported file type' });
const failure = (inputPath: string, templatePath: string | null) => ({ inputPath, templatePath, message: 'Broken.' });

describe('job card texts', () => {
  it.each<[string, Partial<AutomationJobRecord>, string]>([
    ['render before its target is known', {}, 'Render'],
    ['render of a collection', { target: target('Tees') }, 'Render with Tees · Etsy JPG'],
    ['render of sets', { target: target(null) }, 'Render · Tees, Mugs · Etsy JPG'],
    [
      'import into mockup images',
      { kind: 'import', libraryTarget: 'mockup-images' },
      'Add to library › Mockup images',
    ],
    ['import into mockup PSDs', { kind: 'import', libraryTarget: 'mockup-psds' }, 'Add to library › Mockup PSDs'],
    ['import into designs', { kind: 'import', libraryTarget: 'design-images' }, 'Add to library › Design images'],
    ['import anywhere', { kind: 'import' }, 'Import into library'],
  ])('title of a %s', (_name, change, title) => {
    expect(jobTitle(job(change))).toBe(title);
  });

  it.each<[Partial<AutomationJobRecord>, string]>([
    [{ paths: [] }, 'No files'],
    [{ paths: ['C:\\in\\shirt.png'] }, 'shirt.png'],
    [{ paths: ['/in/folder/'] }, 'folder'],
    [{ paths: ['/a.png', '/b.png'], total: 4 }, '2 selected items · 4 images'],
    [{ total: 1 }, 'a.png · 1 image'],
    [{ total: 0 }, 'a.png · 0 images'],
    [{ kind: 'import', total: 1 }, 'a.png · 1 file'],
    [{ kind: 'import', paths: ['/a', '/b', '/c'], total: 7 }, '3 selected items · 7 files'],
  ])('inputs %o read %s', (change, text) => {
    expect(inputsText(job(change))).toBe(text);
  });

  it.each<[Partial<AutomationJobRecord>, string, string]>([
    [{}, 'Waiting', 'neutral'],
    [{ status: 'running' }, 'Rendering', 'active'],
    [{ status: 'running', kind: 'import' }, 'Rendering', 'active'],
    [{ status: 'cancelled', errorMessage: 'Cancelled.' }, 'Cancelled', 'warning'],
    [{ status: 'done', failedCount: 1 }, 'Finished with errors', 'danger'],
    [{ status: 'done', failures: [failure('/a.png', null)] }, 'Finished with errors', 'danger'],
    [{ status: 'done', errorMessage: 'Collection "Hats" was not found.' }, 'Finished with errors', 'danger'],
    [{ status: 'done', presentCount: 2 }, 'Finished', 'success'],
  ])('status pill of %o is %s', (change, pill, tone) => {
    expect(statusPill(job(change))).toBe(pill);
    expect(pillTone(statusPill(job(change)))).toBe(tone);
  });

  it.each<[Partial<AutomationJobRecord>, string | null]>([
    [{ status: 'running', currentFile: 'Tee front.psd' }, 'Tee front.psd'],
    [{ status: 'running', currentFile: 'Tee front.psd', currentFilePercent: 42 }, 'Tee front.psd — 42%'],
    [{ status: 'running' }, null],
    [{ status: 'done', currentFile: 'Tee front.psd', currentFilePercent: 100 }, null],
  ])('current file of %o', (change, text) => {
    expect(currentFileText(job(change))).toBe(text);
  });
});

describe('elapsed time', () => {
  it.each<[number, string]>([
    [0, '0s'],
    [999, '0s'],
    [45_000, '45s'],
    [59_999, '59s'],
    [60_000, '1m 00s'],
    [125_400, '2m 05s'],
    [3_725_000, '62m 05s'],
    [-500, '0s'],
  ])('%i ms reads %s', (ms, text) => {
    expect(elapsedText(ms)).toBe(text);
  });

  it.each<[string, Partial<AutomationJobRecord>, string | undefined]>([
    ['a waiting job has none', {}, undefined],
    ['a running job counts up to now', { status: 'running', startedAt: 10_000 }, '2m 05s'],
    ['an ended job counts to its end', { status: 'done', startedAt: 10_000, finishedAt: 55_000 }, '45s'],
    ['a job cancelled before it started has none', { status: 'cancelled', finishedAt: 20_000 }, undefined],
  ])('%s', (_name, change, text) => {
    const elapsed = jobDetails(job(change), 135_000).find((detail) => detail.label === 'Elapsed');
    expect(elapsed?.value).toBe(text);
  });
});

describe('card details', () => {
  it.each<[string, Partial<AutomationJobRecord>, string[]]>([
    ['a render waiting for its target names the requested collection', {}, ['Collection: Tees']],
    ['a resolved collection', { target: target('Tees') }, ['Collection: Tees', 'Format: Etsy JPG', 'Output: /out']],
    [
      'template sets',
      { collection: null, target: target(null) },
      ['Set: Tees, Mugs', 'Format: Etsy JPG', 'Output: /out'],
    ],
    ['an import', { kind: 'import', collection: null }, []],
    [
      'a finished render',
      { status: 'done', target: target('Tees'), startedAt: 1_000, finishedAt: 4_000 },
      ['Collection: Tees', 'Format: Etsy JPG', 'Output: /out', 'Elapsed: 3s'],
    ],
  ])('%s', (_name, change, lines) => {
    expect(jobDetails(job(change), 0).map((detail) => `${detail.label}: ${detail.value}`)).toEqual(lines);
  });

  it.each<[Partial<AutomationJobRecord>, string | null]>([
    [{ status: 'done', outputPaths: ['/out/Tees/a.jpg', '/elsewhere/b.jpg'] }, '/out/Tees'],
    [{ status: 'done', outputPaths: ['C:\\out\\Tees\\a.jpg'] }, 'C:\\out\\Tees'],
    [{ status: 'done', outputPaths: ['/a.jpg'] }, '/'],
    [{ status: 'done' }, null],
    [{ status: 'running', outputPaths: ['/out/a.jpg'] }, null],
    [{ status: 'cancelled', outputPaths: ['/out/a.jpg'] }, null],
  ])('output folder of %o', (change, folder) => {
    expect(outputFolder(job(change))).toBe(folder);
  });
});

describe('count line and progress bar', () => {
  it.each<[Partial<AutomationJobRecord>, string, number]>([
    [{}, '', 0],
    [{ status: 'running' }, 'Preparing…', 0],
    [{ status: 'running', total: 4, finishedCount: 1, currentFilePercent: 50 }, '1 of 4', 38],
    [{ status: 'running', total: 4, finishedCount: 4, currentFilePercent: 90 }, '4 of 4', 100],
    [{ status: 'running', total: 0 }, '0 of 0', 0],
    [{ status: 'done', total: 0 }, '0 of 0', 100],
    [{ status: 'done', total: 4, finishedCount: 4, failedCount: 1 }, '4 of 4 · 1 failed', 100],
    [
      { status: 'done', total: 3, finishedCount: 3, presentCount: 1, ignored: [ignoredFile('/x.png')] },
      '3 of 3 · 1 already in library · 1 ignored',
      100,
    ],
    [{ status: 'done', total: 4, finishedCount: 2, errorMessage: 'Cancelled.' }, '2 of 4', 50],
    [{ status: 'done', total: 3, finishedCount: 1, failedCount: 2 }, '1 of 3 · 2 failed', 33],
    [{ status: 'cancelled', total: 4, finishedCount: 1, currentFilePercent: 80 }, '1 of 4', 25],
    [{ status: 'done', errorMessage: 'No design images were found in the selection.' }, '', 0],
  ])('%o: count %s, bar %i %', (change, count, percent) => {
    expect(countText(job(change))).toBe(count);
    expect(progressPercent(job(change))).toBe(percent);
  });
});

describe('expandable lists', () => {
  it.each<[string, Partial<AutomationJobRecord>, { heading: string; entries: string[] }[]]>([
    ['nothing to list', { status: 'done' }, []],
    [
      'one missing PSD',
      { target: target('Tees', ['/lib/Mockups/Tees/front.psd']) },
      [
        {
          heading: '1 PSD of this collection is no longer in the library (skipped)',
          entries: ['/lib/Mockups/Tees/front.psd'],
        },
      ],
    ],
    [
      'ignored files and failures, in that order after missing PSDs',
      {
        target: target('Tees', ['/m/a.psd', '/m/b.psd']),
        ignored: [ignoredFile('/in/notes.txt')],
        failures: [failure('/in/a.png', '/m/c.psd'), failure('/in/b.png', null)],
      },
      [
        {
          heading: '2 PSDs of this collection are no longer in the library (skipped)',
          entries: ['/m/a.psd', '/m/b.psd'],
        },
        {
          heading: '1 file in the selected folders does not belong in this section (ignored)',
          entries: ['/in/notes.txt — Unsupported file type'],
        },
        { heading: '2 files failed', entries: ['/in/a.png → /m/c.psd — Broken.', '/in/b.png — Broken.'] },
      ],
    ],
    [
      'several ignored files and one failure',
      { ignored: [ignoredFile('/in/x.txt'), ignoredFile('/in/y.txt')], failures: [failure('/in/a.png', null)] },
      [
        {
          heading: '2 files in the selected folders do not belong in this section (ignored)',
          entries: ['/in/x.txt — Unsupported file type', '/in/y.txt — Unsupported file type'],
        },
        { heading: '1 file failed', entries: ['/in/a.png — Broken.'] },
      ],
    ],
  ])('%s', (_name, change, lists) => {
    expect(jobLists(job(change)).map(({ heading, entries }) => ({ heading, entries }))).toEqual(lists);
  });
});

function state(jobs: Partial<AutomationJobRecord>[], change: Partial<AutomationJobsState> = {}): AutomationJobsState {
  return {
    ...initialAutomationJobsState,
    list: { jobs: jobs.map((fields, index) => job({ id: `j${index}`, ...fields })), cancelling: false },
    ...change,
  };
}

const cliDone: Partial<AutomationJobRecord> = { source: 'cli', status: 'done', total: 1, finishedCount: 1 };
const explorerDone: Partial<AutomationJobRecord> = { ...cliDone, source: 'explorer' };

describe('footer and auto-close', () => {
  it.each<[string, AutomationJobsState, boolean]>([
    ['command-line jobs that all finished', state([cliDone, cliDone], { autoClose: false }), true],
    ['a file-manager job with the switch on', state([explorerDone], { autoClose: true }), true],
    ['a file-manager job with the switch off', state([explorerDone], { autoClose: false }), false],
    ['mixed sources with the switch off', state([cliDone, explorerDone], { autoClose: false }), false],
    ['no jobs', state([]), false],
    ['no list yet', initialAutomationJobsState, false],
    ['a job still running', state([cliDone, { status: 'running' }]), false],
    ['a job still waiting', state([cliDone, { status: 'pending' }]), false],
    ['a failed count', state([{ ...cliDone, failedCount: 1 }]), false],
    ['a listed failure', state([{ ...cliDone, failures: [failure('/a.png', null)] }]), false],
    ['a job error', state([{ ...cliDone, errorMessage: 'Export format "x" was not found.' }]), false],
    [
      'a job cancelled from the command line',
      state([{ ...cliDone, status: 'cancelled', errorMessage: 'Cancelled.' }]),
      false,
    ],
    ['Cancel pressed here', state([cliDone], { cancelRequested: true }), false],
    ['the runner cancelling', { ...state([cliDone]), list: { jobs: [job(cliDone)], cancelling: true } }, false],
  ])('%s: closes by itself %s', (_name, given, closes) => {
    expect(shouldAutoClose(given)).toBe(closes);
  });

  it.each<[string, AutomationJobList | null, 'Close' | 'Cancel']>([
    ['no list yet', null, 'Close'],
    ['no jobs', { jobs: [], cancelling: false }, 'Close'],
    ['a waiting job', { jobs: [job({})], cancelling: false }, 'Cancel'],
    ['a running job', { jobs: [job({ status: 'done' }), job({ status: 'running' })], cancelling: true }, 'Cancel'],
    [
      'done and cancelled jobs',
      { jobs: [job({ status: 'done' }), job({ status: 'cancelled' })], cancelling: false },
      'Close',
    ],
  ])('%s: %s', (_name, list, action) => {
    expect(footerAction(list)).toBe(action);
  });

  it('keeps Cancel pressed until the runner reports it, then follows the runner', () => {
    const running = { jobs: [job({ status: 'running' })], cancelling: false };
    let current = cancelPressed(jobsReceived(initialAutomationJobsState, running));
    current = jobsReceived(current, running);
    expect(userCancelled(current)).toBe(true);
    current = jobsReceived(current, { ...running, cancelling: true });
    expect([current.cancelRequested, userCancelled(current)]).toEqual([false, true]);
    // New jobs after everything ended: the runner no longer cancels, and neither does the window.
    current = jobsReceived(current, { jobs: [job({})], cancelling: false });
    expect(userCancelled(current)).toBe(false);
  });
});

describe('automation settings switch', () => {
  const now = new Date('2026-12-15T03:00:00.000Z');

  it.each<[string, string | null, boolean]>([
    ['no file', null, true],
    ['not JSON', '{', true],
    ['stored off', '{"version":1,"explorer":{"enabled":true,"autoClose":false}}', false],
    ['not a boolean', '{"explorer":{"autoClose":"no"}}', true],
  ])('reads %s', (_name, text, autoClose) => {
    expect(autoCloseFromSettingsText(text)).toBe(autoClose);
  });

  it.each<[string, string | null, boolean, object]>([
    [
      'keeps the other keys',
      '{"version":1,"explorer":{"enabled":true,"autoClose":true},"syncedAt":"2026-01-01T00:00:00.000Z"}',
      false,
      { version: 1, explorer: { enabled: true, autoClose: false }, syncedAt: now.toISOString() },
    ],
    [
      'starts from the defaults',
      null,
      false,
      { version: 1, explorer: { enabled: false, autoClose: false }, syncedAt: now.toISOString() },
    ],
    [
      'turns it on',
      '{"explorer":{"enabled":true,"autoClose":false}}',
      true,
      { version: 1, explorer: { enabled: true, autoClose: true }, syncedAt: now.toISOString() },
    ],
  ])('writing %s', (_name, text, autoClose, written) => {
    const result = settingsTextWithAutoClose(text, autoClose, now);
    expect(JSON.parse(result)).toEqual(written);
    expect(result).toContain('\n  "explorer"');
  });
});

describe('window height', () => {
  it.each<[number, number, number]>([
    [100, 1080, 360],
    [360, 1080, 360],
    [512.2, 1080, 513],
    [983, 1080, 983],
    [985, 1080, 984],
    [1400, 1080, 984],
    [2400, 2400, 2000],
    [900, 400, 360],
  ])('content %d on a monitor %d high: %d', (content, monitor, height) => {
    expect(windowHeightFor(content, monitor)).toBe(height);
  });
});
