/**
 * The interface zoom scales the whole page, and engines disagree on whether
 * pointer and rectangle coordinates are scaled with it. This is the factor
 * between those coordinates and the CSS pixels that `left`/`top` use: the
 * root's drawn width over its layout width (1 when they agree).
 */
export function layoutScale(): number {
  const root = document.documentElement;
  const drawn = root.getBoundingClientRect().width;
  const layout = root.offsetWidth;
  return drawn > 0 && layout > 0 ? drawn / layout : 1;
}

/** A point from pointer or rectangle coordinates in the CSS pixels of a fixed-position element. */
export function toLayoutPoint(x: number, y: number): { x: number; y: number } {
  const scale = layoutScale();
  return { x: x / scale, y: y / scale };
}

/** The window's size in the CSS pixels of a fixed-position element. */
export function layoutViewport(): { width: number; height: number } {
  const scale = layoutScale();
  return { width: window.innerWidth / scale, height: window.innerHeight / scale };
}
