import { useCallback } from 'react';
import { errorText } from '../../adapter/commands';
import type { LibraryImportTarget } from '../../adapter/records';
import { addDesigns } from '../../stores/generate/generateState';
import { applyGenerate, setGenerateAlert } from '../../stores/generate/generateStore';
import { closeImportDialog, importIntoLibrary } from '../../stores/libraryImport';
import { listDesigns, refreshLibrary, useLibrary } from '../../stores/library/libraryStore';
import { isRenderRunning } from './renderControl';
import { designFromPath, useSlotCount } from './DesignsColumn';

/**
 * The Generate view's way into the library: imports the files, then takes
 * in what was copied (designs join the batch, mockups trigger a refresh) and
 * notes files that were dropped on the other column.
 */
export function useAddToLibrary() {
  const count = useSlotCount();
  return useCallback(
    async (paths: string[], destination: LibraryImportTarget | null, column: 'Designs' | 'Mockups') => {
      if (isRenderRunning()) {
        setGenerateAlert('Wait for the render to finish before adding to the library.');
        return;
      }
      const root = useLibrary.getState().libraryRoot;
      try {
        const finished = await importIntoLibrary(root, paths, destination, setGenerateAlert);
        if (!finished) return;
        const added = finished.added;
        const designs = added.filter((entry) => entry.item.library === 'designs');
        const mockups = added.filter((entry) => entry.item.library === 'mockups');
        if (designs.length > 0) {
          applyGenerate((state) => addDesigns(state, designs.map((entry) => designFromPath(entry.path, false)), count));
          void listDesigns();
        }
        if (mockups.length > 0) void refreshLibrary();
        const elsewhere = column === 'Designs' ? mockups.length : designs.length;
        if (elsewhere > 0) {
          const noun = column === 'Designs' ? (elsewhere === 1 ? 'mockup' : 'mockups') : elsewhere === 1 ? 'design' : 'designs';
          const other = column === 'Designs' ? 'Mockups' : 'Designs';
          setGenerateAlert(`Dropped on ${column}: ${elsewhere} ${noun} filed under ${other}.`);
        }
        if (destination === 'designs' && finished.errors.length === 0 && finished.skipped.length === 0) closeImportDialog();
      } catch (error) {
        setGenerateAlert(`${column === 'Designs' ? 'Adding designs failed: ' : 'Adding mockups failed: '}${errorText(error)}`);
      }
    },
    [count],
  );
}
