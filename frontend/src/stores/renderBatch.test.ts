import { describe, expect, it } from 'vitest';
import type { BatchSelection, RenderBatchPreview, RenderedFileRecord, RenderProgress } from '../adapter/records';
import { jobKeyParts, jobNames } from './batchJobNames';
import {
  batchFinished,
  batchStarting,
  fileDeleted,
  fileDeleteFailed,
  gridItems,
  initialRenderBatchState,
  itemDropped,
  itemFailed,
  itemImageUrl,
  itemsAnnounced,
  itemWritten,
  listCleared,
  previewShown,
  progressReported,
  progressRows,
  resultsCountText,
  stageChanged,
  stageLine,
  writeStarted,
  type ItemStatus,
  type RenderBatchState,
} from './renderBatch';

const SHIRTS = '/lib/Shirts';
const FRONT = `${SHIRTS}/front.psd`;
const BACK = `${SHIRTS}/back.psd`;
const JOB = `d1::${SHIRTS}`;

const selection: BatchSelection = {
  slots: [[{ id: 'd1', path: '/designs/cat.png', name: 'Cat' }]],
  mockups: [
    { path: FRONT, name: 'front', setPath: SHIRTS, placementIds: ['p'], width: 400, height: 300 },
    { path: BACK, name: 'back', setPath: SHIRTS, placementIds: ['p'] },
  ],
  presetId: 'png',
};

const frontId = `${JOB}:${FRONT}`;
const backId = `${JOB}:${BACK}`;

function preview(itemId: string, url: string): RenderBatchPreview {
  return {
    itemId,
    designId: JOB,
    templateSetPath: SHIRTS,
    templatePath: FRONT,
    templateName: 'front.psd',
    outputName: 'shirts__front.png',
    url,
    width: 800,
    height: 600,
  };
}

function record(itemId: string, outputPath: string): RenderedFileRecord {
  return {
    jobId: itemId,
    designId: JOB,
    templateSetPath: SHIRTS,
    templatePath: FRONT,
    outputPath,
    width: 800,
    height: 600,
  };
}

function announced(): RenderBatchState {
  return itemsAnnounced(batchStarting(initialRenderBatchState, selection), [
    { id: frontId, name: 'Cat → front.psd' },
    { id: backId, name: 'Cat → back.psd' },
  ]);
}

function statusOf(state: RenderBatchState, id: string): ItemStatus | undefined {
  return state.items.find((item) => item.id === id)?.status;
}

describe('an item through a staged batch', () => {
  it('goes from pending to written, showing the memory preview and then the file on disk', () => {
    let state = announced();
    const item = () => state.items.find((candidate) => candidate.id === frontId)!;
    expect(item()).toMatchObject({ status: 'pending', templatePath: FRONT, size: { width: 400, height: 300 } });
    expect(itemImageUrl(state, item())).toBeNull();

    state = previewShown(state, preview(frontId, '/previews/7'));
    expect(item()).toMatchObject({ status: 'preview', size: { width: 800, height: 600 } });
    expect(itemImageUrl(state, item())).toBe('/previews/7');

    state = stageChanged(state, 'write');
    expect(statusOf(state, frontId)).toBe('queued');
    expect(statusOf(state, backId)).toBe('pending');

    state = writeStarted(state, frontId);
    expect(statusOf(state, frontId)).toBe('writing');

    state = itemWritten(state, frontId, record(frontId, '/out/Cat/shirts__front (2).png'));
    expect(item()).toMatchObject({ status: 'written', outputPath: '/out/Cat/shirts__front (2).png' });
    expect(state.previews).toEqual({});
    expect(itemImageUrl(state, item())).toBe('/files?path=%2Fout%2FCat%2Fshirts__front%20(2).png');
  });

  it('appends later chunks in announcement order and ignores repeats', () => {
    const state = itemsAnnounced(announced(), [
      { id: backId, name: 'again' },
      { id: `d2::${SHIRTS}:${FRONT}`, name: 'Dog → front.psd' },
    ]);
    expect(state.items.map((item) => item.name)).toEqual([
      'Cat → front.psd',
      'Cat → back.psd',
      'Dog → front.psd',
    ]);
    expect(state.items[1]?.size).toBeNull();
  });

  it.each<{ name: string; from: ItemStatus[]; want: ItemStatus }>([
    { name: 'a pending item', from: [], want: 'deleted' },
    { name: 'a previewed item', from: ['preview'], want: 'deleted' },
    { name: 'a queued item', from: ['preview', 'queued'], want: 'deleted' },
    { name: 'an item being written', from: ['preview', 'queued', 'writing'], want: 'writing' },
    { name: 'a written item', from: ['preview', 'queued', 'writing', 'written'], want: 'written' },
  ])('dropping $name leaves it $want', ({ from, want }) => {
    let state = announced();
    for (const step of from) {
      if (step === 'preview') state = previewShown(state, preview(frontId, '/previews/1'));
      if (step === 'queued') state = stageChanged(state, 'write');
      if (step === 'writing') state = writeStarted(state, frontId);
      if (step === 'written') state = itemWritten(state, frontId, record(frontId, '/out/a.png'));
    }
    state = itemDropped(state, frontId);
    expect(statusOf(state, frontId)).toBe(want);
    if (want === 'deleted') expect(state.previews).toEqual({});
  });

  it('does not show a preview that arrives after its item was dropped', () => {
    let state = itemDropped(announced(), frontId);
    state = previewShown(state, preview(frontId, '/previews/1'));
    expect(statusOf(state, frontId)).toBe('deleted');
    expect(state.previews).toEqual({});
    expect(gridItems(state).map((item) => item.id)).toEqual([backId]);
  });

  it('puts a written item back and says why when its file cannot be deleted', () => {
    let state = previewShown(announced(), preview(frontId, '/previews/1'));
    state = itemWritten(state, frontId, record(frontId, '/out/a.png'));
    state = fileDeleted(state, frontId);
    expect(statusOf(state, frontId)).toBe('deleted');
    expect(resultsCountText(state)).toBe('1 image · 1 deleted');
    state = fileDeleteFailed(state, frontId, 'Permission denied');
    expect(statusOf(state, frontId)).toBe('written');
    expect(state.alert).toBe('Could not delete the rendered file: Permission denied');
    expect(resultsCountText(state)).toBe('2 images');
  });
});

describe('the grid and its counts', () => {
  it('keeps a failed item that has an image and leaves out one that has none', () => {
    let state = previewShown(announced(), preview(frontId, '/previews/1'));
    state = itemFailed(state, frontId, 'Disk full');
    state = itemFailed(state, backId, 'Broken layer');
    expect(gridItems(state).map((item) => [item.id, item.status, item.error])).toEqual([
      [frontId, 'failed', 'Disk full'],
    ]);
    expect(resultsCountText(state)).toBe('1 image');
  });

  it('clears the list and its previews but keeps the batch running', () => {
    const state = listCleared(previewShown(announced(), preview(frontId, '/previews/1')));
    expect(state.items).toEqual([]);
    expect(state.previews).toEqual({});
    expect(state.running).toBe(true);
    expect(resultsCountText(state)).toBe('0 images');
  });
});

describe('end of a batch', () => {
  it('fails what was never settled with the best reason known and releases its previews', () => {
    const other = `d2::${SHIRTS}`;
    let state = itemsAnnounced(announced(), [
      { id: `${other}:${FRONT}`, name: 'Dog → front.psd' },
      { id: `d3::/elsewhere:/elsewhere/x.psd`, name: 'Owl → x.psd' },
    ]);
    state = previewShown(state, preview(frontId, '/previews/1'));
    state = itemWritten(stageChanged(state, 'write'), frontId, record(frontId, '/out/a.png'));
    state = previewShown(state, preview(backId, '/previews/2'));
    const job = {
      designId: JOB,
      primaryDesignPath: '/designs/cat.png',
      selectedTemplateSetPath: SHIRTS,
      templatePaths: [FRONT, BACK],
      placementInputs: { p: '/designs/cat.png' },
      exportFormatId: 'png',
    };
    state = batchFinished(state, {
      results: [
        {
          job,
          status: 'success',
          files: [record(frontId, '/out/a.png')],
          fileErrors: [{ file: 'back.psd', message: 'cancelled' }],
        },
        { job: { ...job, designId: other }, status: 'failed', files: [], error: 'Export format is missing.' },
      ],
      error: 'Render failed: plan broke',
    });
    expect(state.items.map((item) => [item.status, item.error])).toEqual([
      ['written', null],
      ['failed', 'cancelled'],
      ['failed', 'Export format is missing.'],
      ['failed', 'Render failed: plan broke'],
    ]);
    expect(state.previews).toEqual({});
    expect(state).toMatchObject({ running: false, stage: null, error: 'Render failed: plan broke' });
    expect(stageLine(state)).toBeNull();
  });
});

describe('stage line and progress rows', () => {
  const report = (
    designId: string,
    completedFiles: number,
    totalFiles: number,
    percent: number,
    stage: string,
  ): RenderProgress => ({
    designId,
    completedFiles,
    totalFiles,
    currentFile: 'front.psd',
    percent,
    stage,
  });

  it('says it is starting until the first report, then shows each unfinished job', () => {
    let state = announced();
    expect(stageLine(state)).toBe('Rendering — nothing written to disk yet');
    expect(progressRows(state).map((row) => row.text)).toEqual(['Starting render…']);

    state = progressReported(state, report(JOB, 1, 2, 62.5, 'render'));
    state = progressReported(state, report('d9::/lib/Mugs', 1, 1, 100, 'encode'));
    state = progressReported(state, report('d1::/lib/Mugs::["/lib/Mugs/m.psd","d1","d2"]', 0, 1, 4.4, 'scan'));
    expect(progressRows(state)).toEqual([
      { key: JOB, text: 'Cat → Shirts · 1/2 files · render 63%', percent: 63 },
      { key: 'd1::/lib/Mugs::["/lib/Mugs/m.psd","d1","d2"]', text: 'Cat → Mugs · 0/1 files · scan 4%', percent: 4 },
    ]);

    state = stageChanged(state, 'write');
    expect(stageLine(state)).toBe('Writing full-size files');
  });

  it.each([
    { key: 'd1::/lib/Shirts', want: { designId: 'd1', setPath: '/lib/Shirts' } },
    { key: 'd1::C:\\lib\\Shirts::["C:\\\\a.psd","d1"]', want: { designId: 'd1', setPath: 'C:\\lib\\Shirts' } },
    { key: 'plain', want: { designId: 'plain', setPath: '' } },
  ])('reads the job key $key', ({ key, want }) => {
    expect(jobKeyParts(key)).toEqual(want);
  });

  it('names a design the selection does not know by its file', () => {
    expect(jobNames('zz::/lib/Shirts', {}, '/designs/owl.png')).toEqual({ design: 'owl.png', set: 'Shirts' });
  });
});
