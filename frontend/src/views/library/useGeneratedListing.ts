import { useCallback, useEffect, useRef, useState } from 'react';
import { subscribeToChanges } from '../../adapter/changeChannels';
import { errorText, invoke } from '../../adapter/commands';
import { onShellEvent } from '../../adapter/events';
import type { GeneratedListing } from '../../adapter/records';

export interface GeneratedListingState {
  listing: GeneratedListing | null;
  busy: boolean;
  error: string;
}

/**
 * The saved results under the output root and every remembered root,
 * listed again when a render saves files (here or in another window) and
 * when the window gets the focus back. A listing that answers after a newer
 * one started is dropped.
 */
export function useGeneratedListing(outputRoot: string): GeneratedListingState & { relist(): Promise<void> } {
  const [state, setState] = useState<GeneratedListingState>({ listing: null, busy: false, error: '' });
  const generation = useRef(0);

  const relist = useCallback(async () => {
    const mine = ++generation.current;
    setState((current) => ({ ...current, busy: true }));
    try {
      const listing = await invoke('list_generated_files', { outputRoot });
      if (mine === generation.current) setState({ listing, busy: false, error: '' });
    } catch (error) {
      if (mine === generation.current) setState((current) => ({ ...current, busy: false, error: errorText(error) }));
    }
  }, [outputRoot]);

  useEffect(() => {
    void relist();
    const again = () => void relist();
    const offShell = onShellEvent('generated-files-changed', again);
    const offChannel = subscribeToChanges('generated', again);
    window.addEventListener('focus', again);
    return () => {
      offShell();
      offChannel();
      window.removeEventListener('focus', again);
    };
  }, [relist]);

  return { ...state, relist };
}
