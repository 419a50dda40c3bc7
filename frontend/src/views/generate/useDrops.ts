import { useCallback, useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../../adapter/commands';
import { onShellEvent } from '../../adapter/events';
import { baseName, isInsideFolder } from '../../adapter/libraryPaths';
import { addDesigns, addTemporaryMockup, setMockupsSelected } from '../../stores/generate/generateState';
import { applyGenerate, setGenerateAlert } from '../../stores/generate/generateStore';
import { useLibrary } from '../../stores/library/libraryStore';
import { useAddToLibrary } from './AddToLibraryDialog';
import { designFromPath, useSlotCount } from './DesignsColumn';
import {
  type DropZone,
  droppedDesigns,
  isPsdPath,
  nativeFileDrop,
  pastedPath,
  pathsFromUriList,
  UNSUPPORTED_DESIGN,
  zoneOf,
} from './dropRouting';
import { isRenderRunning } from './renderControl';

const carriesFiles = (event: DragEvent) =>
  Array.from(event.dataTransfer?.types ?? []).some((type) => type === 'text/uri-list' || type === 'Files');

/**
 * Files dropped from the file manager onto the Generate view, routed by the
 * zone under the pointer; and paths pasted into the batch strip. Returns the
 * zone being dragged over (for highlighting).
 */
export function useDrops(active: boolean): DropZone | null {
  const [dragZone, setDragZone] = useState<DropZone | null>(null);
  const addToLibrary = useAddToLibrary();
  const count = useSlotCount();
  const activeRef = useRef(active);
  activeRef.current = active;

  const isLibraryDesign = useCallback(
    (path: string) => isInsideFolder(path, useLibrary.getState().designsRoot),
    [],
  );

  const addDesignPaths = useCallback(
    (paths: string[]) =>
      applyGenerate((state) => addDesigns(state, paths.map((path) => designFromPath(path, !isLibraryDesign(path))), count)),
    [count, isLibraryDesign],
  );

  const dropOnMockups = useCallback(async (paths: string[]) => {
    const listed = new Set(useLibrary.getState().sets.flatMap((set) => set.psdFiles.map((psd) => psd.path)));
    for (const path of paths) {
      if (!isPsdPath(path)) {
        setGenerateAlert('Drop PSD files into selected mockups.');
        continue;
      }
      if (listed.has(path)) {
        applyGenerate((state) => setMockupsSelected(state, [path], true));
        continue;
      }
      try {
        const scan = await invoke('scan_template', { path });
        if (scan.status !== 'usable') setGenerateAlert(`Adding ${baseName(path)} failed: ${scan.unsupportedReason ?? ''}`);
        else applyGenerate((state) => addTemporaryMockup(state, scan));
      } catch (error) {
        setGenerateAlert(`Adding ${baseName(path)} failed: ${errorText(error)}`);
      }
    }
  }, []);

  // Dropped paths go where the zone under the pointer says.
  const routeDrop = useCallback(
    (zone: DropZone | null, paths: string[]) => {
      if (!zone || paths.length === 0) return;
      setGenerateAlert('');
      if (zone === 'selected-designs') addDesignPaths(droppedDesigns(paths));
      else if (zone === 'selected-mockups') void dropOnMockups(paths);
      else if (useLibrary.getState().libraryRoot !== '') {
        if (zone === 'library-designs') void addToLibrary(paths, 'designs', 'Designs');
        else void addToLibrary(paths, null, 'Mockups');
      }
    },
    [addDesignPaths, dropOnMockups, addToLibrary],
  );

  useEffect(() => {
    const zoneAt = (x: number, y: number) => zoneOf(document.elementFromPoint(x, y));
    const onDragOver = (event: DragEvent) => {
      if (!activeRef.current || !carriesFiles(event)) return;
      event.preventDefault();
      const zone = zoneAt(event.clientX, event.clientY);
      if (event.dataTransfer) event.dataTransfer.dropEffect = zone && !isRenderRunning() ? 'copy' : 'none';
      setDragZone(zone);
    };
    const onDragLeave = (event: DragEvent) => {
      if (event.relatedTarget === null) setDragZone(null);
    };
    const onDrop = (event: DragEvent) => {
      setDragZone(null);
      if (!activeRef.current || !carriesFiles(event)) return;
      event.preventDefault();
      if (isRenderRunning()) return;
      routeDrop(zoneAt(event.clientX, event.clientY), pathsFromUriList(event.dataTransfer?.getData('text/uri-list') ?? ''));
    };
    // The application window reports file-manager drags itself.
    const offNative = onShellEvent('file-drop', (payload) => {
      const drop = nativeFileDrop(payload, window.devicePixelRatio);
      if (!drop || !activeRef.current) return;
      if (drop.phase === 'leave') setDragZone(null);
      else if (drop.phase !== 'drop') setDragZone(zoneAt(drop.clientX, drop.clientY));
      else {
        setDragZone(null);
        if (!isRenderRunning()) routeDrop(zoneAt(drop.clientX, drop.clientY), drop.paths);
      }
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
  }, [routeDrop]);

  useEffect(() => {
    const onPaste = (event: ClipboardEvent) => {
      if (!activeRef.current || isRenderRunning()) return;
      const strip = document.querySelector('[data-drop-zone="selected-designs"]');
      if (!strip || !(strip.matches(':hover') || strip.contains(document.activeElement))) return;
      const text = event.clipboardData?.getData('text/plain') ?? '';
      if (text.trim() === '') return;
      event.preventDefault();
      const path = pastedPath(text);
      if (droppedDesigns([path]).length === 0) {
        setGenerateAlert(UNSUPPORTED_DESIGN);
        return;
      }
      invoke('file_exists', { path })
        .then((exists) => {
          if (!exists) setGenerateAlert(`File not found: ${path}`);
          else addDesignPaths([path]);
        })
        .catch((error: unknown) => setGenerateAlert(`File not found: ${path} (${errorText(error)})`));
    };
    document.addEventListener('paste', onPaste);
    return () => document.removeEventListener('paste', onPaste);
  }, [addDesignPaths]);

  return dragZone;
}
