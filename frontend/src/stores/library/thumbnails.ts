import { create } from 'zustand';
import { errorText, invoke } from '../../adapter/commands';
import { debugLog } from '../../adapter/debugLog';
import { previewUrlForPath } from '../../adapter/previewUrl';
import { askThumbnails, emptyThumbnailQueue, takeThumbnail } from './thumbnailQueue';

export type ThumbnailState = { state: 'loading' } | { state: 'ready'; url: string } | { state: 'error'; message: string };

interface ThumbnailStore {
  thumbnails: Record<string, ThumbnailState>;
}

export const useThumbnails = create<ThumbnailStore>()(() => ({ thumbnails: {} }));

// Thumbnails are made one at a time per window, in the queue's order.
let queue = emptyThumbnailQueue;
let working = false;
// Store updates are gathered and written together, at most once a frame: a
// wall of thousands of mockups must not copy the whole map once per path.
let pending: Record<string, ThumbnailState> = {};
let flushTimer: ReturnType<typeof setTimeout> | null = null;
let generation = 0;

function put(updates: Record<string, ThumbnailState>): void {
  pending = { ...pending, ...updates };
  flushTimer ??= setTimeout(() => {
    flushTimer = null;
    const written = pending;
    pending = {};
    useThumbnails.setState((store) => ({ thumbnails: { ...store.thumbnails, ...written } }));
  }, 16);
}

async function work(): Promise<void> {
  if (working) return;
  working = true;
  const started = generation;
  try {
    for (;;) {
      const taken = takeThumbnail(queue);
      if (taken.path === null || started !== generation) return;
      queue = taken.queue;
      const psdPath = taken.path;
      try {
        const { path } = await invoke('template_thumbnail', { psdPath });
        if (started === generation) put({ [psdPath]: { state: 'ready', url: previewUrlForPath(path) } });
      } catch (error) {
        if (started === generation) put({ [psdPath]: { state: 'error', message: errorText(error) } });
        debugLog('library.thumbnail.failed', { psdPath, error: errorText(error) });
      }
    }
  } finally {
    working = false;
    // A reset while a thumbnail was being made leaves the new queue waiting.
    if (started !== generation && takeThumbnail(queue).path !== null) void work();
  }
}

function ask(paths: readonly string[], urgent: boolean): void {
  const result = askThumbnails(queue, paths, urgent);
  queue = result.queue;
  if (result.added.length > 0) put(Object.fromEntries(result.added.map((path) => [path, { state: 'loading' }])));
  void work();
}

/** Asks once per path (until the store is reset) for a template thumbnail, ahead of the background requests. */
export function requestThumbnail(psdPath: string): void {
  ask([psdPath], true);
}

/** Asks for thumbnails of paths not on screen yet, after every on-screen request. */
export function requestThumbnailsLater(psdPaths: readonly string[]): void {
  ask(psdPaths, false);
}

/** Forgets every thumbnail (after the library root was changed by hand). */
export function resetThumbnails(): void {
  generation += 1;
  queue = emptyThumbnailQueue;
  pending = {};
  if (flushTimer !== null) clearTimeout(flushTimer);
  flushTimer = null;
  useThumbnails.setState({ thumbnails: {} });
}
