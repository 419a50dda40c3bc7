/** The result grid's zoom, in percent: 50 to 500 in steps of 10. */
export const ZOOM_MIN = 50;
export const ZOOM_MAX = 500;
export const ZOOM_STEP = 10;
export const ZOOM_DEFAULT = 150;

/** Tile width at 100 %, in CSS pixels. */
const TILE_AT_100 = 120;

/** The zoom after a key: "+" or "=" in, "-" or "_" out, "0" back to the default; null for other keys. */
export function zoomForKey(zoom: number, key: string): number | null {
  const clamp = (value: number) => Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, value));
  // Snap to the step first so a zoom set from elsewhere lands on the scale.
  const current = clamp(Math.round(zoom / ZOOM_STEP) * ZOOM_STEP);
  switch (key) {
    case '+':
    case '=':
      return clamp(current + ZOOM_STEP);
    case '-':
    case '_':
      return clamp(current - ZOOM_STEP);
    case '0':
      return ZOOM_DEFAULT;
    default:
      return null;
  }
}

/** A tile's width in CSS pixels at `zoom`. */
export function tileWidth(zoom: number): number {
  return Math.round((TILE_AT_100 * zoom) / 100);
}

/** `index` moved by `delta` within `count` entries, wrapping at both ends. */
export function wrapIndex(index: number, delta: number, count: number): number {
  if (count <= 0) return 0;
  return (((index + delta) % count) + count) % count;
}
