import { editCollections, useCollectionsShelf } from '../../stores/collectionsShelf';
import { useLibrary } from '../../stores/library/libraryStore';
import { dragged, dragLabel, relativeToFolder, useLibraryView } from '../../stores/libraryView';
import { type DragLabel, usePointerDrag } from '../shared/usePointerDrag';

export type { DragLabel };

/**
 * Dragging mockup cards onto a collection of the shelf: the selection (when
 * the card is part of it) or the card; releasing over a collection adds them.
 */
export function useMockupDrag(): { onPointerDown(path: string, event: React.PointerEvent): void; label: DragLabel | null } {
  return usePointerDrag<string[]>({
    begin: (path) => dragged(useLibraryView.getState().mockups.selected, path),
    targetAt: (x, y) =>
      document.elementFromPoint(x, y)?.closest<HTMLElement>('[data-collection-id]')?.dataset.collectionId ?? null,
    label: (paths, id) => {
      const collection = useCollectionsShelf.getState().collections.find((entry) => entry.id === id) ?? null;
      return dragLabel(paths.length, collection?.name ?? null);
    },
    drop: (paths, id) => {
      const { mockupsRoot } = useLibrary.getState();
      const psds = paths.map((entry) => relativeToFolder(mockupsRoot, entry)).filter((entry) => entry !== null);
      if (psds.length > 0) void editCollections({ op: 'addPsds', id, psds });
    },
  });
}
