import { create } from 'zustand';
import { errorText, invoke } from '../adapter/commands';
import { debugLog } from '../adapter/debugLog';
import { baseName } from '../adapter/libraryPaths';
import type { LibraryImportItemDto, LibraryImportTarget } from '../adapter/records';
import { notifyChange } from '../adapter/changeChannels';
import { withLibraryWork } from './library/libraryStore';

export interface ImportedItem {
  item: LibraryImportItemDto;
  path: string;
}

export interface ImportProgress {
  phase: 'importing' | 'complete' | 'error';
  items: LibraryImportItemDto[];
  current: number;
  processed: number;
  added: ImportedItem[];
  errors: string[];
  skipped: string[];
}

export const useLibraryImport = create<{ progress: ImportProgress | null }>()(() => ({ progress: null }));

const NOUNS: Record<LibraryImportTarget, [string, string]> = {
  'mockup-images': ['mockup image', 'mockup images'],
  mockups: ['mockup', 'mockups'],
  designs: ['design', 'designs'],
};

const counted = (count: number, [one, many]: [string, string]) => `${count} ${count === 1 ? one : many}`;
const filesSkipped = (count: number) => `${count} ${count === 1 ? 'file' : 'files'} skipped.`;

/** "Nothing added." with the skipped files, when a plan has nothing to copy. */
export function nothingAddedText(skipped: readonly string[]): string {
  const parts = ['Nothing added.'];
  if (skipped.length > 0) parts.push(filesSkipped(skipped.length), skipped.join('; '));
  return parts.join(' ');
}

/** The summary line of a finished import: what was added by kind, failures and skips. */
export function importSummary(progress: Pick<ImportProgress, 'added' | 'errors' | 'skipped'>): string {
  const counts = (['mockup-images', 'mockups', 'designs'] as const)
    .map((kind) => [kind, progress.added.filter((added) => added.item.library === kind).length] as const)
    .filter(([, count]) => count > 0)
    .map(([kind, count]) => counted(count, NOUNS[kind]));
  const parts = [counts.length > 0 ? `${counts.join(' and ')} added.` : 'Nothing added.'];
  if (progress.errors.length > 0) parts.push(`${progress.errors.length} failed.`);
  if (progress.skipped.length > 0) parts.push(filesSkipped(progress.skipped.length));
  return parts.join(' ');
}

/**
 * Plans and runs an import into the library, one item at a time; the dialog
 * follows `useLibraryImport`. Returns the finished import, or null when nothing
 * could be (then `onNothing` gets the alert text and no dialog opens).
 */
export async function importIntoLibrary(
  libraryRoot: string,
  sourcePaths: string[],
  destination: LibraryImportTarget | null,
  onNothing: (alert: string) => void,
): Promise<ImportProgress | null> {
  return withLibraryWork(async () => {
    const plan = destination
      ? await invoke('prepare_library_import_to', { libraryRoot, sourcePaths, imageDestination: destination })
      : await invoke('prepare_library_import', { libraryRoot, sourcePaths });
    const skipped = plan.rejected.map((rejected) => `${baseName(rejected.path)}: ${rejected.error}`);
    if (plan.items.length === 0) {
      onNothing(nothingAddedText(skipped));
      return null;
    }
    let progress: ImportProgress = {
      phase: 'importing',
      items: plan.items,
      current: 0,
      processed: 0,
      added: [],
      errors: [],
      skipped,
    };
    const publish = () => useLibraryImport.setState({ progress });
    publish();
    for (const [index, item] of plan.items.entries()) {
      progress = { ...progress, current: index };
      publish();
      try {
        const path = await invoke('import_library_item', { libraryRoot, item });
        progress = { ...progress, added: [...progress.added, { item, path }] };
      } catch (error) {
        progress = { ...progress, errors: [...progress.errors, `${item.name}: ${errorText(error)}`] };
      }
      progress = { ...progress, processed: index + 1 };
      publish();
    }
    progress = { ...progress, phase: progress.errors.length > 0 ? 'error' : 'complete' };
    publish();
    debugLog('library.import.complete', { added: progress.added.length, errors: progress.errors.length });
    if (progress.added.length > 0) notifyChange('library', 'import');
    return progress;
  });
}

export function closeImportDialog(): void {
  useLibraryImport.setState({ progress: null });
}
