import type { JsonValue } from '../../adapter/json';
import { isDesignImagePath } from '../../adapter/pickers';

export type DropZone = 'selected-designs' | 'selected-mockups' | 'library-designs' | 'library-mockups';

const ZONES: readonly string[] = ['selected-designs', 'selected-mockups', 'library-designs', 'library-mockups'];

/** The drop zone of the element under a point: the nearest ancestor carrying `data-drop-zone`. */
export function zoneOf(element: Element | null): DropZone | null {
  const zone = element?.closest('[data-drop-zone]')?.getAttribute('data-drop-zone') ?? null;
  return zone !== null && ZONES.includes(zone) ? (zone as DropZone) : null;
}

/** Local paths from a dragged `text/uri-list` (file URIs only; comment lines skipped). */
export function pathsFromUriList(text: string): string[] {
  const paths: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    const entry = line.trim();
    if (entry === '' || entry.startsWith('#') || !entry.toLowerCase().startsWith('file://')) continue;
    try {
      const url = new URL(entry);
      if (url.host !== '' && url.host !== 'localhost') continue;
      paths.push(decodeURIComponent(url.pathname));
    } catch {
      // not a URL: ignored
    }
  }
  return paths;
}

/** A pasted path: surrounding single or double quotes removed. */
export function pastedPath(text: string): string {
  const trimmed = text.trim();
  const quoted = /^(['"])(.*)\1$/.exec(trimmed);
  return quoted ? (quoted[2] ?? '') : trimmed;
}

export const UNSUPPORTED_DESIGN = 'Unsupported design file. Use PNG, JPG, JPEG, WEBP, SVG.';

/** Designs a drop on the selected designs adds: supported images only. */
export function droppedDesigns(paths: readonly string[]): string[] {
  return paths.filter(isDesignImagePath);
}

export const isPsdPath = (path: string) => path.trim().toLowerCase().endsWith('.psd');

/** A file-manager drag over the application window, as the shell reports it ("file-drop"). */
export interface NativeFileDrop {
  phase: 'enter' | 'over' | 'drop' | 'leave';
  /** The dropped files (on "drop"). */
  paths: string[];
  /** Where, in the page's CSS pixels (the shell's physical pixels divided by the device pixel ratio). */
  clientX: number;
  clientY: number;
}

const PHASES: readonly string[] = ['enter', 'over', 'drop', 'leave'];

/** Reads a "file-drop" payload ({phase, paths?, x, y} in physical pixels); null when it is not one. */
export function nativeFileDrop(payload: JsonValue, devicePixelRatio: number): NativeFileDrop | null {
  if (typeof payload !== 'object' || payload === null || Array.isArray(payload)) return null;
  const { phase, paths, x, y } = payload;
  if (typeof phase !== 'string' || !PHASES.includes(phase)) return null;
  const ratio = Number.isFinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
  const coordinate = (value: JsonValue | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value / ratio : 0);
  const texts = Array.isArray(paths) ? paths.filter((path): path is string => typeof path === 'string' && path !== '') : [];
  return { phase: phase as NativeFileDrop['phase'], paths: texts, clientX: coordinate(x), clientY: coordinate(y) };
}
