import { useEffect, useState } from 'react';
import { create } from 'zustand';
import type { BatchSelection, ExportFormatPreset } from '../../adapter/records';
import { connectRenderBatchEvents, gridItems, useRenderBatch } from '../../stores/renderBatch';
import { useSettings } from '../../stores/settingsStore';
import { ResultsButton, ResultsDialog } from './results/ResultsDialog';

/** Whether the results dialog is open; the Render button opens it. */
const useResultsOpen = create<{ open: boolean }>()(() => ({ open: false }));

/** Whether this window's batch is running; the Generate view's editing controls wait for it. */
export const useRenderRunning = () => useRenderBatch((state) => state.running);

export const isRenderRunning = () => useRenderBatch.getState().running;

/** Starts a staged batch and shows its results; a refusal throws its alert text. */
export async function startRender(selection: BatchSelection, preset: ExportFormatPreset | null): Promise<void> {
  await useRenderBatch.getState().start(selection, preset);
  useResultsOpen.setState({ open: true });
}

/** Follows this window's batch events while the Generate view is mounted. */
export function useRenderBatchEvents(): void {
  useEffect(() => connectRenderBatchEvents(), []);
}

/** The Results button (when there is anything to show) and the results dialog. */
export function ResultsEntry() {
  const open = useResultsOpen((state) => state.open);
  const outputRoot = useSettings((state) => state.settings.outputRoot);
  const hasItems = useRenderBatch((state) => state.running || gridItems(state).length > 0);
  const [attention, setAttention] = useState(false);
  return (
    <>
      {hasItems && (
        <ResultsButton
          attention={attention}
          onClick={() => {
            setAttention(false);
            useResultsOpen.setState({ open: true });
          }}
        />
      )}
      <ResultsDialog
        open={open}
        outputRoot={outputRoot}
        onClose={() => {
          useResultsOpen.setState({ open: false });
          setAttention(false);
          setTimeout(() => setAttention(true), 0);
        }}
      />
    </>
  );
}
