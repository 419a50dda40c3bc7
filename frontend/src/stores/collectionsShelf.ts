import { create } from 'zustand';
import { notifyChange } from '../adapter/changeChannels';
import { errorText, invoke } from '../adapter/commands';
import { debugLog } from '../adapter/debugLog';
import type { CollectionEditRequest, ListedCollection } from '../adapter/records';

export interface CollectionsShelfState {
  libraryRoot: string;
  collections: ListedCollection[];
  loaded: boolean;
  /** The shelf's status line: the message of the last edit, or why reading or writing failed. */
  status: string;
  /** The collection whose mockups are outlined on the wall. */
  highlighted: string | null;
}

export const useCollectionsShelf = create<CollectionsShelfState>()(() => ({
  libraryRoot: '',
  collections: [],
  loaded: false,
  status: '',
  highlighted: null,
}));

let readGeneration = 0;
// Edits are chained: each starts after the one before has been written.
let writes: Promise<unknown> = Promise.resolve();

/** Reads the collections of a library root; only the newest answer is used. */
export async function loadCollections(libraryRoot: string): Promise<void> {
  const generation = ++readGeneration;
  if (libraryRoot !== useCollectionsShelf.getState().libraryRoot) {
    useCollectionsShelf.setState({ libraryRoot, collections: [], loaded: false, status: '', highlighted: null });
  }
  if (libraryRoot === '') return;
  try {
    const listing = await invoke('load_collections', { libraryRoot });
    if (generation !== readGeneration) return;
    const highlighted = useCollectionsShelf.getState().highlighted;
    useCollectionsShelf.setState({
      collections: listing.collections,
      loaded: true,
      highlighted: listing.collections.some((collection) => collection.id === highlighted) ? highlighted : null,
    });
  } catch (error) {
    if (generation !== readGeneration) return;
    useCollectionsShelf.setState({ loaded: true, status: `Collections could not be read: ${errorText(error)}` });
  }
}

/**
 * Sends one edit to the shell (which checks, writes and answers the shelf's
 * message); resolves with whether it changed anything. Failures end up in
 * the status line.
 */
export function editCollections(edit: CollectionEditRequest): Promise<boolean> {
  const write = writes.then(async () => {
    const { libraryRoot } = useCollectionsShelf.getState();
    if (libraryRoot === '') return false;
    try {
      const result = await invoke('edit_collections', { libraryRoot, edit });
      readGeneration += 1;
      useCollectionsShelf.setState({ collections: result.collections, loaded: true, status: result.message });
      if (result.changed) notifyChange('collections', 'library-shelf');
      debugLog('library.collections.edit', { op: edit.op, changed: result.changed });
      return result.changed;
    } catch (error) {
      useCollectionsShelf.setState({ status: `Collections not saved: ${errorText(error)}` });
      debugLog('library.collections.edit-failed', { op: edit.op, error: errorText(error) });
      return false;
    }
  });
  writes = write;
  return write;
}

/** Click on a collection: outline its mockups, or stop when it already was. */
export function toggleHighlight(id: string): void {
  useCollectionsShelf.setState((state) => ({ highlighted: state.highlighted === id ? null : id }));
}
