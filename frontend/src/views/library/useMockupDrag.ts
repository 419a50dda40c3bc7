import { useEffect, useRef, useState } from 'react';
import { editCollections, useCollectionsShelf } from '../../stores/collectionsShelf';
import { useLibrary } from '../../stores/library/libraryStore';
import { dragged, dragLabel, relativeToFolder, useLibraryView } from '../../stores/libraryView';

/** How far the pointer moves before a press on a card becomes a drag. */
const DRAG_DISTANCE = 6;

export interface DragLabel {
  text: string;
  x: number;
  y: number;
}

const collectionAt = (x: number, y: number) =>
  document.elementFromPoint(x, y)?.closest<HTMLElement>('[data-collection-id]')?.dataset.collectionId ?? null;

/**
 * Dragging mockup cards onto a collection of the shelf. A press that moves
 * more than 6 px drags the selection (when the card is part of it) or the
 * card; releasing over a collection adds them to it. Escape, pointer cancel
 * or leaving the window abort. Returns the press handler and the label that
 * follows the pointer.
 */
export function useMockupDrag(): { onPointerDown(path: string, event: React.PointerEvent): void; label: DragLabel | null } {
  const [label, setLabel] = useState<DragLabel | null>(null);
  const cleanup = useRef<(() => void) | null>(null);
  useEffect(() => () => cleanup.current?.(), []);

  const onPointerDown = (path: string, down: React.PointerEvent) => {
    if (down.button !== 0 || (down.target as HTMLElement).closest('button, input, select, a')) return;
    const start = { x: down.clientX, y: down.clientY };
    let paths: string[] | null = null;
    const labelFor = (x: number, y: number): DragLabel => {
      const id = collectionAt(x, y);
      const collection = useCollectionsShelf.getState().collections.find((entry) => entry.id === id) ?? null;
      return { text: dragLabel(paths?.length ?? 0, collection?.name ?? null), x, y };
    };
    const finish = (commitAt: { x: number; y: number } | null) => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onCancel);
      cleanup.current = null;
      setLabel(null);
      if (!paths || !commitAt) return;
      // The click that ends a drag selects nothing (it follows the release at once, or never).
      const swallow = (click: MouseEvent) => click.stopPropagation();
      window.addEventListener('click', swallow, { capture: true, once: true });
      setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
      const id = collectionAt(commitAt.x, commitAt.y);
      if (id === null) return;
      const { mockupsRoot } = useLibrary.getState();
      const psds = paths.map((entry) => relativeToFolder(mockupsRoot, entry)).filter((entry) => entry !== null);
      if (psds.length > 0) void editCollections({ op: 'addPsds', id, psds });
    };
    const onMove = (move: PointerEvent) => {
      if (!paths) {
        if (Math.hypot(move.clientX - start.x, move.clientY - start.y) <= DRAG_DISTANCE) return;
        paths = dragged(useLibraryView.getState().mockups.selected, path);
      }
      setLabel(labelFor(move.clientX, move.clientY));
    };
    const onUp = (up: PointerEvent) => finish({ x: up.clientX, y: up.clientY });
    const onCancel = () => finish(null);
    const onKey = (key: KeyboardEvent) => {
      if (key.key !== 'Escape' || !paths) return;
      key.stopPropagation();
      finish(null);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onCancel);
    cleanup.current = () => finish(null);
  };

  return { onPointerDown, label };
}
