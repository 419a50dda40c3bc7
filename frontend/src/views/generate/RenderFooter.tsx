import { useMemo, useRef, useState } from 'react';
import { errorText } from '../../adapter/commands';
import { estimateText } from '../../stores/generate/estimate';
import { presetForRender, useExportChoice } from '../../stores/generate/exportChoice';
import { batchSelection } from '../../stores/generate/generateState';
import { setGenerateAlert, useGenerate } from '../../stores/generate/generateStore';
import { useLibrary } from '../../stores/library/libraryStore';
import { useSettings } from '../../stores/settingsStore';
import { useSlotCount } from './DesignsColumn';
import { ExportSettingsPopover } from './ExportSettingsPopover';
import { ResultsEntry, startRender, useRenderRunning } from './renderControl';

/** Results, Export settings and the Render button with its estimate. */
export function RenderFooter() {
  const generate = useGenerate();
  const sets = useLibrary((state) => state.sets);
  const scans = useLibrary((state) => state.scans);
  const phase = useLibrary((state) => state.phase);
  const presets = useSettings((state) => state.presets);
  const choice = useExportChoice();
  const running = useRenderRunning();
  const count = useSlotCount();
  const [exportOpen, setExportOpen] = useState(false);
  const exportButton = useRef<HTMLButtonElement>(null);

  const preset = presetForRender(presets, choice);
  const selection = useMemo(
    () => batchSelection(generate, sets, scans, count, preset?.id ?? ''),
    [generate, sets, scans, count, preset],
  );
  const estimate = estimateText(
    selection.slots.map((slot) => slot.length),
    selection.mockups,
    preset,
  );

  const render = async () => {
    setGenerateAlert('');
    try {
      const edited = choice.edited && choice.edited.id === preset?.id ? choice.edited : null;
      await startRender(selection, edited);
    } catch (error) {
      setGenerateAlert(errorText(error));
    }
  };

  return (
    <div className="render-footer">
      <ResultsEntry />
      <button
        ref={exportButton}
        type="button"
        className="button"
        aria-expanded={exportOpen}
        onClick={() => setExportOpen(!exportOpen)}
      >
        Export settings
      </button>
      {exportOpen && <ExportSettingsPopover anchor={exportButton} onClose={() => setExportOpen(false)} />}
      <button
        type="button"
        className="button primary render-button"
        disabled={running || phase !== 'idle'}
        title={estimate}
        data-tooltip-delay="0"
        onClick={() => void render()}
      >
        {running ? 'Rendering…' : 'Render'}
      </button>
    </div>
  );
}
