import { useEffect, useMemo, useRef, useState } from 'react';
import { subscribeToChanges } from '../../adapter/changeChannels';
import { onShellEvent } from '../../adapter/events';
import { baseName } from '../../adapter/libraryPaths';
import type { ListedCollection } from '../../adapter/records';
import { editCollections, loadCollections, toggleHighlight, useCollectionsShelf } from '../../stores/collectionsShelf';
import { useLibrary } from '../../stores/library/libraryStore';
import { requestThumbnail, useThumbnails } from '../../stores/library/thumbnails';
import { collectionDeleteText, missingText, pathInFolder, relativeToFolder, selectedButtonText } from '../../stores/libraryView';
import { TrashIcon } from '../shared/icons';

/** Reads the collections of the current library root, and again whenever they change (here or in another window). */
function useCollectionsListing(libraryRoot: string): void {
  useEffect(() => {
    void loadCollections(libraryRoot);
    const reload = () => void loadCollections(libraryRoot);
    const offShell = onShellEvent('collections-changed', reload);
    const offChannel = subscribeToChanges('collections', reload);
    return () => {
      offShell();
      offChannel();
    };
  }, [libraryRoot]);
}

function PsdThumb({ path, relative, missing, collection }: { path: string; relative: string; missing: boolean; collection: ListedCollection }) {
  const thumbnail = useThumbnails((store) => store.thumbnails[path]);
  useEffect(() => {
    if (!missing) requestThumbnail(path);
  }, [path, missing]);
  return (
    <span className="library-shelf-psd" data-missing={missing} title={missing ? missingText(relative) : relative}>
      <span className="library-shelf-psd-image checker">
        {thumbnail?.state === 'ready' && !missing ? <img src={thumbnail.url} alt="" draggable={false} /> : null}
      </span>
      <button
        type="button"
        className="library-shelf-psd-remove"
        aria-label={`Remove ${baseName(relative)} from ${collection.name}`}
        onClick={(event) => {
          event.stopPropagation();
          void editCollections({ op: 'removePsds', id: collection.id, psds: [relative] });
        }}
      >
        ×
      </button>
    </span>
  );
}

function NameForm({ initial, submitLabel, onSubmit, onCancel }: { initial: string; submitLabel: string; onSubmit(name: string): void; onCancel(): void }) {
  const [name, setName] = useState(initial);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => field.current?.select(), []);
  return (
    <form
      className="library-shelf-form"
      onClick={(event) => event.stopPropagation()}
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit(name);
      }}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.stopPropagation();
          onCancel();
        }
      }}
    >
      <input
        ref={field}
        className="field"
        placeholder="Collection name"
        aria-label="Collection name"
        maxLength={200}
        value={name}
        onChange={(event) => setName(event.target.value)}
      />
      <button type="submit" className="button small primary">
        {submitLabel}
      </button>
      <button type="button" className="button small" onClick={onCancel}>
        Cancel
      </button>
    </form>
  );
}

function ConfirmCollectionDelete({ collection, onClose }: { collection: ListedCollection; onClose(): void }) {
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), []);
  const title = `Delete collection "${collection.name}"?`;
  return (
    <div className="dialog-backdrop" onClick={(event) => event.stopPropagation()}>
      <div
        className="dialog confirm-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-label={title}
        onKeyDown={(event) => {
          if (event.key === 'Escape') onClose();
        }}
      >
        <div className="dialog-head">
          <h2>{title}</h2>
        </div>
        <p>{collectionDeleteText(collection.psds.length)}</p>
        <div className="dialog-foot">
          <button ref={cancel} type="button" className="button" onClick={onClose}>
            Cancel
          </button>
          <button
            type="button"
            className="button primary danger-fill"
            onClick={() => {
              onClose();
              void editCollections({ op: 'delete', id: collection.id });
            }}
          >
            Delete collection
          </button>
        </div>
      </div>
    </div>
  );
}

function CollectionEntry({
  collection,
  listed,
  listingDone,
  selectedRelative,
}: {
  collection: ListedCollection;
  listed: ReadonlySet<string>;
  listingDone: boolean;
  selectedRelative: string[];
}) {
  const mockupsRoot = useLibrary((store) => store.mockupsRoot);
  const highlighted = useCollectionsShelf((state) => state.highlighted === collection.id);
  const [mode, setMode] = useState<'show' | 'rename' | 'delete'>('show');
  return (
    <li
      className="library-shelf-entry"
      data-collection-id={collection.id}
      data-highlighted={highlighted}
      style={{ '--collection': collection.colour } as React.CSSProperties}
      onClick={() => toggleHighlight(collection.id)}
    >
      <div className="library-shelf-entry-head">
        <span className="library-dot" style={{ background: collection.colour }} aria-hidden="true" />
        {mode === 'rename' ? (
          <NameForm
            initial={collection.name}
            submitLabel="Save"
            onCancel={() => setMode('show')}
            onSubmit={(name) => {
              void editCollections({ op: 'rename', id: collection.id, name }).then(() => setMode('show'));
            }}
          />
        ) : (
          <>
            <button
              type="button"
              className="library-shelf-entry-name"
              aria-pressed={highlighted}
              title="Outline its mockups"
              onClick={(event) => {
                event.stopPropagation();
                toggleHighlight(collection.id);
              }}
            >
              {collection.name}
            </button>
            <span className="library-count">{collection.psds.length}</span>
            <button
              type="button"
              className="button small quiet"
              aria-label={`Rename ${collection.name}`}
              onClick={(event) => {
                event.stopPropagation();
                setMode('rename');
              }}
            >
              ✎
            </button>
            <button
              type="button"
              className="button small quiet danger"
              aria-label={`Delete ${collection.name}`}
              onClick={(event) => {
                event.stopPropagation();
                setMode('delete');
              }}
            >
              <TrashIcon />
            </button>
          </>
        )}
      </div>
      {collection.psds.length === 0 ? (
        <p className="note library-shelf-drop">Drop mockups here.</p>
      ) : (
        <div className="library-shelf-psds">
          {collection.psds.map((relative) => {
            const path = pathInFolder(mockupsRoot, relative);
            return (
              <PsdThumb
                key={relative}
                path={path}
                relative={relative}
                missing={listingDone && !listed.has(path)}
                collection={collection}
              />
            );
          })}
        </div>
      )}
      <button
        type="button"
        className="button small"
        disabled={selectedRelative.length === 0}
        onClick={(event) => {
          event.stopPropagation();
          void editCollections({ op: 'addPsds', id: collection.id, psds: selectedRelative });
        }}
      >
        {selectedButtonText(selectedRelative.length)}
      </button>
      {mode === 'delete' && <ConfirmCollectionDelete collection={collection} onClose={() => setMode('show')} />}
    </li>
  );
}

/** The collections beside the mockups wall: named groups of PSDs that renders can target. */
export function CollectionsShelf({ selected }: { selected: readonly string[] }) {
  const libraryRoot = useLibrary((store) => store.libraryRoot);
  const mockupsRoot = useLibrary((store) => store.mockupsRoot);
  const sets = useLibrary((store) => store.sets);
  const phase = useLibrary((store) => store.phase);
  const listingRun = useLibrary((store) => store.listingRun);
  const collections = useCollectionsShelf((state) => state.collections);
  const status = useCollectionsShelf((state) => state.status);
  const [creating, setCreating] = useState(false);
  useCollectionsListing(libraryRoot);

  const listed = useMemo(() => new Set(sets.flatMap((set) => set.psdFiles.map((psd) => psd.path))), [sets]);
  const listingDone = phase === 'idle' && listingRun > 0;
  const selectedRelative = selected.map((path) => relativeToFolder(mockupsRoot, path)).filter((path) => path !== null);

  return (
    <aside className="library-shelf" aria-label="Collections">
      <div className="library-shelf-head">
        <h3>Collections</h3>
        {!creating && (
          <button type="button" className="button small" disabled={libraryRoot === ''} onClick={() => setCreating(true)}>
            New collection
          </button>
        )}
      </div>
      <p className="note">Drag mockups onto a collection. Click a collection to outline its mockups.</p>
      {creating && (
        <NameForm
          initial=""
          submitLabel="Create"
          onCancel={() => setCreating(false)}
          onSubmit={(name) => {
            void editCollections({ op: 'create', name }).then((changed) => {
              if (changed) setCreating(false);
            });
          }}
        />
      )}
      {status !== '' && (
        <p className="library-shelf-status" role="status">
          {status}
        </p>
      )}
      <ul className="library-shelf-list">
        {collections.map((collection) => (
          <CollectionEntry
            key={collection.id}
            collection={collection}
            listed={listed}
            listingDone={listingDone}
            selectedRelative={selectedRelative}
          />
        ))}
      </ul>
    </aside>
  );
}
