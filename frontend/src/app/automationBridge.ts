import { notifyChange } from '../adapter/changeChannels';
import { errorText, invoke } from '../adapter/commands';
import { debugLog } from '../adapter/debugLog';
import { onShellEvent } from '../adapter/events';
import { importIntoLibrary } from '../stores/libraryImport';
import { useSettings } from '../stores/settingsStore';
import { useWindowStore } from '../stores/windowStore';

/** The library section a path opened with the application belongs to: PSDs are mockups, the rest designs. */
export function sectionForOpenedPath(path: string): 'mockups' | 'designs' {
  return path.trim().toLowerCase().endsWith('.psd') ? 'mockups' : 'designs';
}

// At most one drain runs at a time: each waits for the one before.
let drains: Promise<void> = Promise.resolve();

/** Adds the paths handed to the application (second launches, the file manager) to the library. */
export function drainPendingOpenPaths(): Promise<void> {
  drains = drains.then(async () => {
    const root = useSettings.getState().settings.libraryRoot;
    if (!useSettings.getState().loaded || root === '') return;
    try {
      const taken = await invoke('take_pending_open_paths', {});
      const paths = Array.isArray(taken) ? taken : [];
      if (paths.length === 0) return;
      let alert = '';
      const finished = await importIntoLibrary(root, paths, null, (text) => {
        alert = text;
      });
      debugLog('automation.openPaths.complete', { count: paths.length, alert });
      const first = finished?.added[0]?.item.sourcePath ?? paths[0];
      if (first !== undefined && (finished !== null || alert !== '')) {
        useWindowStore.getState().showLibrarySection(sectionForOpenedPath(first));
      }
    } catch (error) {
      debugLog('automation.openPaths.failed', { error: errorText(error) });
    }
  });
  return drains;
}

/** The main window's side of automation: opened paths, outside changes, and requests for the Settings view. */
export function connectAutomationBridge(): () => void {
  const stops = [
    onShellEvent('launch-open-paths', () => void drainPendingOpenPaths()),
    onShellEvent('automation-open-settings', () => useWindowStore.getState().showView('settings')),
    onShellEvent('automation-library-changed', () => notifyChange('library', 'external')),
    onShellEvent('automation-generated-changed', () => notifyChange('generated', 'external')),
  ];
  // Paths handed over before the window was ready are waiting already.
  const stopWatching = useSettings.subscribe((state, before) => {
    if (state.loaded && !before.loaded) void drainPendingOpenPaths();
  });
  if (useSettings.getState().loaded) void drainPendingOpenPaths();
  return () => {
    for (const stop of stops) stop();
    stopWatching();
  };
}
