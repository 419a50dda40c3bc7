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
