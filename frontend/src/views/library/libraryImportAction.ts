import { errorText } from '../../adapter/commands';
import type { LibraryImportTarget } from '../../adapter/records';
import { useLibrary } from '../../stores/library/libraryStore';
import { importIntoLibrary } from '../../stores/libraryImport';
import { setLibraryAlert } from '../../stores/libraryView';

/**
 * Imports files or folders into the library from the Library view; the
 * dialog shows the progress and the listings follow the library channel.
 * A failure becomes the alert, after `failurePrefix`.
 */
export async function importFromLibraryView(
  paths: string[],
  destination: LibraryImportTarget | null,
  failurePrefix: string,
): Promise<void> {
  if (paths.length === 0) return;
  const root = useLibrary.getState().libraryRoot;
  if (root === '') {
    setLibraryAlert('Choose a library folder before adding files.');
    return;
  }
  try {
    await importIntoLibrary(root, paths, destination, setLibraryAlert);
  } catch (error) {
    setLibraryAlert(`${failurePrefix}${errorText(error)}`);
  }
}
