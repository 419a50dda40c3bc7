import { useEffect, useRef, useState } from 'react';
import { onShellEvent } from '../../adapter/events';
import type { LibraryImportTarget } from '../../adapter/records';
import { setLibraryAlert } from '../../stores/libraryView';
import { nativeFileDrop, pathsFromUriList } from '../generate/dropRouting';
import { importFromLibraryView } from './libraryImportAction';

const carriesFiles = (event: DragEvent) =>
  Array.from(event.dataTransfer?.types ?? []).some((type) => type === 'text/uri-list' || type === 'Files');

/**
 * Files and folders dropped from the file manager anywhere on the Library
 * view go into the library (`destination` for images, PSDs to the mockups).
 * Returns whether files are being dragged over the view.
 */
export function useLibraryDrops(active: boolean, destination: LibraryImportTarget | null): boolean {
  const [over, setOver] = useState(false);
  const latest = useRef({ active, destination });
  latest.current = { active, destination };

  useEffect(() => {
    const onDragOver = (event: DragEvent) => {
      if (!latest.current.active || !carriesFiles(event)) return;
      event.preventDefault();
      if (event.dataTransfer) event.dataTransfer.dropEffect = 'copy';
      setOver(true);
    };
    const onDragLeave = (event: DragEvent) => {
      if (event.relatedTarget === null) setOver(false);
    };
    const importDropped = (paths: string[]) => {
      if (paths.length === 0) return;
      setLibraryAlert('');
      void importFromLibraryView(paths, latest.current.destination, 'Adding files failed: ');
    };
    const onDrop = (event: DragEvent) => {
      setOver(false);
      if (!latest.current.active || !carriesFiles(event)) return;
      event.preventDefault();
      importDropped(pathsFromUriList(event.dataTransfer?.getData('text/uri-list') ?? ''));
    };
    // The application window reports file-manager drags itself.
    const offNative = onShellEvent('file-drop', (payload) => {
      const drop = nativeFileDrop(payload, window.devicePixelRatio);
      if (!drop || !latest.current.active) return;
      setOver(drop.phase === 'enter' || drop.phase === 'over');
      if (drop.phase === 'drop') importDropped(drop.paths);
    });
    window.addEventListener('dragover', onDragOver);
    window.addEventListener('dragleave', onDragLeave);
    window.addEventListener('drop', onDrop);
    return () => {
      offNative();
      window.removeEventListener('dragover', onDragOver);
      window.removeEventListener('dragleave', onDragLeave);
      window.removeEventListener('drop', onDrop);
    };
  }, []);
  return over && active;
}
