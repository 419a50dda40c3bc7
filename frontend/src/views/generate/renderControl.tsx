import { create } from 'zustand';
import { invoke } from '../../adapter/commands';
import { onShellEvent } from '../../adapter/events';
import type { BatchSelection, ExportFormatPreset } from '../../adapter/records';
import { currentWindowLabel } from '../../adapter/windowLabel';

/** Whether this window's batch is running; the Generate view's editing controls wait for it. */
export const useRenderFlag = create<{ running: boolean }>()(() => ({ running: false }));

export const useRenderRunning = () => useRenderFlag((state) => state.running);

/** Starts a staged batch; a refusal throws its alert text. */
export async function startRender(selection: BatchSelection, preset: ExportFormatPreset | null): Promise<void> {
  await invoke('start_render_batch', { window: currentWindowLabel(), selection, preset });
  useRenderFlag.setState({ running: true });
  const stop = onShellEvent('render-batch-finished', () => {
    useRenderFlag.setState({ running: false });
    stop();
  });
}

export function ResultsEntry() {
  return null;
}
