import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BatchSelection, RenderJobResult } from '../../../adapter/records';
import {
  batchFinished,
  batchStarting,
  initialRenderBatchState,
  itemsAnnounced,
  itemWritten,
  pausedChanged,
  previewShown,
  progressReported,
  useRenderBatch,
  type RenderBatchState,
} from '../../../stores/renderBatch';
import { ResultsDialog } from './ResultsDialog';

const SET = '/lib/Shirts';
const JOB = `d1::${SET}`;
const selection: BatchSelection = {
  slots: [[{ id: 'd1', path: '/designs/cat.png', name: 'Cat' }]],
  mockups: ['front', 'back', 'side'].map((name) => ({
    path: `${SET}/${name}.psd`,
    name,
    setPath: SET,
    placementIds: ['p'],
  })),
  presetId: 'png',
};
const itemId = (name: string) => `${JOB}:${SET}/${name}.psd`;

function showState(transition: (state: RenderBatchState) => RenderBatchState): void {
  act(() => useRenderBatch.setState(transition(initialRenderBatchState)));
}

function rendered(state: RenderBatchState, names: string[]): RenderBatchState {
  let next = itemsAnnounced(
    batchStarting(state, selection),
    names.map((name) => ({ id: itemId(name), name: `Cat → ${name}.psd` })),
  );
  for (const name of names) {
    next = previewShown(next, {
      itemId: itemId(name),
      designId: JOB,
      templateSetPath: SET,
      templatePath: `${SET}/${name}.psd`,
      templateName: `${name}.psd`,
      outputName: `shirts__${name}.png`,
      url: `/previews/${name}`,
      width: 400,
      height: 300,
    });
  }
  return next;
}

beforeEach(() => useRenderBatch.setState(initialRenderBatchState));
afterEach(cleanup);

describe('results dialog while a batch runs', () => {
  it('shows the stage, a row per working job, and the paused and cancelling states', () => {
    showState((state) =>
      progressReported(rendered(state, ['front']), {
        designId: JOB,
        completedFiles: 1,
        totalFiles: 3,
        currentFile: 'back.psd',
        percent: 41.6,
        stage: 'render',
      }),
    );
    render(<ResultsDialog open onClose={() => {}} outputRoot="/out" />);
    expect(screen.getByText('Rendering — nothing written to disk yet')).toBeTruthy();
    expect(screen.getByRole('progressbar').getAttribute('aria-valuenow')).toBe('42');
    expect(screen.getByText('Cat → Shirts · 1/3 files · render 42%')).toBeTruthy();
    expect(screen.getByRole('heading').textContent).toBe('Results 1 image');
    expect(screen.queryByText('Paused — the current file finishes, then the batch waits.')).toBeNull();

    act(() => useRenderBatch.setState((state) => pausedChanged(state, true)));
    expect(screen.getByText('Paused — the current file finishes, then the batch waits.')).toBeTruthy();
    expect(screen.getByText('Resume')).toBeTruthy();

    act(() => useRenderBatch.setState({ cancelling: true }));
    const cancelling = screen.getByText('Cancelling…') as HTMLButtonElement;
    expect(cancelling.disabled).toBe(true);
    expect((screen.getByText('Resume') as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('results dialog focus', () => {
  it('takes focus on open, gives it back on close, and shows a placeholder for an image still rendering', () => {
    showState((state) =>
      itemsAnnounced(rendered(state, ['front']), [{ id: itemId('back'), name: 'Cat → back.psd' }]),
    );
    const { rerender } = render(
      <>
        <button type="button">Render</button>
        <ResultsDialog open={false} onClose={() => {}} outputRoot="/out" />
      </>,
    );
    screen.getByText('Render').focus();
    rerender(
      <>
        <button type="button">Render</button>
        <ResultsDialog open onClose={() => {}} outputRoot="/out" />
      </>,
    );
    expect(document.activeElement).toBe(screen.getByRole('dialog'));
    expect(screen.getByText('Rendering Cat → back.psd')).toBeTruthy();
    expect(screen.getByText('Background animation unavailable')).toBeTruthy();
    expect(screen.getAllByRole('button', { name: 'Delete' })).toHaveLength(1);
    rerender(
      <>
        <button type="button">Render</button>
        <ResultsDialog open={false} onClose={() => {}} outputRoot="/out" />
      </>,
    );
    expect(document.activeElement).toBe(screen.getByText('Render'));
  });
});

describe('results dialog after a batch', () => {
  it('groups the failures under the grid', () => {
    const job = {
      designId: JOB,
      primaryDesignPath: '/designs/cat.png',
      selectedTemplateSetPath: SET,
      templatePaths: [],
      placementInputs: {},
      exportFormatId: 'png',
    };
    const results: RenderJobResult[] = [
      {
        job,
        status: 'failed',
        files: [],
        fileErrors: [
          { file: 'front.psd', message: 'Disk full' },
          { file: 'back.psd', message: 'Disk full' },
        ],
      },
      { job: { ...job, designId: `d1::/lib/Mugs` }, status: 'failed', files: [], error: 'Export format is missing.' },
    ];
    showState((state) => batchFinished(rendered(state, []), { results }));
    render(<ResultsDialog open onClose={() => {}} outputRoot="/out" />);
    expect(screen.queryByText('Rendering — nothing written to disk yet')).toBeNull();
    const summary = screen.getByRole('region', { name: 'Failures' });
    expect(within(summary).getByText('2 files')).toBeTruthy();
    expect(within(summary).getByText('Affected files')).toBeTruthy();
    expect(within(summary).getByText('Export format is missing.')).toBeTruthy();
    const entry = within(summary).getByText('Cat → Shirts · back.psd');
    expect(entry.getAttribute('title')).toBe('Cat → Shirts · back.psd');
  });

  it('steps through the images in a viewer that wraps, and closes it before the dialog', () => {
    const onClose = vi.fn();
    showState((state) =>
      itemWritten(rendered(state, ['front', 'back', 'side']), itemId('side'), {
        jobId: itemId('side'),
        designId: JOB,
        templateSetPath: SET,
        templatePath: `${SET}/side.psd`,
        outputPath: '/out/Cat/shirts__side.png',
        width: 400,
        height: 300,
      }),
    );
    render(<ResultsDialog open onClose={onClose} outputRoot="/out" />);
    fireEvent.click(screen.getAllByText('Inspect')[0]!);
    expect(screen.getByText('1 of 3')).toBeTruthy();
    expect(screen.getByText('Full-size render — not saved to your output folder yet.')).toBeTruthy();

    fireEvent.keyDown(document.activeElement!, { key: 'ArrowLeft' });
    expect(screen.getByText('3 of 3')).toBeTruthy();
    expect(screen.getByText('Reveal in folder')).toBeTruthy();
    fireEvent.click(screen.getByText('Next'));
    expect(screen.getByText('1 of 3')).toBeTruthy();

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByText('1 of 3')).toBeNull();
    expect(document.activeElement).toBe(screen.getAllByText('Inspect')[0]);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('zooms the grid from the keyboard, but not while a field has focus', () => {
    showState((state) => rendered(state, ['front']));
    render(
      <>
        <input aria-label="Search" />
        <ResultsDialog open onClose={() => {}} outputRoot="/out" />
      </>,
    );
    const grid = () =>
      (document.querySelector('.results-grid') as HTMLElement).style.getPropertyValue('--results-tile-size');
    expect(grid()).toBe('180px');
    fireEvent.keyDown(document.body, { key: '+' });
    fireEvent.keyDown(document.body, { key: '=' });
    expect(grid()).toBe('204px');
    fireEvent.keyDown(screen.getByLabelText('Search'), { key: '-' });
    expect(grid()).toBe('204px');
    fireEvent.keyDown(document.body, { key: '0' });
    expect(grid()).toBe('180px');
  });
});
