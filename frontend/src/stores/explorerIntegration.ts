import { create } from 'zustand';
import { errorText, invoke } from '../adapter/commands';
import { debugLog } from '../adapter/debugLog';
import type { ExplorerIntegrationStatus } from '../adapter/records';
import type { DesktopPlatform } from '../app/platform';
import { PRODUCT_NAME } from '../app/appInfo';

/** What is known of the installed right-click actions. */
export type IntegrationState =
  | { kind: 'checking' }
  | { kind: 'known'; status: ExplorerIntegrationStatus }
  | { kind: 'unavailable'; message: string };

export interface IntegrationPill {
  label: 'Checking…' | 'Installed' | 'Needs repair' | 'Not installed' | 'Unavailable';
  detail: string;
}

/** The status pill of the settings row: `enabled` is the stored switch. */
export function integrationPill(state: IntegrationState, enabled: boolean): IntegrationPill {
  if (state.kind === 'checking') return { label: 'Checking…', detail: 'Reading the current state' };
  if (state.kind === 'unavailable') return { label: 'Unavailable', detail: state.message };
  if (state.status.installed) return { label: 'Installed', detail: state.status.registryRoots.join('\n') };
  if (enabled) {
    return {
      label: 'Needs repair',
      detail:
        'Turned on, but the entries are missing or stale. They are rewritten on the next launch; toggle the switch to repair now.',
    };
  }
  return { label: 'Not installed', detail: 'Turn the switch on to add the entries.' };
}

/** The row's title: the file manager's name first. */
export function integrationRowLabel(platform: DesktopPlatform): string {
  if (platform === 'mac') return 'Finder right-click actions';
  if (platform === 'windows') return 'Explorer right-click actions';
  return 'File manager right-click actions';
}

const ACTION_NAMES = `"Open in ${PRODUCT_NAME}", "${PRODUCT_NAME} - Render with <collection>" (one per collection) and "${PRODUCT_NAME} - Add to library - Mockup images / Mockup PSDs / Design images"`;

/** What the switch adds, for the row's tooltip. */
export function integrationTooltip(platform: DesktopPlatform): string {
  if (platform === 'mac') {
    return `Adds Quick Actions to the Finder right-click menu: ${ACTION_NAMES}. Quick Actions can be shown or hidden in System Settings › Extensions.`;
  }
  if (platform === 'windows') return `Adds entries to the Explorer right-click menu: ${ACTION_NAMES}.`;
  return `Adds actions to the file manager's right-click menu: ${ACTION_NAMES}. In Files they are under Scripts, in Dolphin under ${PRODUCT_NAME}; launchers offer them on the ${PRODUCT_NAME} entry.`;
}

interface IntegrationStore {
  state: IntegrationState;
  /** The position the switch is being moved to while that is carried out; the switch waits meanwhile. */
  switching: boolean | null;
  /** The last switch failure, shown on the row. */
  error: string;
}

export const useExplorerIntegration = create<IntegrationStore>()(() => ({
  state: { kind: 'checking' },
  switching: null,
  error: '',
}));

// Status reads, installs and removals happen one after another.
let chain: Promise<unknown> = Promise.resolve();
function serially<T>(work: () => Promise<T>): Promise<T> {
  const next = chain.then(work, work);
  chain = next.catch(() => undefined);
  return next;
}

/** Reads the status again; a failure makes the row "Unavailable" with the message. */
export function refreshIntegrationStatus(): Promise<void> {
  return serially(async () => {
    try {
      const status = await invoke('get_explorer_integration_status', {});
      useExplorerIntegration.setState({ state: { kind: 'known', status } });
    } catch (error) {
      useExplorerIntegration.setState({ state: { kind: 'unavailable', message: errorText(error) } });
    }
  });
}

/**
 * Turns the actions on (install) or off (uninstall). On success the status is
 * replaced and `recordEnabled` stores the switch; on failure the message stays
 * on the row and nothing is stored.
 */
export function switchIntegration(on: boolean, recordEnabled: (on: boolean) => void): Promise<void> {
  useExplorerIntegration.setState({ switching: on, error: '' });
  return serially(async () => {
    try {
      const status = await invoke(on ? 'install_explorer_integration' : 'uninstall_explorer_integration', {});
      useExplorerIntegration.setState({ state: { kind: 'known', status }, switching: null });
      recordEnabled(on);
    } catch (error) {
      useExplorerIntegration.setState({ switching: null, error: errorText(error) });
    }
  });
}

/** With the switch on, rewrites the actions when the installed set is not current; failures are only logged. */
export function repairIntegration(enabled: boolean): Promise<void> {
  if (!enabled) return refreshIntegrationStatus();
  return serially(async () => {
    try {
      let status = await invoke('get_explorer_integration_status', {});
      if (!status.installed) {
        status = await invoke('install_explorer_integration', {});
        debugLog('automation.integration.repaired', { installed: status.installed });
      }
      useExplorerIntegration.setState({ state: { kind: 'known', status } });
    } catch (error) {
      debugLog('automation.integration.failed', { error: errorText(error) });
    }
  });
}
