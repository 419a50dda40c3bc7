import { useMemo, useRef, useState } from 'react';
import { errorText } from '../../adapter/commands';
import { pickPaths } from '../../adapter/pickers';
import { previewUrlForPath } from '../../adapter/previewUrl';
import type { PsdFileDto } from '../../adapter/records';
import { listDesigns, useLibrary } from '../../stores/library/libraryStore';
import { folderOptions, matchesSearch, page, setLibraryAlert, useLibraryView } from '../../stores/libraryView';
import { fileSizeText } from '../generate/itemFacts';
import { deleteItem, renameItem } from '../shared/itemActions';
import { ItemActionsMenu } from '../shared/ItemActionsMenu';
import { SectionDelete } from '../shared/SectionDelete';
import { ClearFiltersButton, EditableName, EmptyCard, FolderFilter, MoreLine, SearchField } from './SectionParts';
import { useCardSelection } from './useCardSelection';
import { importFromLibraryView } from './libraryImportAction';
import { ChooseFolderCard } from './ChooseLibraryRoot';

interface DesignRow {
  file: PsdFileDto;
  setName: string;
}

function DesignCard({
  row,
  selected,
  onClick,
}: {
  row: DesignRow;
  selected: boolean;
  onClick(event: React.MouseEvent): void;
}) {
  const roots = useLibrary((store) => store);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [failed, setFailed] = useState(false);
  const item = { kind: 'design' as const, path: row.file.path, name: row.file.name };
  return (
    <div
      className="library-card"
      data-band-key={row.file.path}
      aria-selected={selected}
      role="option"
      tabIndex={0}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget || (event.key !== ' ' && event.key !== 'Enter')) return;
        event.preventDefault();
        (event.currentTarget as HTMLElement).click();
      }}
      title={`${row.file.name}\nfolder : ${row.setName}`}
      onClick={onClick}
    >
      <span className="library-preview checker">
        {!failed && (
          <img
            src={previewUrlForPath(row.file.path)}
            alt=""
            loading="lazy"
            decoding="async"
            draggable={false}
            onLoad={(event) => setSize({ width: event.currentTarget.naturalWidth, height: event.currentTarget.naturalHeight })}
            onError={() => setFailed(true)}
          />
        )}
      </span>
      <span className="library-card-head">
        <EditableName
          kind="design"
          name={row.file.name}
          onError={setLibraryAlert}
          rename={async (name) => {
            await renameItem(item, name, roots);
            void listDesigns();
          }}
        />
        <ItemActionsMenu item={item} roots={roots} onMutation={() => void listDesigns()} onError={setLibraryAlert} />
      </span>
      <span className="library-card-sub">
        {size ? `${size.width} × ${size.height} · ` : ''}
        {fileSizeText(row.file.sizeBytes)}
      </span>
    </div>
  );
}

/** The Designs section: every design image of the library, by folder. */
export function DesignsSection() {
  const designSets = useLibrary((store) => store.designSets);
  const busy = useLibrary((store) => store.designBusy);
  const designsRoot = useLibrary((store) => store.designsRoot);
  const listingError = useLibrary((store) => store.error);
  const noFolder = designsRoot === '' || listingError.endsWith('Design root does not exist');
  const roots = useLibrary((store) => store);
  const view = useLibraryView((state) => state.designs);
  const wall = useRef<HTMLDivElement>(null);

  const rows: DesignRow[] = useMemo(
    () => designSets.flatMap((set) => set.designFiles.map((file) => ({ file, setName: set.name }))),
    [designSets],
  );
  const allKeys = useMemo(() => rows.map((row) => row.file.path), [rows]);
  const filtered = rows.filter(
    (row) => (view.folder === '' || row.setName === view.folder) && matchesSearch(view.search, [row.file.name]),
  );
  const { visible, more } = page(filtered, view.shown);
  const shownKeys = visible.map((row) => row.file.path);
  const { selected, click } = useCardSelection('designs', shownKeys, allKeys, wall);
  const options = folderOptions(designSets.map((set) => ({ name: set.name, count: set.designFiles.length })));

  const add = async (picker: 'designFiles' | 'folder') => {
    setLibraryAlert('');
    try {
      await importFromLibraryView(await pickPaths(picker), 'designs', 'Adding designs failed: ');
    } catch (error) {
      setLibraryAlert(`Adding designs failed: ${errorText(error)}`);
    }
  };

  const targets = rows.map((row) => ({ path: row.file.path, name: row.file.name }));
  return (
    <section className="library-section" aria-label="Designs">
      <header className="library-section-head">
        <h2>Designs</h2>
        <span className="library-count">{rows.length}</span>
        <SectionDelete
          noun="design"
          all={targets}
          selected={targets.filter((target) => selected.has(target.path))}
          hidden={rows.length - filtered.length}
          remove={async (target) => {
            await deleteItem({ kind: 'design', path: target.path, name: target.name }, roots);
          }}
          onDone={(failure) => {
            setLibraryAlert(failure);
            void listDesigns();
          }}
        />
        <span className="library-spacer" />
        <SearchField section="designs" view={view} placeholder="Search designs" />
        <FolderFilter section="designs" view={view} options={options} />
        <button type="button" className="button small" disabled={designsRoot === ''} onClick={() => void add('designFiles')}>
          Add images
        </button>
        <button type="button" className="button small" disabled={designsRoot === ''} onClick={() => void add('folder')}>
          Add folder
        </button>
        <button type="button" className="button small quiet" disabled={designsRoot === ''} onClick={() => void listDesigns()}>
          Refresh
        </button>
      </header>
      <div ref={wall} className="library-body" data-library-drop="designs">
        {noFolder ? (
          <ChooseFolderCard title="No designs folder yet" />
        ) : busy && rows.length === 0 ? (
          <p className="library-status">
            <span className="spinner" aria-hidden="true" /> Reading your designs folder…
          </p>
        ) : rows.length === 0 ? (
          <EmptyCard
            title="No images in this folder"
            text="We looked through every subfolder and found no PNG, JPG, JPEG, WEBP, SVG files. Drop design images (or PSD mockups) anywhere in this window to add them."
          />
        ) : filtered.length === 0 ? (
          <EmptyCard title="No designs match" text="Nothing here matches your search and filters.">
            <ClearFiltersButton section="designs" />
          </EmptyCard>
        ) : (
          <>
            <div className="library-wall" role="listbox" aria-multiselectable="true" aria-label="Designs">
              {visible.map((row) => (
                <DesignCard
                  key={row.file.path}
                  row={row}
                  selected={selected.has(row.file.path)}
                  onClick={(event) => click(row.file.path, event)}
                />
              ))}
            </div>
            <MoreLine section="designs" text={more} />
          </>
        )}
      </div>
    </section>
  );
}
