import { create } from 'zustand';
import { errorText, invoke } from '../adapter/commands';
import { debugLog } from '../adapter/debugLog';

export interface AvailableUpdate {
  version: string;
  date: string;
  notes: string;
}

export interface UpdateState {
  update: AvailableUpdate | null;
  check: 'idle' | 'checking' | 'current' | 'failed';
  install: 'idle' | 'installing' | 'failed';
  /** The last failure, for the button's tooltip. */
  message: string;
}

export const INITIAL_UPDATE_STATE: UpdateState = { update: null, check: 'idle', install: 'idle', message: '' };

/** The update button's label. */
export function updateLabel(state: UpdateState): string {
  if (state.install === 'installing') return 'Installing update…';
  if (state.update) return `${state.install === 'failed' ? 'Retry update v' : 'Update to v'}${state.update.version}`;
  if (state.check === 'checking') return 'Checking…';
  if (state.check === 'current') return 'Up to date';
  if (state.check === 'failed') return 'Check failed';
  return 'Updates';
}

/** The button's tooltip: the last failure, else the offered version and its notes. */
export function updateTooltip(state: UpdateState): string {
  if (state.message) return state.message;
  if (!state.update) return 'Check for a newer version';
  return `Version ${state.update.version}${state.update.notes ? ` — ${state.update.notes}` : ''}`;
}

/** A check began; only a manual one shows it. */
export function checkStarted(state: UpdateState, manual: boolean): UpdateState {
  return manual ? { ...state, check: 'checking', message: '' } : state;
}

/** A check ended: a found update always shows; "Up to date" and failures only after a manual check. */
export function checkEnded(
  state: UpdateState,
  manual: boolean,
  outcome: { found: AvailableUpdate | null } | { failed: string },
): UpdateState {
  if ('found' in outcome && outcome.found) return { ...state, update: outcome.found, check: 'idle', message: '' };
  if (!manual) return state;
  if ('failed' in outcome) return { ...state, check: 'failed', message: outcome.failed };
  return { ...state, check: 'current', message: '' };
}

export const useUpdate = create<UpdateState>()(() => INITIAL_UPDATE_STATE);

const CHECK_EVERY_MS = 4 * 60 * 60 * 1000;
// One check at a time; a manual click during an automatic check takes it over.
let running: { manual: boolean } | null = null;

export async function checkForUpdate(manual: boolean): Promise<void> {
  useUpdate.setState((state) => checkStarted(state, manual));
  if (running) {
    running.manual ||= manual;
    return;
  }
  const check = { manual };
  running = check;
  let outcome: { found: AvailableUpdate | null } | { failed: string };
  try {
    outcome = { found: await invoke('check_for_update', { automatic: !check.manual }) };
  } catch (error) {
    outcome = { failed: errorText(error) };
    debugLog('updater.check.failed', { error: outcome.failed, manual: check.manual });
  }
  running = null;
  useUpdate.setState((state) => checkEnded(state, check.manual, outcome));
}

/** Downloads, verifies and installs the available update, then starts the application afresh. */
export async function installUpdate(): Promise<void> {
  if (!useUpdate.getState().update || useUpdate.getState().install === 'installing') return;
  useUpdate.setState({ install: 'installing', message: '' });
  try {
    await invoke('install_update', {});
    await invoke('restart_application', {});
  } catch (error) {
    useUpdate.setState({ install: 'failed', message: errorText(error) });
  }
}

/** Checks at start and every four hours; automatic checks stay silent unless they find an update. */
export function startUpdateChecks(): () => void {
  void checkForUpdate(false);
  const timer = setInterval(() => void checkForUpdate(false), CHECK_EVERY_MS);
  return () => clearInterval(timer);
}
