import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { errorText, invoke } from '../../adapter/commands';
import { pickPaths } from '../../adapter/pickers';
import { applyGenerate, setGenerateAlert, useGenerate } from '../../stores/generate/generateStore';
import { clearMockups, setMockupsSelected, toggleMockup } from '../../stores/generate/generateState';
import { fullScan, refreshLibrary, useLibrary, withLibraryWork } from '../../stores/library/libraryStore';
import { mockupRows, type MockupRow } from '../../stores/generate/mockupRows';
import { requestThumbnailsLater } from '../../stores/library/thumbnails';
import { updateSettings } from '../../stores/settingsStore';
import { ColumnZoom, wheelZoom } from './ColumnZoom';
import { useAddToLibrary } from './AddToLibraryDialog';
import { MockupTile, SelectedMockupRow, type MockupTileActions } from './MockupTile';
import { RenderFooter } from './RenderFooter';
import { useRenderRunning } from './renderControl';
import { useSelectAllKey } from './selectAllKey';
import { ViewModeSwitch } from './ViewModeSwitch';
import { SectionDelete } from '../shared/SectionDelete';
import { useRubberBand } from '../shared/useRubberBand';
import { useWindowedWall } from '../shared/useWindowedWall';
import { DragFollower } from './DragFollower';
import { useTileDrag } from './useTileDrag';
import { designFromPath, useSlotCount } from './DesignsColumn';
import { deleteItem } from '../shared/itemActions';
import type { ItemMutation } from '../shared/itemActions';
import { useWindowStore } from '../../stores/windowStore';

const matches = (row: MockupRow, search: string) => {
  const needle = search.trim().toLowerCase();
  return row.name.toLowerCase().includes(needle) || row.setName.toLowerCase().includes(needle);
};

export function MockupsColumn() {
  const state = useGenerate();
  const library = useLibrary();
  const running = useRenderRunning();
  const busy = running || library.phase !== 'idle';
  const addToLibrary = useAddToLibrary();
  const [importing, setImporting] = useState(false);

  const rows: MockupRow[] = useMemo(
    () => mockupRows(library.sets, library.scans, state.temporaryMockups),
    [library.sets, library.scans, state.temporaryMockups],
  );
  const { mockupsRoot, designsRoot, mockupImagesRoot } = library;
  const roots = useMemo(
    () => ({ mockupsRoot, designsRoot, mockupImagesRoot }),
    [mockupsRoot, designsRoot, mockupImagesRoot],
  );

  // Every usable mockup gets its thumbnail; the tiles on screen ask first.
  useEffect(() => {
    requestThumbnailsLater(rows.filter((row) => row.scan?.status === 'usable').map((row) => row.path));
  }, [rows]);

  const shown = rows.filter((row) => matches(row, state.mockupSearch));
  const usableShown = shown.filter((row) => row.scan?.status === 'usable').map((row) => row.path);
  const selected = new Set(state.selectedMockups);
  const usableCount = rows.filter((row) => row.scan?.status === 'usable').length;
  const selectedRows = rows.filter((row) => selected.has(row.path));
  const everyShownSelected = usableShown.length > 0 && usableShown.every((path) => selected.has(path));
  const listedCount = library.sets.reduce((sum, set) => sum + set.psdFiles.length, 0);

  const countText = busy && library.phase !== 'idle'
    ? `Scanning ${library.scanProgress?.scanned ?? 0}/${library.scanProgress?.total ?? listedCount}…`
    : `${selectedRows.length} of ${usableCount}`;

  const visible = useWindowStore((store) => store.view === 'render');
  useSelectAllKey(visible && state.lastColumn === 'mockups' && !busy, () =>
    applyGenerate((current) => setMockupsSelected(current, usableShown, true)),
  );

  const wall = useRef<HTMLDivElement>(null);
  const selectedList = useRef<HTMLDivElement>(null);
  const tileSize = Math.round(112 * state.mockupZoom);
  const wallWindow = useWindowedWall(wall, {
    count: shown.length,
    layout: state.mockupViewMode,
    minTile: tileSize,
    estimatedRowHeight: state.mockupViewMode === 'grid' ? tileSize + 44 : 60,
  });
  const selectedWindow = useWindowedWall(selectedList, {
    count: selectedRows.length,
    layout: 'list',
    minTile: 0,
    estimatedRowHeight: 56,
  });
  // Usable library mockups with their place on the wall: what the band selects.
  const bandableTiles = shown.flatMap((row, index) =>
    row.scan?.status === 'usable' && !row.temporary ? [{ path: row.path, index }] : [],
  );
  const bandable = bandableTiles.map((tile) => tile.path);
  useRubberBand({
    area: wall,
    disabled: busy,
    live: true,
    clearOnClick: true,
    itemBoxes: () => bandableTiles.map((tile) => ({ key: tile.path, box: wallWindow.clientBox(tile.index) })),
    selection: () => {
      const inBand = new Set(bandable);
      return new Set(useGenerate.getState().selectedMockups.filter((path) => inBand.has(path)));
    },
    apply: (next) =>
      applyGenerate((current) =>
        setMockupsSelected(
          setMockupsSelected(current, bandable.filter((path) => next.has(path)), true),
          bandable.filter((path) => !next.has(path)),
          false,
        ),
      ),
  });
  useRubberBand({
    area: selectedList,
    disabled: busy,
    live: false,
    clearOnClick: false,
    itemBoxes: () => selectedRows.map((row, index) => ({ key: row.path, box: selectedWindow.clientBox(index) })),
    selection: () => new Set(useGenerate.getState().selectedMockups),
    apply: (next) =>
      applyGenerate((current) =>
        setMockupsSelected(
          current,
          current.selectedMockups.filter((path) => !next.has(path)),
          false,
        ),
      ),
  });

  const tileDrag = useTileDrag(useSlotCount(), (path) => designFromPath(path, false));

  const onMutation = (mutation: ItemMutation) => {
    if (mutation.type !== 'duplicate') applyGenerate((current) => setMockupsSelected(current, [mutation.path], false));
    void refreshLibrary();
  };

  // The tiles get functions that never change and call the latest handlers, so a tile redraws only with its row.
  const latest = useRef({ tileDrag, onMutation });
  useLayoutEffect(() => {
    latest.current = { tileDrag, onMutation };
  });
  const actions = useMemo<MockupTileActions>(
    () => ({
      toggle: (path) => applyGenerate((current) => toggleMockup(current, path)),
      pointerDown: (path, event) => latest.current.tileDrag.onMockupPointerDown(path, event),
      mutation: (mutation) => latest.current.onMutation(mutation),
      error: setGenerateAlert,
    }),
    [],
  );

  const importFolder = async () => {
    setGenerateAlert('');
    try {
      const [folder] = await pickPaths('folder', 'Import mockups');
      if (!folder) return;
      setImporting(true);
      await withLibraryWork(() => invoke('import_template_set', { libraryRoot: library.mockupsRoot, sourcePath: folder }));
      await refreshLibrary();
    } catch (error) {
      setGenerateAlert(`Import failed: ${errorText(error)}`);
    } finally {
      setImporting(false);
    }
  };

  const addMockups = async () => {
    setGenerateAlert('');
    try {
      const paths = await pickPaths('mockupPsds');
      if (paths.length > 0) await addToLibrary(paths, null, 'Mockups');
    } catch (error) {
      setGenerateAlert(`Adding mockups failed: ${errorText(error)}`);
    }
  };

  const setViewMode = (mode: 'grid' | 'list') => {
    useGenerate.setState({ mockupViewMode: mode });
    updateSettings({ mockupViewMode: mode }).catch(() => undefined);
  };

  const tile = `${tileSize}px`;
  const progress = library.scanProgress;
  return (
    <section
      className="column mockups-column"
      aria-label="Mockup PSDs"
      style={{ '--tile': tile } as React.CSSProperties}
      onPointerDown={() => useGenerate.setState({ lastColumn: 'mockups' })}
      onFocus={() => useGenerate.setState({ lastColumn: 'mockups' })}
      onWheel={(event) => wheelZoom(event, state.mockupZoom, (mockupZoom) => useGenerate.setState({ mockupZoom }))}
    >
      <header className="column-head">
        <h2>Mockup PSDs</h2>
        {library.phase !== 'idle' && <span className="spinner" role="status" aria-label="Scanning mockups" />}
        <span className="column-count">{countText}</span>
        <button
          type="button"
          className="button small quiet"
          disabled={busy || usableShown.length === 0}
          onClick={() => applyGenerate((current) => setMockupsSelected(current, usableShown, !everyShownSelected))}
        >
          {everyShownSelected ? 'Deselect all' : 'Select all'}
        </button>
        <span className="column-head-spacer" />
        <input
          className="field search"
          type="search"
          placeholder="Search…"
          aria-label="Search mockups"
          value={state.mockupSearch}
          onChange={(event) => useGenerate.setState({ mockupSearch: event.target.value })}
        />
        <ViewModeSwitch value={state.mockupViewMode} onChange={setViewMode} />
        <button type="button" className="button small" disabled={busy} onClick={() => void addMockups()}>
          Add mockups
        </button>
        <button
          type="button"
          className="button small quiet"
          disabled={busy}
          onClick={() => {
            setGenerateAlert('');
            void fullScan();
          }}
        >
          Rescan
        </button>
        <SectionDelete
          noun="mockup"
          all={rows.filter((row) => !row.temporary)}
          selected={selectedRows.filter((row) => !row.temporary)}
          hidden={rows.filter((row) => !row.temporary).length - shown.filter((row) => !row.temporary).length}
          disabled={busy}
          remove={async (target) => {
            await deleteItem({ kind: 'mockup', path: target.path, name: target.name }, library);
            applyGenerate((current) => setMockupsSelected(current, [target.path], false));
          }}
          onDone={(failure) => {
            setGenerateAlert(failure);
            void refreshLibrary();
          }}
        />
      </header>

      <div className="column-body">
        {library.error !== '' && <div className="alert">{library.error}</div>}
        {library.phase === 'idle' && library.sets.length === 0 && state.temporaryMockups.length === 0 ? (
          <div className="empty-card">
            <h3>Your library is empty</h3>
            <p>Import a folder of PSD mockups — it becomes a set you can render against.</p>
            <button type="button" className="button primary" disabled={importing} onClick={() => void importFolder()}>
              {importing && <span className="spinner" aria-hidden="true" />}Import mockups
            </button>
          </div>
        ) : (
          <>
            {library.phase !== 'idle' && (
              <div className="scan-progress" role="status">
                {library.phase === 'listing' ? (
                  <span>Reading your mockup folder…</span>
                ) : (
                  <>
                    <span>Checking your mockups…</span>
                    <span className="note">
                      {progress?.scanned ?? 0} of {progress?.total ?? 0}
                    </span>
                    <div className="progress-bar">
                      <span style={{ width: `${progress && progress.total > 0 ? (progress.scanned / progress.total) * 100 : 0}%` }} />
                    </div>
                  </>
                )}
              </div>
            )}
            <div
              ref={wall}
              className={`wall ${state.mockupViewMode}`}
              data-drop-zone="library-mockups"
              aria-label="Mockup library"
              style={{ paddingTop: wallWindow.slice.padTop, paddingBottom: wallWindow.slice.padBottom }}
            >
              {listedCount === 0 && library.sets.length > 0 && <div className="empty-tile">Add mockups or drop PSDs</div>}
              {shown.length === 0 && listedCount > 0 && (
                <p className="note">
                  {state.mockupSearch.trim() !== ''
                    ? `No mockups match “${state.mockupSearch}”.`
                    : 'No mockups found in this library.'}
                </p>
              )}
              {shown.slice(wallWindow.slice.start, wallWindow.slice.end).map((row) => (
                <MockupTile
                  key={row.path}
                  {...row}
                  selected={selected.has(row.path)}
                  busy={busy}
                  viewMode={state.mockupViewMode}
                  roots={roots}
                  actions={actions}
                />
              ))}
            </div>
          </>
        )}

        <div className="strip" data-drop-zone="selected-mockups" aria-label="Selected mockup PSDs">
          <div className="strip-head">
            <h3>Selected mockup PSDs · {selectedRows.length}</h3>
            <button
              type="button"
              className="button small quiet"
              disabled={busy || selectedRows.length === 0}
              onClick={() => applyGenerate(clearMockups)}
            >
              Delete all
            </button>
          </div>
          <div
            ref={selectedList}
            className="selected-rows"
            style={{ paddingTop: selectedWindow.slice.padTop, paddingBottom: selectedWindow.slice.padBottom }}
          >
            {selectedRows.slice(selectedWindow.slice.start, selectedWindow.slice.end).map((row) => (
              <SelectedMockupRow key={row.path} {...row} busy={busy} actions={actions} />
            ))}
          </div>
        </div>
      </div>

      <DragFollower label={tileDrag.label} />
      <footer className="column-foot">
        <ColumnZoom label="Mockups" value={state.mockupZoom} onChange={(mockupZoom) => useGenerate.setState({ mockupZoom })} />
        <RenderFooter />
      </footer>
    </section>
  );
}
