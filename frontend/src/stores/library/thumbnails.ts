import { create } from 'zustand';
import { errorText, invoke } from '../../adapter/commands';
import { debugLog } from '../../adapter/debugLog';
import { previewUrlForPath } from '../../adapter/previewUrl';

export type ThumbnailState = { state: 'loading' } | { state: 'ready'; url: string } | { state: 'error'; message: string };

interface ThumbnailStore {
  thumbnails: Record<string, ThumbnailState>;
}

export const useThumbnails = create<ThumbnailStore>()(() => ({ thumbnails: {} }));

// Thumbnails are made one at a time per window: each request waits for the one before.
let chain: Promise<void> = Promise.resolve();

/** Asks once per path (until the store is reset) for a template thumbnail from the shell's cache or the engine. */
export function requestThumbnail(psdPath: string): void {
  if (useThumbnails.getState().thumbnails[psdPath]) return;
  const put = (state: ThumbnailState) =>
    useThumbnails.setState((store) => ({ thumbnails: { ...store.thumbnails, [psdPath]: state } }));
  put({ state: 'loading' });
  chain = chain.then(async () => {
    try {
      const { path } = await invoke('template_thumbnail', { psdPath });
      put({ state: 'ready', url: previewUrlForPath(path) });
    } catch (error) {
      put({ state: 'error', message: errorText(error) });
      debugLog('library.thumbnail.failed', { psdPath, error: errorText(error) });
    }
  });
}

/** Forgets every thumbnail (after the library root was changed by hand). */
export function resetThumbnails(): void {
  useThumbnails.setState({ thumbnails: {} });
}
