import { type RefObject, useEffect, useMemo } from 'react';
import { clickSelection, keepExisting, setSelection, useLibraryView } from '../../stores/libraryView';
import type { LibrarySection } from '../../stores/windowStore';
import { useRubberBand } from '../shared/useRubberBand';

/**
 * A section's card selection: clicks (plain, Ctrl/Cmd, Shift from the
 * anchor) over the cards as shown, rubber bands over the wall, and keys
 * that no longer exist dropped after each listing.
 */
export function useCardSelection(section: LibrarySection, shownKeys: readonly string[], allKeys: readonly string[], wall: RefObject<HTMLDivElement | null>) {
  const view = useLibraryView((state) => state[section]);
  const selected = useMemo(() => new Set(view.selected), [view.selected]);

  useEffect(() => {
    const current = useLibraryView.getState()[section];
    const next = keepExisting(current, new Set(allKeys));
    if (next !== current) setSelection(section, next);
  }, [section, allKeys]);

  useRubberBand({
    area: wall,
    disabled: false,
    live: true,
    clearOnClick: true,
    selection: () => new Set(useLibraryView.getState()[section].selected),
    apply: (next) => setSelection(section, { selected: [...next], anchor: useLibraryView.getState()[section].anchor }),
  });

  const click = (key: string, event: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }) => {
    const current = useLibraryView.getState()[section];
    setSelection(section, clickSelection(current, shownKeys, key, event));
  };
  return { selected, click };
}
