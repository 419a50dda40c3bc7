import { useLayoutEffect, useMemo, useRef } from 'react';
import { errorText } from '../../adapter/commands';
import { debugLog } from '../../adapter/debugLog';
import { baseName } from '../../adapter/libraryPaths';
import { pickPaths } from '../../adapter/pickers';
import type { BatchDesign, PsdFileDto } from '../../adapter/records';
import { applyGenerate, setGenerateAlert, useGenerate } from '../../stores/generate/generateStore';
import {
  addDesigns,
  clickBatchDesign,
  renameDesign,
  designIdForPath,
  removeDesigns,
  removeFromCurrentSlot,
  slotCount,
} from '../../stores/generate/generateState';
import { listDesigns, useLibrary } from '../../stores/library/libraryStore';
import { updateSettings } from '../../stores/settingsStore';
import { ColumnZoom, wheelZoom } from './ColumnZoom';
import { BatchDesignChip } from './BatchDesignChip';
import { DesignTile, type DesignTileActions } from './DesignTile';
import { useRenderRunning } from './renderControl';
import { useSelectAllKey } from './selectAllKey';
import { ViewModeSwitch } from './ViewModeSwitch';
import { RefreshIcon } from '../shared/icons';
import { SectionDelete } from '../shared/SectionDelete';
import { useRubberBand } from '../shared/useRubberBand';
import { useWindowedWall } from '../shared/useWindowedWall';
import { DragFollower } from './DragFollower';
import { useTileDrag } from './useTileDrag';
import { deleteItem } from '../shared/itemActions';
import type { ItemMutation } from '../shared/itemActions';
import { useWindowStore } from '../../stores/windowStore';

interface LibraryDesign {
  file: PsdFileDto;
  setName: string;
}

const matches = (name: string, search: string) => name.toLowerCase().includes(search.trim().toLowerCase());

export const designFromPath = (path: string, temporary: boolean): BatchDesign => ({
  id: designIdForPath(path),
  path,
  name: baseName(path),
  temporary,
});

/** The number of placement tabs for the current mockup selection. */
export function useSlotCount(): number {
  const selected = useGenerate((state) => state.selectedMockups);
  const temporary = useGenerate((state) => state.temporaryMockups);
  const scans = useLibrary((state) => state.scans);
  return useMemo(() => {
    const scanOf = (path: string) => scans[path] ?? temporary.find((scan) => scan.path === path);
    return slotCount(selected, scanOf);
  }, [selected, temporary, scans]);
}

/** Whether at least one selected mockup is usable (the placement tabs only show then). */
function useHasSelectedUsable(): boolean {
  const selected = useGenerate((state) => state.selectedMockups);
  const temporary = useGenerate((state) => state.temporaryMockups);
  const scans = useLibrary((state) => state.scans);
  return selected.some(
    (path) => (scans[path] ?? temporary.find((scan) => scan.path === path))?.status === 'usable',
  );
}

export function DesignsColumn() {
  const state = useGenerate();
  const designSets = useLibrary((store) => store.designSets);
  const designBusy = useLibrary((store) => store.designBusy);
  const designsRoot = useLibrary((store) => store.designsRoot);
  const libraryPhase = useLibrary((store) => store.phase);
  const running = useRenderRunning();
  const busy = running || libraryPhase !== 'idle';
  const count = useSlotCount();
  const showTabs = useHasSelectedUsable();

  const library: LibraryDesign[] = useMemo(
    () => designSets.flatMap((set) => set.designFiles.map((file) => ({ file, setName: set.name }))),
    [designSets],
  );
  const libraryById = useMemo(
    () => new Map(library.map((item) => [designIdForPath(item.file.path), item] as const)),
    [library],
  );
  const libraryIds = useMemo(() => new Set(libraryById.keys()), [libraryById]);
  const shownLibrary = library.filter((item) => matches(item.file.name, state.designSearch));
  const currentSlot = state.slots[state.currentSlot] ?? [];
  const inSlot = new Set(currentSlot);
  const inBatch = new Set(state.designs.map((design) => design.id));
  const shownBatch = state.designs.filter((design) => inSlot.has(design.id) && matches(design.name, state.designSearch));
  const outsideLibrary = state.designs.filter((design) => !libraryIds.has(design.id)).length;
  const shownIds = [
    ...(state.showDesignLibrary ? shownLibrary.map((item) => designIdForPath(item.file.path)) : []),
    ...state.designs.filter((design) => matches(design.name, state.designSearch)).map((design) => design.id),
  ];
  const everyShownSelected = shownIds.length > 0 && shownIds.every((id) => inSlot.has(id));

  const selectAll = () => {
    if (everyShownSelected) {
      applyGenerate((current) => removeFromCurrentSlot(current, shownIds));
      return;
    }
    const fromLibrary = state.showDesignLibrary ? shownLibrary.map((item) => designFromPath(item.file.path, false)) : [];
    const fromBatch = state.designs.filter((design) => matches(design.name, state.designSearch));
    applyGenerate((current) => addDesigns(current, [...fromLibrary, ...fromBatch], count));
  };

  const visible = useWindowStore((store) => store.view === 'render');
  useSelectAllKey(visible && state.lastColumn === 'designs' && !busy, () => {
    if (!everyShownSelected) selectAll();
  });

  const mockupsRoot = useLibrary((store) => store.mockupsRoot);
  const mockupImagesRoot = useLibrary((store) => store.mockupImagesRoot);
  const roots = useMemo(
    () => ({ mockupsRoot, designsRoot, mockupImagesRoot }),
    [mockupsRoot, designsRoot, mockupImagesRoot],
  );
  const onMutation = (mutation: ItemMutation) => {
    if (mutation.type === 'rename') applyGenerate((current) => renameDesign(current, mutation.path, mutation.newPath, mutation.name));
    if (mutation.type === 'delete') applyGenerate((current) => removeDesigns(current, [designIdForPath(mutation.path)]));
    void listDesigns();
  };

  const wall = useRef<HTMLDivElement>(null);
  const strip = useRef<HTMLDivElement>(null);
  const tileSize = Math.round(88 * state.designZoom);
  const wallWindow = useWindowedWall(wall, {
    count: shownLibrary.length,
    layout: state.designViewMode,
    minTile: tileSize,
    estimatedRowHeight: state.designViewMode === 'grid' ? tileSize + 40 : 60,
  });
  useRubberBand({
    area: wall,
    disabled: busy,
    live: true,
    clearOnClick: true,
    itemBoxes: () =>
      shownLibrary.map((item, index) => ({ key: designIdForPath(item.file.path), box: wallWindow.clientBox(index) })),
    selection: () => {
      const current = useGenerate.getState();
      const slot = new Set(current.slots[current.currentSlot] ?? []);
      return new Set([...libraryIds].filter((id) => slot.has(id)));
    },
    apply: (next) =>
      applyGenerate((current) => {
        const slot = new Set(current.slots[current.currentSlot] ?? []);
        const joining = library
          .filter((item) => next.has(designIdForPath(item.file.path)) && !slot.has(designIdForPath(item.file.path)))
          .map((item) => designFromPath(item.file.path, false));
        const leaving = [...libraryIds].filter((id) => slot.has(id) && !next.has(id));
        return removeFromCurrentSlot(addDesigns(current, joining, count), leaving);
      }),
  });
  useRubberBand({
    area: strip,
    disabled: busy,
    live: false,
    clearOnClick: false,
    selection: () => {
      const current = useGenerate.getState();
      return new Set(current.slots[current.currentSlot] ?? []);
    },
    apply: (next) =>
      applyGenerate((current) =>
        removeFromCurrentSlot(
          current,
          (current.slots[current.currentSlot] ?? []).filter((id) => !next.has(id)),
        ),
      ),
  });

  const tileDrag = useTileDrag(count, (path) => designFromPath(path, false));

  const clickLibraryDesign = (path: string) => {
    const id = designIdForPath(path);
    applyGenerate((current) =>
      current.designs.some((design) => design.id === id)
        ? clickBatchDesign(current, id, count)
        : addDesigns(current, [designFromPath(path, false)], count),
    );
  };

  // The tiles get functions that never change and call the latest handlers, so a tile redraws only with its facts.
  const clickChip = (id: string) => applyGenerate((current) => clickBatchDesign(current, id, count));
  const latest = useRef({ tileDrag, onMutation, clickLibraryDesign, clickChip });
  useLayoutEffect(() => {
    latest.current = { tileDrag, onMutation, clickLibraryDesign, clickChip };
  });
  const actions = useMemo<DesignTileActions>(
    () => ({
      click: (path) => latest.current.clickLibraryDesign(path),
      pointerDown: (path, event) => latest.current.tileDrag.onDesignPointerDown(path, event),
      mutation: (mutation) => latest.current.onMutation(mutation),
      error: setGenerateAlert,
    }),
    [],
  );
  const chipClick = useMemo(() => (id: string) => latest.current.clickChip(id), []);

  const addImages = async () => {
    setGenerateAlert('');
    try {
      const paths = await pickPaths('designFiles');
      if (paths.length === 0) return;
      applyGenerate((current) =>
        addDesigns(
          current,
          paths.map((path) => designFromPath(path, !libraryIds.has(designIdForPath(path)))),
          count,
        ),
      );
      debugLog('render.designs.added', { count: paths.length });
    } catch (error) {
      setGenerateAlert(`Adding designs failed: ${errorText(error)}`);
    }
  };

  const setViewMode = (mode: 'grid' | 'list') => {
    useGenerate.setState({ designViewMode: mode });
    updateSettings({ designViewMode: mode }).catch(() => undefined);
  };

  const tile = `${tileSize}px`;
  return (
    <section
      className="column designs-column"
      aria-label="Designs"
      style={{ '--tile': tile } as React.CSSProperties}
      onPointerDown={() => useGenerate.setState({ lastColumn: 'designs' })}
      onFocus={() => useGenerate.setState({ lastColumn: 'designs' })}
      onWheel={(event) => wheelZoom(event, state.designZoom, (designZoom) => useGenerate.setState({ designZoom }))}
    >
      <header className="column-head">
        <h2>Designs</h2>
        <span className="column-count">
          {currentSlot.length} of {library.length + outsideLibrary}
        </span>
        <button type="button" className="button small quiet" disabled={busy} onClick={selectAll}>
          {everyShownSelected ? 'Deselect all' : 'Select all'}
        </button>
        <span className="column-head-spacer" />
        <input
          className="field search"
          type="search"
          placeholder="Search…"
          aria-label="Search designs"
          value={state.designSearch}
          onChange={(event) => useGenerate.setState({ designSearch: event.target.value })}
        />
        <ViewModeSwitch value={state.designViewMode} onChange={setViewMode} />
        <button type="button" className="button small" disabled={busy} onClick={() => void addImages()}>
          Add images
        </button>
        {designsRoot !== '' && designSets.length > 0 && (
          <button
            type="button"
            className="button small quiet"
            onClick={() => useGenerate.setState({ showDesignLibrary: !state.showDesignLibrary })}
          >
            {state.showDesignLibrary ? 'Hide library' : 'Show library'}
          </button>
        )}
        <SectionDelete
          noun="design"
          all={state.designs.filter((design) => libraryIds.has(design.id))}
          selected={state.designs.filter((design) => libraryIds.has(design.id) && inSlot.has(design.id))}
          hidden={0}
          disabled={busy}
          remove={async (target) => {
            await deleteItem({ kind: 'design', path: target.path, name: target.name }, roots);
            applyGenerate((current) => removeDesigns(current, [designIdForPath(target.path)]));
          }}
          onDone={(failure) => {
            setGenerateAlert(failure);
            void listDesigns();
          }}
        />
        {designBusy ? (
          <span className="spinner" role="status" aria-label="Listing designs" />
        ) : (
          <button type="button" className="button small quiet" aria-label="Refresh designs" onClick={() => void listDesigns()}>
            <RefreshIcon />
          </button>
        )}
      </header>

      <div className="column-body">
        {state.showDesignLibrary && (
          <div
            ref={wall}
            className={`wall ${state.designViewMode}`}
            data-drop-zone="library-designs"
            aria-label="Design library"
            style={{ paddingTop: wallWindow.slice.padTop, paddingBottom: wallWindow.slice.padBottom }}
          >
            {library.length === 0 ? (
              // While the designs are still being listed the wall waits instead of calling itself empty.
              !designBusy && <div className="empty-tile">Add designs or drop PNGs</div>
            ) : (
              shownLibrary.slice(wallWindow.slice.start, wallWindow.slice.end).map(({ file, setName }) => {
                const id = designIdForPath(file.path);
                return (
                  <DesignTile
                    key={file.path}
                    {...file}
                    setName={setName}
                    id={id}
                    selected={inSlot.has(id)}
                    inBatch={inBatch.has(id)}
                    busy={busy}
                    viewMode={state.designViewMode}
                    roots={roots}
                    actions={actions}
                  />
                );
              })
            )}
          </div>
        )}

        {showTabs && (
          <div className="placement-tabs" role="tablist" aria-label="Placements">
            {Array.from({ length: count }, (_, index) => (
              <button
                key={index}
                type="button"
                role="tab"
                className="placement-tab"
                aria-selected={index === state.currentSlot}
                onClick={() => useGenerate.setState({ currentSlot: index })}
              >
                Placement {index + 1} <span className="tab-count">{state.slots[index]?.length ?? 0}</span>
              </button>
            ))}
          </div>
        )}

        <div ref={strip} className="strip" data-drop-zone="selected-designs" aria-label="Selected designs">
          <div className="strip-head">
            <h3>Selected designs · Placement {state.currentSlot + 1}</h3>
            <span className="strip-hint drag-only">Drop temporary images into this placement</span>
            <button
              type="button"
              className="button small quiet"
              disabled={busy || state.designs.length === 0}
              onClick={() => applyGenerate((current) => removeDesigns(current, current.designs.map((design) => design.id)))}
            >
              Delete all
            </button>
          </div>
          {shownBatch.length === 0 && state.designSearch.trim() !== '' && currentSlot.length > 0 ? (
            <p className="note">No designs match “{state.designSearch}”.</p>
          ) : shownBatch.length === 0 ? (
            <p className="note">Pick designs above, or add images from anywhere on your computer.</p>
          ) : (
            <div className={`chips ${state.designViewMode}`}>
              {shownBatch.map((design) => (
                <BatchDesignChip
                  key={design.id}
                  design={design}
                  library={libraryById.get(design.id) ?? null}
                  busy={busy}
                  viewMode={state.designViewMode}
                  roots={roots}
                  click={chipClick}
                  mutation={actions.mutation}
                  error={setGenerateAlert}
                />
              ))}
            </div>
          )}
        </div>
      </div>

      <DragFollower label={tileDrag.label} />
      <footer className="column-foot">
        <ColumnZoom label="Designs" value={state.designZoom} onChange={(designZoom) => useGenerate.setState({ designZoom })} />
      </footer>
    </section>
  );
}
