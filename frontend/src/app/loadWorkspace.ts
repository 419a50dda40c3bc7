import { errorText, invoke } from '../adapter/commands';
import { debugLog } from '../adapter/debugLog';
import { loadSettingsAndPresets, useSettings } from '../stores/settingsStore';
import { normaliseProcessorCount, useWindowStore } from '../stores/windowStore';

/**
 * Reads what the main window needs from the shell before it can work:
 * settings, presets and the processor count. Any failure leaves the
 * defaults in place and marks the bridge offline.
 */
export async function loadWorkspace(): Promise<void> {
  const store = useWindowStore.getState();
  debugLog('app.workspace.start');
  try {
    const [concurrency] = await Promise.all([invoke('detect_render_concurrency', {}), loadSettingsAndPresets()]);
    store.workspaceLoaded({ renderConcurrency: normaliseProcessorCount(concurrency) });
    debugLog('app.workspace.complete', { renderConcurrency: concurrency });
  } catch (error) {
    useSettings.setState({ loaded: true });
    store.workspaceFailed(errorText(error));
    debugLog('app.workspace.failed', { error: errorText(error) });
  }
}
