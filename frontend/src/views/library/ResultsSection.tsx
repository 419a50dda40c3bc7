import { useMemo, useRef, useState } from 'react';
import { notifyChange } from '../../adapter/changeChannels';
import { errorText, invoke } from '../../adapter/commands';
import { baseName } from '../../adapter/libraryPaths';
import { pickPaths } from '../../adapter/pickers';
import { previewUrlForPath } from '../../adapter/previewUrl';
import type { GeneratedFile } from '../../adapter/records';
import { folderOptions, matchesSearch, page, resultFolder, setLibraryAlert, useLibraryView } from '../../stores/libraryView';
import { useSettings } from '../../stores/settingsStore';
import { SectionDelete } from '../shared/SectionDelete';
import { ItemActionsMenu } from '../shared/ItemActionsMenu';
import { useLibrary } from '../../stores/library/libraryStore';
import { ResultViewerDialog } from './ResultViewerDialog';
import { ClearFiltersButton, EmptyCard, FolderFilter, MoreLine, SearchField } from './SectionParts';
import { useCardSelection } from './useCardSelection';
import { useGeneratedListing } from './useGeneratedListing';

function ResultCard({
  file,
  selected,
  onSelect,
  onOpen,
  onChanged,
}: {
  file: GeneratedFile;
  selected: boolean;
  onSelect(event: React.MouseEvent): void;
  onOpen(): void;
  onChanged(): void;
}) {
  const [failed, setFailed] = useState(false);
  return (
    <div
      className="library-card"
      data-band-key={file.path}
      aria-selected={selected}
      role="option"
      tabIndex={0}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget || (event.key !== ' ' && event.key !== 'Enter')) return;
        event.preventDefault();
        (event.currentTarget as HTMLElement).click();
      }}
      title={`${file.name}\nfolder : ${resultFolder(file)}`}
      onClick={onSelect}
    >
      <button
        type="button"
        className="library-preview checker library-preview-button"
        aria-label={`Preview ${file.name}`}
        onClick={(event) => {
          if (event.ctrlKey || event.metaKey || event.shiftKey) return;
          event.stopPropagation();
          onOpen();
        }}
      >
        {!failed && (
          <img
            src={previewUrlForPath(file.path)}
            alt=""
            loading="lazy"
            decoding="async"
            draggable={false}
            onError={() => setFailed(true)}
          />
        )}
      </button>
      <span className="library-card-head">
        <span className="library-card-name">{file.name}</span>
        <ItemActionsMenu
          item={{ kind: 'generated', path: file.path, name: file.name, root: file.root }}
          roots={useLibrary.getState()}
          onMutation={onChanged}
          onError={setLibraryAlert}
        />
      </span>
      <span className="library-card-sub">{file.folder === '' ? baseName(file.root) : `${baseName(file.root)}/${file.folder}`}</span>
      {failed && <span className="library-card-sub danger">File unavailable. Refresh to check its folder.</span>}
    </div>
  );
}

/** The Results section: every image saved under the output folders the application knows. */
export function ResultsSection() {
  const outputRoot = useSettings((state) => state.settings.outputRoot);
  const { listing, busy, error, relist } = useGeneratedListing(outputRoot);
  const view = useLibraryView((state) => state.generated);
  const wall = useRef<HTMLDivElement>(null);
  const [viewing, setViewing] = useState<number | null>(null);

  const files = useMemo(() => listing?.files ?? [], [listing]);
  const allKeys = useMemo(() => files.map((file) => file.path), [files]);
  const filtered = files.filter(
    (file) =>
      (view.folder === '' || resultFolder(file) === view.folder) &&
      matchesSearch(view.search, [file.name, file.folder, file.root]),
  );
  const { visible, more } = page(filtered, view.shown);
  const { selected, click } = useCardSelection(
    'generated',
    visible.map((file) => file.path),
    allKeys,
    wall,
  );
  const options = useMemo(() => {
    const counts = new Map<string, number>();
    for (const file of files) counts.set(resultFolder(file), (counts.get(resultFolder(file)) ?? 0) + 1);
    return folderOptions([...counts].map(([name, count]) => ({ name, count })));
  }, [files]);

  const browse = async () => {
    setLibraryAlert('');
    try {
      const [folder] = await pickPaths('folder', 'Browse output folder');
      if (!folder) return;
      await invoke('remember_generated_root', { outputRoot: folder });
      await relist();
    } catch (failure) {
      setLibraryAlert(`Could not browse the output folder: ${errorText(failure)}`);
    }
  };

  const byPath = new Map(files.map((file) => [file.path, file]));
  const targets = files.map((file) => ({ path: file.path, name: file.name }));
  return (
    <section className="library-section" aria-label="Results">
      <header className="library-section-head">
        <h2>Results</h2>
        <span className="library-count">{files.length}</span>
        <SectionDelete
          noun="result"
          all={targets}
          selected={targets.filter((target) => selected.has(target.path))}
          hidden={files.length - filtered.length}
          remove={async (target) => {
            const root = byPath.get(target.path)?.root ?? '';
            try {
              await invoke('delete_generated_file', { root, path: target.path });
            } catch (failure) {
              throw new Error(`Could not delete ${target.name}: ${errorText(failure)}`);
            }
          }}
          onDone={(failure) => {
            setLibraryAlert(failure);
            notifyChange('generated', 'library-delete');
          }}
        />
        <span className="library-spacer" />
        <SearchField section="generated" view={view} placeholder="Search results" />
        <FolderFilter section="generated" view={view} options={options} />
        <button type="button" className="button small" onClick={() => void browse()}>
          Browse output folder
        </button>
        <button type="button" className="button small quiet" onClick={() => void relist()}>
          Refresh
        </button>
      </header>
      <div ref={wall} className="library-body">
        {error !== '' && (
          <div className="alert" role="alert">
            {error}
          </div>
        )}
        {(listing?.warnings ?? []).map((warning) => (
          <p key={warning} className="library-warning">
            {warning}
          </p>
        ))}
        {listing === null ? (
          busy && (
            <p className="library-status">
              <span className="spinner" aria-hidden="true" /> Reading saved output…
            </p>
          )
        ) : files.length === 0 ? (
          <EmptyCard title="No saved results found" text="Generate and save results or browse an existing output folder." />
        ) : filtered.length === 0 ? (
          <EmptyCard title="No generated files match.">
            <ClearFiltersButton section="generated" />
          </EmptyCard>
        ) : (
          <>
            <div className="library-wall" role="listbox" aria-multiselectable="true" aria-label="Results">
              {visible.map((file, index) => (
                <ResultCard
                  key={file.path}
                  file={file}
                  selected={selected.has(file.path)}
                  onSelect={(event) => click(file.path, event)}
                  onOpen={() => setViewing(index)}
                  onChanged={() => notifyChange('generated', 'library-delete')}
                />
              ))}
            </div>
            <MoreLine section="generated" text={more} />
          </>
        )}
      </div>
      {viewing !== null && filtered[viewing] && (
        <ResultViewerDialog files={filtered} index={viewing} onIndex={setViewing} onClose={() => setViewing(null)} />
      )}
    </section>
  );
}
