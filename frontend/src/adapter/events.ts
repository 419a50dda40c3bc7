import type { JsonValue } from './json';
import { currentWindowLabel } from './windowLabel';

/** Events the shell sends, and the ones the windows send each other through it. */
export type ShellEventName =
  | 'automation-jobs-updated'
  | 'automation-jobs-changed'
  | 'launch-open-paths'
  | 'automation-open-settings'
  | 'automation-library-changed'
  | 'automation-generated-changed'
  | 'collections-changed'
  | 'file-drop'
  | 'generated-files-changed'
  | 'render-batch-items'
  | 'render-batch-stage'
  | 'render-batch-progress'
  | 'render-batch-preview'
  | 'render-batch-write-start'
  | 'render-batch-written'
  | 'render-batch-item-failed'
  | 'render-batch-finished';

type Listener = (payload: JsonValue) => void;

const listeners = new Map<ShellEventName, Set<Listener>>();
let source: EventSource | null = null;

function connect(): void {
  if (source) return;
  source = new EventSource(`/events?window=${encodeURIComponent(currentWindowLabel())}`);
  source.onmessage = (message: MessageEvent<string>) => {
    const { event, payload } = JSON.parse(message.data) as { event: ShellEventName; payload: JsonValue };
    listeners.get(event)?.forEach((listener) => listener(payload));
  };
}

/** Listens to one event for this window; returns the unsubscribe operation. */
export function onShellEvent(event: ShellEventName, listener: Listener): () => void {
  connect();
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  set.add(listener);
  return () => {
    listeners.get(event)?.delete(listener);
  };
}

/** Sends an event to every window through the shell. */
export async function emitToAllWindows(event: ShellEventName, payload: JsonValue = null): Promise<void> {
  const response = await fetch('/events/emit', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ event, payload }),
    credentials: 'same-origin',
  });
  if (!response.ok) throw new Error(await response.text());
}
