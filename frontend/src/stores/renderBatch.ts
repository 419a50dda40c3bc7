import { create } from 'zustand';
import { errorText, invoke } from '../adapter/commands';
import { onShellEvent, type ShellEventName } from '../adapter/events';
import type { JsonValue } from '../adapter/json';
import { previewUrlForPath } from '../adapter/previewUrl';
import type {
  BatchSelection,
  ExportFormatPreset,
  RenderBatchFinished,
  RenderBatchPreview,
  RenderedFileRecord,
  RenderJobResult,
  RenderProgress,
} from '../adapter/records';
import { currentWindowLabel } from '../adapter/windowLabel';
import { designNamesOf, fileNameOf, jobNames, type DesignNames } from './batchJobNames';
import { useSettings } from './settingsStore';

/**
 * An item is one (job, PSD) image of the staged batch:
 * pending → preview → queued → writing → written. A pending, previewed or
 * queued item can be dropped by the user and any unwritten one can fail;
 * a written item becomes deleted when its file is deleted.
 */
export type ItemStatus = 'pending' | 'preview' | 'queued' | 'writing' | 'written' | 'failed' | 'deleted';

export const ITEM_STATUS_LABELS: Record<Exclude<ItemStatus, 'pending'>, string> = {
  preview: 'Rendered',
  queued: 'Queued',
  writing: 'Writing…',
  written: 'Written',
  failed: 'Failed',
  deleted: 'Deleted',
};

export interface ImageSize {
  width: number;
  height: number;
}

export interface BatchItem {
  id: string;
  /** Design name, " → " and the PSD file name. */
  name: string;
  status: ItemStatus;
  /** The PSD, when the selection that started the batch lists it. */
  templatePath: string | null;
  /** The image's size: the mockup's as scanned until the preview tells the real one. */
  size: ImageSize | null;
  outputName: string | null;
  outputPath: string | null;
  error: string | null;
}

export type BatchStage = 'preview' | 'write';

interface SelectedMockup {
  path: string;
  size: ImageSize | null;
}

export interface RenderBatchState {
  /** In plan order: the order the chunks announced them. */
  items: readonly BatchItem[];
  /** Item id → preview URL of an image the bridge holds in memory. */
  previews: Readonly<Record<string, string>>;
  stage: BatchStage | null;
  running: boolean;
  paused: boolean;
  cancelling: boolean;
  /** The last report of each job, by job key, in the order the jobs first reported. */
  progress: Readonly<Record<string, RenderProgress>>;
  results: readonly RenderJobResult[] | null;
  /** The batch's own error ("Render failed: …"). */
  error: string | null;
  alert: string | null;
  designNames: DesignNames;
  mockups: readonly SelectedMockup[];
}

export const initialRenderBatchState: RenderBatchState = {
  items: [],
  previews: {},
  stage: null,
  running: false,
  paused: false,
  cancelling: false,
  progress: {},
  results: null,
  error: null,
  alert: null,
  designNames: {},
  mockups: [],
};

export const NO_REPORTED_REASON = 'The render failed without a reported reason.';

// Pure transitions, tested on their own; the store only applies them.

/** A new batch: the previous results and previews are gone. */
export function batchStarting(_state: RenderBatchState, selection: BatchSelection): RenderBatchState {
  return {
    ...initialRenderBatchState,
    running: true,
    stage: 'preview',
    designNames: designNamesOf(selection),
    mockups: selection.mockups.map((mockup) => ({
      path: mockup.path,
      size: mockup.width && mockup.height ? { width: mockup.width, height: mockup.height } : null,
    })),
  };
}

function withoutPreview(previews: RenderBatchState['previews'], itemId: string): RenderBatchState['previews'] {
  if (!(itemId in previews)) return previews;
  const rest = { ...previews };
  delete rest[itemId];
  return rest;
}

function updateItem(
  state: RenderBatchState,
  itemId: string,
  change: (item: BatchItem) => BatchItem | null,
): RenderBatchState {
  const index = state.items.findIndex((item) => item.id === itemId);
  const item = state.items[index];
  if (!item) return state;
  const changed = change(item);
  if (!changed) return state;
  const items = state.items.slice();
  items[index] = changed;
  return { ...state, items };
}

// Item ids are the job key, ":" and the PSD path; the longest listed PSD path that ends one is its PSD.
function mockupOfItem(state: RenderBatchState, itemId: string): SelectedMockup | null {
  let found: SelectedMockup | null = null;
  for (const mockup of state.mockups) {
    if (itemId.endsWith(`:${mockup.path}`) && (!found || mockup.path.length > found.path.length)) found = mockup;
  }
  return found;
}

export function itemsAnnounced(
  state: RenderBatchState,
  announced: readonly { id: string; name: string }[],
): RenderBatchState {
  const known = new Set(state.items.map((item) => item.id));
  const added: BatchItem[] = [];
  for (const { id, name } of announced) {
    if (known.has(id)) continue;
    known.add(id);
    const mockup = mockupOfItem(state, id);
    added.push({
      id,
      name,
      status: 'pending',
      templatePath: mockup?.path ?? null,
      size: mockup?.size ?? null,
      outputName: null,
      outputPath: null,
      error: null,
    });
  }
  return added.length === 0 ? state : { ...state, items: [...state.items, ...added] };
}

/** The write stage queues every previewed item of the chunk. */
export function stageChanged(state: RenderBatchState, stage: BatchStage): RenderBatchState {
  const items =
    stage === 'write'
      ? state.items.map((item) => (item.status === 'preview' ? { ...item, status: 'queued' as const } : item))
      : state.items;
  return { ...state, stage, items };
}

export function progressReported(state: RenderBatchState, progress: RenderProgress): RenderBatchState {
  return { ...state, progress: { ...state.progress, [progress.designId]: progress } };
}

export function previewShown(state: RenderBatchState, preview: RenderBatchPreview): RenderBatchState {
  const next = updateItem(state, preview.itemId, (item) =>
    item.status === 'pending'
      ? {
          ...item,
          status: 'preview',
          size: { width: preview.width, height: preview.height },
          outputName: preview.outputName,
        }
      : null,
  );
  // A preview of an item dropped meanwhile is not shown: the runner discards it.
  return next === state ? state : { ...next, previews: { ...next.previews, [preview.itemId]: preview.url } };
}

export function writeStarted(state: RenderBatchState, itemId: string): RenderBatchState {
  return updateItem(state, itemId, (item) =>
    item.status === 'preview' || item.status === 'queued' ? { ...item, status: 'writing' } : null,
  );
}

/** The file is on disk: the memory preview is released and the file shown instead. */
export function itemWritten(state: RenderBatchState, itemId: string, record: RenderedFileRecord): RenderBatchState {
  const next = updateItem(state, itemId, (item) =>
    item.status === 'preview' || item.status === 'queued' || item.status === 'writing'
      ? {
          ...item,
          status: 'written',
          outputPath: record.outputPath,
          size: record.width > 0 && record.height > 0 ? { width: record.width, height: record.height } : item.size,
        }
      : null,
  );
  return next === state ? state : { ...next, previews: withoutPreview(next.previews, itemId) };
}

function isUnsettled(status: ItemStatus): boolean {
  return status === 'pending' || status === 'preview' || status === 'queued' || status === 'writing';
}

/** A failed item keeps the preview it had: the image already shown stays, marked "Failed". */
export function itemFailed(state: RenderBatchState, itemId: string, message: string): RenderBatchState {
  return updateItem(state, itemId, (item) =>
    isUnsettled(item.status) ? { ...item, status: 'failed', error: message } : null,
  );
}

/** The user dropped an unwritten item: it is neither rendered nor written. */
export function itemDropped(state: RenderBatchState, itemId: string): RenderBatchState {
  const next = updateItem(state, itemId, (item) =>
    item.status === 'pending' || item.status === 'preview' || item.status === 'queued'
      ? { ...item, status: 'deleted' }
      : null,
  );
  return next === state ? state : { ...next, previews: withoutPreview(next.previews, itemId) };
}

export function fileDeleted(state: RenderBatchState, itemId: string): RenderBatchState {
  return updateItem(state, itemId, (item) => (item.status === 'written' ? { ...item, status: 'deleted' } : null));
}

export function fileDeleteFailed(state: RenderBatchState, itemId: string, message: string): RenderBatchState {
  const next = updateItem(state, itemId, (item) =>
    item.status === 'deleted' && item.outputPath !== null ? { ...item, status: 'written' } : null,
  );
  return { ...next, alert: `Could not delete the rendered file: ${message}` };
}

// The job result an item belongs to: the longest job key that, with ":", starts the item id.
function resultOfItem(results: readonly RenderJobResult[], itemId: string): RenderJobResult | null {
  let found: RenderJobResult | null = null;
  for (const result of results) {
    const key = result.job.designId;
    if (itemId.startsWith(`${key}:`) && (!found || key.length > found.job.designId.length)) found = result;
  }
  return found;
}

/**
 * The batch ended. Items it never settled (a cancelled stage, a job that
 * could not start) fail with their file's error from the results, else the
 * job's, else the batch's; their previews are gone with the batch.
 */
export function batchFinished(state: RenderBatchState, finished: RenderBatchFinished): RenderBatchState {
  const results = finished.results ?? [];
  let previews = state.previews;
  const items = state.items.map((item) => {
    if (!isUnsettled(item.status)) return item;
    const result = resultOfItem(results, item.id);
    const file = fileNameOf(item.templatePath ?? (result ? item.id.slice(result.job.designId.length + 1) : item.id));
    const message =
      result?.fileErrors?.find((failure) => failure.file === file)?.message ??
      result?.error ??
      finished.error ??
      NO_REPORTED_REASON;
    previews = withoutPreview(previews, item.id);
    return { ...item, status: 'failed' as const, error: message };
  });
  return {
    ...state,
    items,
    previews,
    running: false,
    paused: false,
    cancelling: false,
    stage: null,
    progress: {},
    results,
    error: finished.error ?? null,
  };
}

export function pausedChanged(state: RenderBatchState, paused: boolean): RenderBatchState {
  return state.running ? { ...state, paused } : state;
}

export function cancelRequested(state: RenderBatchState): RenderBatchState {
  return state.running ? { ...state, cancelling: true } : state;
}

/** Empties the list; the rendered files stay. */
export function listCleared(state: RenderBatchState): RenderBatchState {
  return { ...state, items: [], previews: {}, results: null, error: null, alert: null };
}

export function alertShown(state: RenderBatchState, alert: string | null): RenderBatchState {
  return { ...state, alert };
}

// What the dialog shows, derived from the state.

/** The image an item shows: its memory preview, else its written file. */
/** What the grid is drawn from: the items and their memory previews. */
export type BatchImages = Pick<RenderBatchState, 'items' | 'previews'>;

export function itemImageUrl(state: BatchImages, item: BatchItem): string | null {
  const preview = state.previews[item.id];
  if (preview !== undefined) return preview;
  return item.status === 'written' && item.outputPath !== null ? previewUrlForPath(item.outputPath) : null;
}

/** The grid's items: failed and deleted items without an image are left out. */
export function gridItems(state: BatchImages): BatchItem[] {
  return state.items.filter(
    (item) => (item.status !== 'failed' && item.status !== 'deleted') || itemImageUrl(state, item) !== null,
  );
}

export function deletedCount(state: BatchImages): number {
  return state.items.filter((item) => item.status === 'deleted').length;
}

/** "12 images", "1 image · 3 deleted". */
export function resultsCountText(state: BatchImages): string {
  const count = gridItems(state).length;
  const deleted = deletedCount(state);
  return `${count} ${count === 1 ? 'image' : 'images'}${deleted > 0 ? ` · ${deleted} deleted` : ''}`;
}

export function stageLine(state: RenderBatchState): string | null {
  if (!state.running) return null;
  return state.stage === 'write' ? 'Writing full-size files' : 'Rendering — nothing written to disk yet';
}

export const PAUSED_LINE = 'Paused — the current file finishes, then the batch waits.';

export interface ProgressRow {
  key: string;
  text: string;
  percent: number;
}

/** A row per job still working; one "Starting render…" row until the first report. */
export function progressRows(state: RenderBatchState): ProgressRow[] {
  if (!state.running) return [];
  const reports = Object.values(state.progress);
  if (reports.length === 0) return [{ key: '', text: 'Starting render…', percent: 0 }];
  return reports
    .filter((report) => report.completedFiles < report.totalFiles)
    .map((report) => {
      const names = jobNames(report.designId, state.designNames);
      const percent = Math.round(report.percent);
      const files = `${report.completedFiles}/${report.totalFiles} files`;
      return {
        key: report.designId,
        text: `${names.design} → ${names.set} · ${files} · ${report.stage} ${percent}%`,
        percent,
      };
    });
}

// The store: actions call the shell and apply the transitions above.

interface RenderBatchActions {
  /** Starts a staged batch; resolves with the planned image count (decimal text) or throws the refusal. */
  start(selection: BatchSelection, preset: ExportFormatPreset | null): Promise<string>;
  pause(): Promise<void>;
  resume(): Promise<void>;
  cancel(): Promise<void>;
  dropItem(itemId: string): Promise<void>;
  /** Deletes a written item's file; `outputRoot` defaults to the window's. */
  deleteItem(itemId: string, outputRoot?: string): Promise<void>;
  clear(): Promise<void>;
  /** Shows a one-line alert (null hides it). */
  showAlert(message: string | null): void;
}

export const useRenderBatch = create<RenderBatchState & RenderBatchActions>()((set, get) => {
  const window = () => currentWindowLabel();
  const apply = (transition: (state: RenderBatchState) => RenderBatchState) => set((state) => transition(state));
  const control = async (command: 'pause_render_batch' | 'resume_render_batch', paused: boolean) => {
    try {
      if (await invoke(command, { window: window() })) apply((state) => pausedChanged(state, paused));
    } catch (error) {
      apply((state) => alertShown(state, errorText(error)));
    }
  };
  return {
    ...initialRenderBatchState,
    async start(selection, preset) {
      const before: RenderBatchState = { ...get() };
      apply((state) => batchStarting(state, selection));
      try {
        const started = await invoke('start_render_batch', { window: window(), selection, preset });
        return started.plannedImages;
      } catch (error) {
        // Refused: no batch started, so the previous list (and its previews) stand.
        set(before);
        throw error;
      }
    },
    pause: () => control('pause_render_batch', true),
    resume: () => control('resume_render_batch', false),
    async cancel() {
      apply(cancelRequested);
      try {
        const running = await invoke('cancel_render_batch', { window: window() });
        if (!running) set({ cancelling: false });
      } catch (error) {
        set({ cancelling: false });
        apply((state) => alertShown(state, errorText(error)));
      }
    },
    async dropItem(itemId) {
      apply((state) => itemDropped(state, itemId));
      try {
        await invoke('drop_render_item', { window: window(), itemId });
      } catch (error) {
        apply((state) => alertShown(state, errorText(error)));
      }
    },
    async deleteItem(itemId, outputRoot = useSettings.getState().settings.outputRoot) {
      const item = get().items.find((candidate) => candidate.id === itemId);
      if (!item || item.status !== 'written' || item.outputPath === null) return;
      apply((state) => fileDeleted(state, itemId));
      try {
        await invoke('delete_rendered_file', { outputRoot, path: item.outputPath });
      } catch (error) {
        apply((state) => fileDeleteFailed(state, itemId, errorText(error)));
      }
    },
    showAlert: (message) => apply((state) => alertShown(state, message)),
    async clear() {
      apply(listCleared);
      try {
        await invoke('release_render_previews', { window: window() });
      } catch (error) {
        apply((state) => alertShown(state, errorText(error)));
      }
    },
  };
});

function asObject(payload: JsonValue): Record<string, JsonValue> {
  return payload !== null && typeof payload === 'object' && !Array.isArray(payload) ? payload : {};
}

function text(value: JsonValue | undefined): string {
  return typeof value === 'string' ? value : '';
}

let connections = 0;
let disconnect: (() => void) | null = null;

/**
 * Follows this window's staged batch; returns the unsubscribe operation.
 * Callers share one subscription, so mounting twice never applies an event twice.
 */
export function connectRenderBatchEvents(): () => void {
  connections += 1;
  if (connections === 1) disconnect = subscribeRenderBatchEvents();
  let connected = true;
  return () => {
    if (!connected) return;
    connected = false;
    connections -= 1;
    if (connections === 0) {
      disconnect?.();
      disconnect = null;
    }
  };
}

function subscribeRenderBatchEvents(): () => void {
  const apply = (transition: (state: RenderBatchState) => RenderBatchState) =>
    useRenderBatch.setState((state) => transition(state));
  const handlers: [ShellEventName, (payload: Record<string, JsonValue>) => void][] = [
    [
      'render-batch-items',
      (payload) => {
        const items = Array.isArray(payload.items) ? payload.items.map(asObject) : [];
        apply((state) => itemsAnnounced(state, items.map((item) => ({ id: text(item.id), name: text(item.name) }))));
      },
    ],
    [
      'render-batch-stage',
      (payload) => {
        const stage = text(payload.stage);
        if (stage === 'preview' || stage === 'write') apply((state) => stageChanged(state, stage));
      },
    ],
    [
      'render-batch-progress',
      (payload) => apply((state) => progressReported(state, payload as unknown as RenderProgress)),
    ],
    [
      'render-batch-preview',
      (payload) => apply((state) => previewShown(state, payload as unknown as RenderBatchPreview)),
    ],
    ['render-batch-write-start', (payload) => apply((state) => writeStarted(state, text(payload.itemId)))],
    [
      'render-batch-written',
      (payload) =>
        apply((state) =>
          itemWritten(state, text(payload.itemId), asObject(payload.record ?? null) as unknown as RenderedFileRecord),
        ),
    ],
    [
      'render-batch-item-failed',
      (payload) => apply((state) => itemFailed(state, text(payload.itemId), text(payload.message))),
    ],
    [
      'render-batch-finished',
      (payload) => apply((state) => batchFinished(state, payload as unknown as RenderBatchFinished)),
    ],
  ];
  const unsubscribes = handlers.map(([event, handle]) => onShellEvent(event, (payload) => handle(asObject(payload))));
  return () => unsubscribes.forEach((unsubscribe) => unsubscribe());
}
