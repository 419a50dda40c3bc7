import { useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../../adapter/commands';
import { pickPaths } from '../../adapter/pickers';
import type { LibraryImportTarget } from '../../adapter/records';
import { connectLibraryView, setLibraryRoot, useLibrary } from '../../stores/library/libraryStore';
import { setLibraryAlert, useLibraryAlert } from '../../stores/libraryView';
import { useSettings } from '../../stores/settingsStore';
import { type LibrarySection, useWindowStore } from '../../stores/windowStore';
import { chooseLibraryRoot } from './ChooseLibraryRoot';
import { DesignsSection } from './DesignsSection';
import { importFromLibraryView } from './libraryImportAction';
import { MockupImagesSection } from './MockupImagesSection';
import { MockupsSection } from './MockupsSection';
import { ResultsSection } from './ResultsSection';
import { useLibraryDrops } from './useLibraryDrops';
import './library.css';

/** Where the files of a section live. */
function useSectionFolder(section: LibrarySection): string {
  const outputRoot = useSettings((state) => state.settings.outputRoot);
  const libraryFolder = useLibrary((library) =>
    section === 'designs' ? library.designsRoot : section === 'mockups' ? library.mockupsRoot : library.mockupImagesRoot,
  );
  return section === 'generated' ? outputRoot : libraryFolder;
}

const importDestination = (section: LibrarySection): LibraryImportTarget | null =>
  section === 'mockup-images' ? 'mockup-images' : null;

function AddMenu({ section }: { section: LibrarySection }) {
  const [open, setOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const onPointer = (event: PointerEvent) => {
      if (!menu.current?.parentElement?.contains(event.target as Node)) setOpen(false);
    };
    window.addEventListener('pointerdown', onPointer);
    return () => window.removeEventListener('pointerdown', onPointer);
  }, [open]);
  const add = async (picker: 'importSources' | 'folder') => {
    setOpen(false);
    setLibraryAlert('');
    if (useLibrary.getState().libraryRoot === '') {
      setLibraryAlert('Choose a library folder before adding files.');
      return;
    }
    try {
      await importFromLibraryView(await pickPaths(picker), importDestination(section), 'Adding files failed: ');
    } catch (error) {
      setLibraryAlert(`Adding files failed: ${errorText(error)}`);
    }
  };
  return (
    <span className="library-add">
      <button type="button" className="button primary" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        Add files / folders
      </button>
      {open && (
        <div
          ref={menu}
          className="library-add-menu"
          role="menu"
          aria-label="Add files / folders"
          onKeyDown={(event) => {
            if (event.key === 'Escape') setOpen(false);
          }}
        >
          <button type="button" role="menuitem" onClick={() => void add('importSources')}>
            <strong>Files…</strong>
            <span className="note">One or more PSDs or images</span>
          </button>
          <button type="button" role="menuitem" onClick={() => void add('folder')}>
            <strong>Folders…</strong>
            <span className="note">One or more folders, subfolders included</span>
          </button>
        </div>
      )}
    </span>
  );
}

/** The Library: the section chosen in the rail, under the folder it shows and the ways to add to it. */
export function LibraryView() {
  const section = useWindowStore((state) => state.librarySection);
  const visible = useWindowStore((state) => state.view === 'library');
  const libraryRoot = useSettings((state) => state.settings.libraryRoot);
  const settingsLoaded = useSettings((state) => state.loaded);
  const folder = useSectionFolder(section);
  const alert = useLibraryAlert((state) => state.alert);
  const dropping = useLibraryDrops(visible && section !== 'generated', importDestination(section));

  useEffect(() => connectLibraryView(), []);
  useEffect(() => {
    if (settingsLoaded) setLibraryRoot(libraryRoot);
  }, [libraryRoot, settingsLoaded]);

  const openFolder = () => {
    setLibraryAlert('');
    invoke('open_path', { path: folder }).catch((error: unknown) =>
      setLibraryAlert(`Could not open library folder: ${errorText(error)}`),
    );
  };

  return (
    <div className="library" data-dropping={dropping || undefined}>
      <header className="library-head">
        <span className="library-folder" title={folder}>
          {folder === '' ? 'Not selected' : folder}
        </span>
        <button type="button" className="button small" onClick={() => void chooseLibraryRoot()}>
          Change…
        </button>
        <button type="button" className="button small" disabled={folder === ''} onClick={openFolder}>
          Open in Files
        </button>
        <span className="library-spacer" />
        {section !== 'generated' && <AddMenu section={section} />}
      </header>
      {alert !== '' && (
        <div className="alert library-alert" role="alert">
          {alert}
        </div>
      )}
      {section === 'designs' && <DesignsSection />}
      {section === 'mockups' && <MockupsSection />}
      {section === 'mockup-images' && <MockupImagesSection />}
      {section === 'generated' && <ResultsSection />}
      {dropping && <div className="library-drop-hint">Drop files or folders to add them to your library</div>}
    </div>
  );
}
