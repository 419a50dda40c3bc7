import { describe, expect, it } from 'vitest';
import type { AutomationJobRecord } from '../adapter/records';
import { countText, inputsText, jobTitle, progressPercent, statusPill } from './automationJobs';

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

const target = (collectionName: string | null) => ({
  collectionId: collectionName ? 'c1' : null,
  collectionName,
  sets: [
    { path: '/m/Tees', name: 'Tees', psdCount: 2 },
    { path: '/m/Mugs', name: 'Mugs', psdCount: 1 },
  ],
  missing: [],
  formatId: 'jpg',
  formatName: 'Etsy JPG',
  outputRoot: '/out',
});

describe('automation job cards', () => {
  it.each<[string, Partial<AutomationJobRecord>, string]>([
    ['render before its target is known', {}, 'Render'],
    ['render of a collection', { target: target('Tees') }, 'Render with Tees · Etsy JPG'],
    ['render of sets', { target: target(null) }, 'Render · Tees, Mugs · Etsy JPG'],
    ['import into one section', { kind: 'import', libraryTarget: 'mockup-psds' }, 'Add to library › Mockup PSDs'],
    ['import anywhere', { kind: 'import' }, 'Import into library'],
  ])('titles: %s', (_name, change, title) => {
    expect(jobTitle(job(change))).toBe(title);
  });

  it.each<[Partial<AutomationJobRecord>, string]>([
    [{ paths: [] }, 'No files'],
    [{ paths: ['C:\\in\\shirt.png'] }, 'shirt.png'],
    [{ paths: ['/a.png', '/b.png'], total: 4 }, '2 selected items · 4 images'],
    [{ kind: 'import', total: 1 }, 'a.png · 1 file'],
  ])('inputs %#', (change, text) => {
    expect(inputsText(job(change))).toBe(text);
  });

  it.each<[Partial<AutomationJobRecord>, string]>([
    [{}, 'Waiting'],
    [{ status: 'running' }, 'Rendering'],
    [{ status: 'cancelled', errorMessage: 'Cancelled.' }, 'Cancelled'],
    [{ status: 'done', failedCount: 1 }, 'Finished with errors'],
    [{ status: 'done', errorMessage: 'Collection "Hats" was not found.' }, 'Finished with errors'],
    [{ status: 'done' }, 'Finished'],
  ])('status pill %#', (change, pill) => {
    expect(statusPill(job(change))).toBe(pill);
  });

  it.each<[Partial<AutomationJobRecord>, string, number]>([
    [{ status: 'running' }, 'Preparing…', 0],
    [{ status: 'running', total: 4, finishedCount: 1, currentFilePercent: 50 }, '1 of 4', 38],
    [{ status: 'running', total: 0 }, '0 of 0', 0],
    [{ status: 'done', total: 4, finishedCount: 4, failedCount: 1 }, '4 of 4 · 1 failed', 100],
    [{ status: 'done', total: 3, finishedCount: 3, presentCount: 1, ignored: [{ path: '/x.png', message: 'm' }] },
      '3 of 3 · 1 already in library · 1 ignored', 100],
    [{ status: 'done', total: 4, finishedCount: 2, errorMessage: 'Cancelled.' }, '2 of 4', 50],
  ])('count and bar %#', (change, count, percent) => {
    expect(countText(job(change))).toBe(count);
    expect(progressPercent(job(change))).toBe(percent);
  });
});
