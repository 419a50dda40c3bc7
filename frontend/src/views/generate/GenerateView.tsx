import { useEffect, useMemo } from 'react';
import { errorText } from '../../adapter/commands';
import { pickPaths } from '../../adapter/pickers';
import { connectLibraryView, setLibraryRoot, useLibrary } from '../../stores/library/libraryStore';
import { applyGenerate, setGenerateAlert, useGenerate } from '../../stores/generate/generateStore';
import { afterListing, clampSplit, dropUnusedTemporaryDesigns } from '../../stores/generate/generateState';
import { updateSettings, useSettings } from '../../stores/settingsStore';
import { DesignsColumn } from './DesignsColumn';
import { MockupsColumn } from './MockupsColumn';
import { useRenderBatchEvents, useRenderRunning } from './renderControl';
import { useDrops } from './useDrops';
import { useWindowStore } from '../../stores/windowStore';
import './generate.css';

function StarterCard() {
  const alert = useGenerate((state) => state.alert);
  const choose = async () => {
    setGenerateAlert('');
    try {
      const [folder] = await pickPaths('folder', 'Choose library folder');
      if (folder) await updateSettings({ libraryRoot: folder });
    } catch (error) {
      setGenerateAlert(`Could not choose the library folder: ${errorText(error)}`);
    }
  };
  return (
    <div className="starter">
      <div className="starter-card">
        <h1>Set up your mockup library</h1>
        <p>
          Quillmere renders your designs into every PSD mockup you select. Start by choosing the folder that holds your
          mockup PSDs — each subfolder becomes a set.
        </p>
        <button type="button" className="button primary" onClick={() => void choose()}>
          Choose library folder
        </button>
        <p className="note">You can change this later in Settings.</p>
        {alert !== '' && <div className="alert">{alert}</div>}
      </div>
    </div>
  );
}

function Splitter() {
  const split = useGenerate((state) => state.split);
  const setSplit = (value: number) => useGenerate.setState({ split: clampSplit(value) });
  const onPointerDown = (event: React.PointerEvent<HTMLDivElement>) => {
    const host = event.currentTarget.parentElement;
    if (!host) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    const rect = host.getBoundingClientRect();
    const move = (moveEvent: PointerEvent) => setSplit(((moveEvent.clientX - rect.left) / rect.width) * 100);
    const up = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
  };
  const onKeyDown = (event: React.KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'ArrowLeft') setSplit(split - 2);
    else if (event.key === 'ArrowRight') setSplit(split + 2);
    else if (event.key === 'Home') setSplit(50);
    else return;
    event.preventDefault();
  };
  return (
    <div
      className="splitter"
      role="separator"
      aria-orientation="vertical"
      aria-label="Resize columns"
      aria-valuenow={split}
      aria-valuemin={20}
      aria-valuemax={80}
      tabIndex={0}
      onPointerDown={onPointerDown}
      onKeyDown={onKeyDown}
      onDoubleClick={() => setSplit(50)}
    />
  );
}

/** Designs on the left, mockups on the right, and the Render button. */
export function GenerateView() {
  const libraryRoot = useSettings((state) => state.settings.libraryRoot);
  const settingsLoaded = useSettings((state) => state.loaded);
  const split = useGenerate((state) => state.split);
  const alert = useGenerate((state) => state.alert);
  const sets = useLibrary((state) => state.sets);
  const scans = useLibrary((state) => state.scans);
  const phase = useLibrary((state) => state.phase);
  const listingRun = useLibrary((state) => state.listingRun);
  const running = useRenderRunning();
  const visible = useWindowStore((state) => state.view === 'render');
  const dragZone = useDrops(visible && libraryRoot !== '');

  useRenderBatchEvents();
  useEffect(() => connectLibraryView(), []);
  useEffect(() => {
    if (settingsLoaded) setLibraryRoot(libraryRoot);
  }, [libraryRoot, settingsLoaded]);
  useEffect(() => {
    applyGenerate((state) => afterListing(state, sets, scans, listingRun, phase === 'idle'));
  }, [sets, scans, listingRun, phase]);
  useEffect(() => {
    if (!running) applyGenerate(dropUnusedTemporaryDesigns);
  });
  useEffect(() => {
    const { designViewMode, mockupViewMode } = useSettings.getState().settings;
    useGenerate.setState({
      designViewMode: designViewMode === 'list' ? 'list' : 'grid',
      mockupViewMode: mockupViewMode === 'list' ? 'list' : 'grid',
    });
  }, [settingsLoaded]);

  const columns = useMemo(() => ({ gridTemplateColumns: `${split}% 6px 1fr` }), [split]);
  if (settingsLoaded && libraryRoot === '') return <StarterCard />;
  return (
    <div className="generate" data-drag-zone={dragZone ?? undefined}>
      <div className="generate-columns" style={columns}>
        <DesignsColumn />
        <Splitter />
        <MockupsColumn />
      </div>
      {dragZone === 'library-mockups' && <div className="drop-hint">Drop mockups to add them to your library</div>}
      {alert !== '' && (
        <div className="alert generate-alert" role="alert">
          {alert}
        </div>
      )}
    </div>
  );
}
