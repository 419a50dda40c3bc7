import { useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../adapter/commands';
import { pickPaths } from '../../adapter/pickers';
import type { ListedCollection, TemplateScanRecord } from '../../adapter/records';
import { useCollectionsShelf } from '../../stores/collectionsShelf';
import { fullScan, refreshLibrary, useLibrary } from '../../stores/library/libraryStore';
import { requestThumbnail, useThumbnails } from '../../stores/library/thumbnails';
import {
  applyLibraryView,
  folderOptions,
  matchesSearch,
  mockupFacts,
  page,
  pathInFolder,
  setFilters,
  setLibraryAlert,
  useLibraryView,
} from '../../stores/libraryView';
import { deleteItem, renameItem } from '../shared/itemActions';
import { ItemActionsMenu } from '../shared/ItemActionsMenu';
import { SectionDelete } from '../shared/SectionDelete';
import { ChooseFolderCard } from './ChooseLibraryRoot';
import { CollectionsShelf } from './CollectionsShelf';
import { ConfirmCardDelete } from './ConfirmCardDelete';
import { importFromLibraryView } from './libraryImportAction';
import { ClearFiltersButton, EditableName, EmptyCard, FolderFilter, MoreLine, SearchField } from './SectionParts';
import { useCardSelection } from './useCardSelection';
import { useMockupDrag } from './useMockupDrag';
import { toLayoutPoint } from '../shared/layoutSpace';

interface MockupRow {
  path: string;
  name: string;
  setName: string;
  scan: TemplateScanRecord | undefined;
}

const isTyping = (target: EventTarget | null) =>
  target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT)$/.test(target.tagName));

function MockupThumbnail({ path, usable }: { path: string; usable: boolean }) {
  const thumbnail = useThumbnails((store) => store.thumbnails[path]);
  useEffect(() => {
    if (usable) requestThumbnail(path);
  }, [path, usable]);
  return (
    <span className="library-preview checker">
      {thumbnail?.state === 'ready' ? (
        <img src={thumbnail.url} alt="" decoding="async" draggable={false} />
      ) : thumbnail?.state === 'loading' ? (
        <span className="spinner" aria-hidden="true" />
      ) : null}
    </span>
  );
}

function MockupCard({
  row,
  selected,
  collections,
  outline,
  onClick,
  onPointerDown,
  onDeleteKey,
}: {
  row: MockupRow;
  selected: boolean;
  collections: ListedCollection[];
  outline: string | null;
  onClick(event: React.MouseEvent): void;
  onPointerDown(event: React.PointerEvent): void;
  onDeleteKey(): void;
}) {
  const roots = useLibrary((store) => store);
  const thumbnail = useThumbnails((store) => store.thumbnails[row.path]);
  const unsupported = row.scan?.status === 'unsupported';
  const item = { kind: 'mockup' as const, path: row.path, name: row.name };
  return (
    <div
      className="library-card"
      data-band-key={row.path}
      data-status={row.scan?.status ?? 'checking'}
      data-outlined={outline !== null}
      style={outline ? ({ '--outline': outline } as React.CSSProperties) : undefined}
      aria-selected={selected}
      role="option"
      tabIndex={0}
      title={`${row.name}\nfolder : ${row.setName}`}
      onClick={onClick}
      onPointerDown={onPointerDown}
      onKeyDown={(event) => {
        if (isTyping(event.target)) return;
        if (event.key === 'Delete' || event.key === 'Backspace') {
          event.preventDefault();
          onDeleteKey();
        } else if (event.key === ' ' || event.key === 'Enter') {
          event.preventDefault();
          onClick(event as unknown as React.MouseEvent);
        }
      }}
    >
      <span className="library-preview-frame">
        <MockupThumbnail path={row.path} usable={row.scan?.status === 'usable'} />
        {unsupported && <span className="badge library-badge">Unsupported</span>}
        {collections.length > 0 && (
          <span className="library-dots" title={`Collections : ${collections.map((entry) => entry.name).join(', ')}`}>
            {collections.map((entry) => (
              <span key={entry.id} className="library-dot" style={{ background: entry.colour }} />
            ))}
          </span>
        )}
      </span>
      <span className="library-card-head">
        <EditableName
          kind="mockup"
          name={row.name}
          onError={setLibraryAlert}
          rename={async (name) => {
            await renameItem(item, name, roots);
            void refreshLibrary();
          }}
        />
        <ItemActionsMenu item={item} roots={roots} onMutation={() => void refreshLibrary()} onError={setLibraryAlert} />
      </span>
      <span className={`library-card-sub${unsupported ? ' danger' : ''}`}>{mockupFacts(row.scan)}</span>
      {thumbnail?.state === 'error' && !unsupported && <span className="library-card-sub danger">Preview failed: {thumbnail.message}</span>}
    </div>
  );
}

/** The Mockups PSDs section: every PSD of the library beside the collections shelf. */
export function MockupsSection() {
  const library = useLibrary();
  const view = useLibraryView((state) => state.mockups);
  const collections = useCollectionsShelf((state) => state.collections);
  const highlighted = useCollectionsShelf((state) => state.highlighted);
  const wall = useRef<HTMLDivElement>(null);
  const drag = useMockupDrag();
  const [deleting, setDeleting] = useState<{ path: string; name: string }[] | null>(null);

  const rows: MockupRow[] = useMemo(() => {
    const listed = library.sets.flatMap((set) =>
      set.psdFiles.map((psd) => ({ path: psd.path, name: psd.name, setName: set.name, scan: library.scans[psd.path] })),
    );
    return [
      ...listed.filter((row) => row.scan?.status !== 'unsupported'),
      ...listed.filter((row) => row.scan?.status === 'unsupported'),
    ];
  }, [library.sets, library.scans]);
  const allKeys = useMemo(() => rows.map((row) => row.path), [rows]);
  const unsupportedCount = rows.filter((row) => row.scan?.status === 'unsupported').length;
  const filtered = rows.filter(
    (row) =>
      (view.folder === '' || row.setName === view.folder) &&
      (view.status === 'all' || row.scan?.status === 'unsupported') &&
      matchesSearch(view.search, [row.name, row.setName]),
  );
  const { visible, more } = page(filtered, view.shown);
  const { selected, click } = useCardSelection(
    'mockups',
    visible.map((row) => row.path),
    allKeys,
    wall,
  );
  const options = folderOptions(library.sets.map((set) => ({ name: set.name, count: set.psdFiles.length })));

  // Which collections hold each PSD, by absolute path.
  const holders = useMemo(() => {
    const map = new Map<string, ListedCollection[]>();
    for (const collection of collections) {
      for (const psd of collection.psds) {
        const path = pathInFolder(library.mockupsRoot, psd);
        map.set(path, [...(map.get(path) ?? []), collection]);
      }
    }
    return map;
  }, [collections, library.mockupsRoot]);
  const outlined = collections.find((collection) => collection.id === highlighted) ?? null;

  const addMockups = async () => {
    setLibraryAlert('');
    try {
      await importFromLibraryView(await pickPaths('folder', 'Add mockups'), null, 'Adding mockups failed: ');
    } catch (error) {
      setLibraryAlert(`Adding mockups failed: ${errorText(error)}`);
    }
  };

  const removeMockup = async (target: { path: string; name: string }) => {
    await deleteItem({ kind: 'mockup', path: target.path, name: target.name }, library);
  };
  const targets = rows.map((row) => ({ path: row.path, name: row.name }));
  const noFolder = library.mockupsRoot === '' || library.error.endsWith('Library root does not exist');
  const progress = library.scanProgress;

  return (
    <section className="library-section" aria-label="Mockups PSDs">
      <header className="library-section-head">
        <h2>Mockups PSDs</h2>
        <span className="library-count">{rows.length}</span>
        <SectionDelete
          noun="mockup"
          all={targets}
          selected={targets.filter((target) => selected.has(target.path))}
          hidden={rows.length - filtered.length}
          disabled={library.phase !== 'idle'}
          remove={removeMockup}
          onDone={(failure) => {
            setLibraryAlert(failure);
            void refreshLibrary();
          }}
        />
        <span className="library-spacer" />
        <SearchField section="mockups" view={view} placeholder="Search mockups" />
        <FolderFilter section="mockups" view={view} options={options} />
        <span className="segmented" role="group" aria-label="Mockup status">
          {(['all', 'unsupported'] as const).map((status) => (
            <button
              key={status}
              type="button"
              className="button small"
              aria-pressed={view.status === status}
              onClick={() => applyLibraryView((state) => setFilters(state, 'mockups', { status }))}
            >
              {status === 'all' ? `All mockups (${rows.length})` : `Unsupported (${unsupportedCount})`}
            </button>
          ))}
        </span>
        <button type="button" className="button small" disabled={noFolder} onClick={() => void addMockups()}>
          Add mockups
        </button>
        <button
          type="button"
          className="button small quiet"
          disabled={noFolder || library.phase !== 'idle'}
          onClick={() => void fullScan()}
        >
          Refresh
        </button>
      </header>
      <div className="library-split">
        <div ref={wall} className="library-body" data-library-drop="mockups">
          {library.phase === 'listing' && (
            <p className="library-status">
              <span className="spinner" aria-hidden="true" /> Reading your mockup folder…
            </p>
          )}
          {library.phase === 'scanning' && progress && (
            <div className="library-progress" role="status">
              <span>
                Checking your mockups… {progress.scanned} of {progress.total}
              </span>
              <div className="progress-bar" aria-hidden="true">
                <span style={{ width: `${progress.total > 0 ? (progress.scanned / progress.total) * 100 : 0}%` }} />
              </div>
              {progress.currentFile !== '' && <span className="note">{progress.currentFile}</span>}
            </div>
          )}
          {noFolder ? (
            <ChooseFolderCard title="No folder chosen yet" />
          ) : rows.length === 0 ? (
            library.phase === 'idle' && (
              <EmptyCard title="No PSD files in this folder">
                <button type="button" className="button primary" onClick={() => void addMockups()}>
                  Add mockups
                </button>
              </EmptyCard>
            )
          ) : filtered.length === 0 ? (
            <EmptyCard title="No mockups match">
              <ClearFiltersButton section="mockups" />
            </EmptyCard>
          ) : (
            <>
              <div className="library-wall" role="listbox" aria-multiselectable="true" aria-label="Mockups PSDs">
                {visible.map((row) => (
                  <MockupCard
                    key={row.path}
                    row={row}
                    selected={selected.has(row.path)}
                    collections={holders.get(row.path) ?? []}
                    outline={outlined && (holders.get(row.path) ?? []).includes(outlined) ? outlined.colour : null}
                    onClick={(event) => click(row.path, event)}
                    onPointerDown={(event) => drag.onPointerDown(row.path, event)}
                    onDeleteKey={() =>
                      setDeleting(
                        selected.has(row.path)
                          ? targets.filter((target) => selected.has(target.path))
                          : [{ path: row.path, name: row.name }],
                      )
                    }
                  />
                ))}
              </div>
              <MoreLine section="mockups" text={more} auto />
            </>
          )}
        </div>
        <CollectionsShelf selected={[...selected]} />
      </div>
      {drag.label && (
        <div className="library-drag-label" style={{ left: toLayoutPoint(drag.label.x, drag.label.y).x + 14, top: toLayoutPoint(drag.label.x, drag.label.y).y + 10 }}>
          {drag.label.text}
        </div>
      )}
      {deleting && (
        <ConfirmCardDelete
          noun="mockup"
          targets={deleting}
          remove={removeMockup}
          onClose={(failure) => {
            setDeleting(null);
            setLibraryAlert(failure);
            void refreshLibrary();
          }}
        />
      )}
    </section>
  );
}
