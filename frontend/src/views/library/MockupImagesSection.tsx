import { useMemo, useRef, useState } from 'react';
import { errorText } from '../../adapter/commands';
import { pickPaths } from '../../adapter/pickers';
import { previewUrlForPath } from '../../adapter/previewUrl';
import type { PsdFileDto } from '../../adapter/records';
import { listMockupImages, useLibrary } from '../../stores/library/libraryStore';
import { folderOptions, matchesSearch, page, setLibraryAlert, useLibraryView } from '../../stores/libraryView';
import { deleteItem } from '../shared/itemActions';
import { ItemActionsMenu } from '../shared/ItemActionsMenu';
import { SectionDelete } from '../shared/SectionDelete';
import { ChooseFolderCard } from './ChooseLibraryRoot';
import { importFromLibraryView } from './libraryImportAction';
import { EmptyCard, FolderFilter, MoreLine, SearchField } from './SectionParts';
import { useCardSelection } from './useCardSelection';

interface ImageRow {
  file: PsdFileDto;
  setName: string;
}

function MockupImageCard({ row, selected, onClick }: { row: ImageRow; selected: boolean; onClick(event: React.MouseEvent): void }) {
  const roots = useLibrary((store) => store);
  const [failed, setFailed] = useState(false);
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
            onError={() => setFailed(true)}
          />
        )}
      </span>
      <span className="library-card-head">
        <span className="library-card-name">{row.file.name}</span>
        <ItemActionsMenu
          item={{ kind: 'mockup-image', path: row.file.path, name: row.file.name }}
          roots={roots}
          onMutation={() => void listMockupImages()}
          onError={setLibraryAlert}
        />
      </span>
      <span className="library-card-sub">{row.setName}</span>
      {failed && <span className="library-card-sub danger">Image unavailable. Refresh to re-read the folder.</span>}
    </div>
  );
}

/** The Mockup images section: background photos without placements. */
export function MockupImagesSection() {
  const sets = useLibrary((store) => store.mockupImageSets);
  const busy = useLibrary((store) => store.mockupImageBusy);
  const listingError = useLibrary((store) => store.mockupImageError);
  const root = useLibrary((store) => store.mockupImagesRoot);
  const roots = useLibrary((store) => store);
  const view = useLibraryView((state) => state['mockup-images']);
  const wall = useRef<HTMLDivElement>(null);

  const rows: ImageRow[] = useMemo(
    () => sets.flatMap((set) => set.designFiles.map((file) => ({ file, setName: set.name }))),
    [sets],
  );
  const allKeys = useMemo(() => rows.map((row) => row.file.path), [rows]);
  const filtered = rows.filter(
    (row) => (view.folder === '' || row.setName === view.folder) && matchesSearch(view.search, [row.file.name]),
  );
  const { visible, more } = page(filtered, view.shown);
  const { selected, click } = useCardSelection(
    'mockup-images',
    visible.map((row) => row.file.path),
    allKeys,
    wall,
  );
  const options = folderOptions(sets.map((set) => ({ name: set.name, count: set.designFiles.length })));

  const add = async (picker: 'creatorPhoto' | 'folder') => {
    setLibraryAlert('');
    try {
      await importFromLibraryView(await pickPaths(picker), 'mockup-images', 'Adding mockup images failed: ');
    } catch (error) {
      setLibraryAlert(`Adding mockup images failed: ${errorText(error)}`);
    }
  };

  const targets = rows.map((row) => ({ path: row.file.path, name: row.file.name }));
  return (
    <section className="library-section" aria-label="Mockup images">
      <header className="library-section-head">
        <h2>Mockup images</h2>
        <span className="library-count">{rows.length}</span>
        <SectionDelete
          noun="mockup image"
          all={targets}
          selected={targets.filter((target) => selected.has(target.path))}
          hidden={rows.length - filtered.length}
          remove={async (target) => {
            await deleteItem({ kind: 'mockup-image', path: target.path, name: target.name }, roots);
          }}
          onDone={(failure) => {
            setLibraryAlert(failure);
            void listMockupImages();
          }}
        />
        <span className="library-spacer" />
        <SearchField section="mockup-images" view={view} placeholder="Search mockup images" />
        <FolderFilter section="mockup-images" view={view} options={options} />
        <button type="button" className="button small" disabled={root === ''} onClick={() => void add('creatorPhoto')}>
          Add images
        </button>
        <button type="button" className="button small" disabled={root === ''} onClick={() => void add('folder')}>
          Add folder
        </button>
        <button type="button" className="button small quiet" disabled={root === ''} onClick={() => void listMockupImages()}>
          Refresh
        </button>
      </header>
      <div ref={wall} className="library-body" data-library-drop="mockup-images">
        {root === '' ? (
          <ChooseFolderCard title="No folder chosen yet" />
        ) : busy && rows.length === 0 ? (
          <p className="library-status">
            <span className="spinner" aria-hidden="true" /> Reading mockup images…
          </p>
        ) : listingError !== '' ? (
          <div className="alert" role="alert">
            {listingError}
          </div>
        ) : rows.length === 0 ? (
          <EmptyCard
            title="No mockup images yet"
            text="Add background images without placements. Drop image files or folders here."
          />
        ) : filtered.length === 0 ? (
          <EmptyCard title="No mockup images match." />
        ) : (
          <>
            <div className="library-wall" role="listbox" aria-multiselectable="true" aria-label="Mockup images">
              {visible.map((row) => (
                <MockupImageCard
                  key={row.file.path}
                  row={row}
                  selected={selected.has(row.file.path)}
                  onClick={(event) => click(row.file.path, event)}
                />
              ))}
            </div>
            <MoreLine section="mockup-images" text={more} />
          </>
        )}
      </div>
    </section>
  );
}
