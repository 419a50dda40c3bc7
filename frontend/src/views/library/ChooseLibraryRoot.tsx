import { errorText } from '../../adapter/commands';
import { pickPaths } from '../../adapter/pickers';
import { resetThumbnails } from '../../stores/library/thumbnails';
import { applyLibraryView, clearAllFilters, setLibraryAlert } from '../../stores/libraryView';
import { updateSettings } from '../../stores/settingsStore';
import { EmptyCard } from './SectionParts';

/** Picks a new library root and stores it; every search and filter starts over, and thumbnails are made afresh. */
export async function chooseLibraryRoot(): Promise<void> {
  setLibraryAlert('');
  try {
    const [folder] = await pickPaths('folder', 'Choose library folder');
    if (!folder) return;
    await updateSettings({ libraryRoot: folder });
    applyLibraryView(clearAllFilters);
    resetThumbnails();
  } catch (error) {
    setLibraryAlert(`Could not change the mockup folder: ${errorText(error)}`);
  }
}

/** The card shown while a section has no folder: choosing one sets the library root. */
export function ChooseFolderCard({ title }: { title: string }) {
  return (
    <EmptyCard title={title}>
      <button type="button" className="button primary" onClick={() => void chooseLibraryRoot()}>
        Choose folder
      </button>
    </EmptyCard>
  );
}
