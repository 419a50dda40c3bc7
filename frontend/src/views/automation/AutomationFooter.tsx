import { errorText, invoke } from '../../adapter/commands';
import { debugLog } from '../../adapter/debugLog';
import {
  autoCloseChanged,
  cancelPressed,
  footerAction,
  settingsTextWithAutoClose,
  useAutomationJobs,
  userCancelled,
} from '../../stores/automationJobs';

function logged(event: string, call: Promise<unknown>): void {
  call.catch((error: unknown) => debugLog(event, { error: errorText(error) }));
}

// The switch takes effect at once; the stored settings are read again so only
// `autoClose` changes, and a failed write is only logged.
async function storeAutoClose(autoClose: boolean): Promise<void> {
  const text = await invoke('read_automation_settings', {});
  await invoke('write_automation_settings', { json: settingsTextWithAutoClose(text, autoClose, new Date()) });
}

/** "Settings", the auto-close switch, and "Close" or "Cancel". */
export function AutomationFooter() {
  const state = useAutomationJobs();
  const action = footerAction(state.list);

  const toggleAutoClose = () => {
    const next = !state.autoClose;
    useAutomationJobs.setState((current) => autoCloseChanged(current, next));
    logged('automation.settings.write-failed', storeAutoClose(next));
  };

  const cancel = () => {
    useAutomationJobs.setState(cancelPressed);
    logged('automation.cancel.failed', invoke('cancel_automation_jobs', {}));
  };

  return (
    <footer className="automation-footer">
      <button
        type="button"
        className="button quiet"
        onClick={() => logged('automation.open-settings.failed', invoke('open_main_window_from_popup', {}))}
      >
        Settings
      </button>
      <button
        type="button"
        role="switch"
        aria-checked={state.autoClose}
        className="automation-switch"
        onClick={toggleAutoClose}
      >
        <span className="automation-switch-track" aria-hidden="true">
          <span className="automation-switch-thumb" />
        </span>
        Auto-close on finish
      </button>
      <span className="automation-footer-spacer" />
      {action === 'Close' ? (
        <button
          type="button"
          className="button primary"
          onClick={() => logged('automation.close.failed', invoke('close_automation_window', {}))}
        >
          Close
        </button>
      ) : (
        <button type="button" className="button danger" disabled={userCancelled(state)} onClick={cancel}>
          Cancel
        </button>
      )}
    </footer>
  );
}
