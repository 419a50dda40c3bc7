import { invoke } from './commands';
import type { JsonValue } from './json';

type Sink = (event: string, payload: JsonValue) => void;

let sink: Sink | null = null;

/** Sends every debug event to the shell's debug log (written only when the shell's switch is on). */
export function installDebugLogHook(): void {
  sink = (event, payload) => {
    invoke('append_debug_log', { event, payload }).catch(() => {
      // Debug logging never throws into the caller.
    });
  };
}

/** Logs a dotted event ("app.start", "library.list.complete") with a JSON payload. */
export function debugLog(event: string, payload: JsonValue = null): void {
  sink?.(event, payload);
}
