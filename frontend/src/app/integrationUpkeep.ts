import { subscribeToChanges } from '../adapter/changeChannels';
import { errorText, invoke } from '../adapter/commands';
import { debugLog } from '../adapter/debugLog';
import { onShellEvent } from '../adapter/events';
import { automationSettingsFromText } from '../stores/automationSettings';
import { repairIntegration } from '../stores/explorerIntegration';
import { useSettings } from '../stores/settingsStore';

// Bursts of collection edits (a drag of many mockups) end in one check.
const SETTLE_MS = 300;

/**
 * Keeps the right-click actions in step while they are switched on: when the
 * main window starts, after the collections change and after the library root
 * changes, the installed set is checked and rewritten when stale.
 */
export function connectIntegrationUpkeep(): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const check = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      invoke('read_automation_settings', {})
        .then((text) => {
          const enabled = automationSettingsFromText(text).explorer.enabled;
          if (enabled) return repairIntegration(true);
        })
        .catch((error: unknown) => debugLog('automation.integration.failed', { error: errorText(error) }));
    }, SETTLE_MS);
  };
  check();
  const stopChannel = subscribeToChanges('collections', check);
  const stopEvent = onShellEvent('collections-changed', check);
  const stopRoot = useSettings.subscribe((state, previous) => {
    if (state.settings.libraryRoot !== previous.settings.libraryRoot) check();
  });
  return () => {
    clearTimeout(timer);
    stopChannel();
    stopEvent();
    stopRoot();
  };
}
