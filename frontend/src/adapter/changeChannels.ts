import { debugLog } from './debugLog';

export type ChangeChannel = 'library' | 'collections' | 'generated';

type Listener = (source: string) => void;

const channels: Record<ChangeChannel, Set<Listener>> = {
  library: new Set(),
  collections: new Set(),
  generated: new Set(),
};

/** Tells every listener of a channel that its data changed (after the command that changed it succeeded). */
export function notifyChange(channel: ChangeChannel, source: string): void {
  const listeners = channels[channel];
  debugLog('adapter.channel.notify', { channel, source, listeners: listeners.size });
  for (const listener of [...listeners]) listener(source);
}

/** Follows one channel; returns the unsubscribe operation. */
export function subscribeToChanges(channel: ChangeChannel, listener: Listener): () => void {
  channels[channel].add(listener);
  return () => {
    channels[channel].delete(listener);
  };
}
