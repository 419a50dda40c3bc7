export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export type BandMode = 'replace' | 'add' | 'toggle';

/** The box between the press point and the pointer. */
export function bandBox(start: { x: number; y: number }, current: { x: number; y: number }): Box {
  return {
    left: Math.min(start.x, current.x),
    top: Math.min(start.y, current.y),
    right: Math.max(start.x, current.x),
    bottom: Math.max(start.y, current.y),
  };
}

export const boxesTouch = (a: Box, b: Box) => a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;

/** Plain replaces (only this area's items), Shift adds, Ctrl or Cmd toggles. */
export function bandMode(event: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }): BandMode {
  if (event.shiftKey) return 'add';
  if (event.ctrlKey || event.metaKey) return 'toggle';
  return 'replace';
}

/** The selection a band makes from the one before it. */
export function applyBand(
  mode: BandMode,
  before: ReadonlySet<string>,
  areaKeys: ReadonlySet<string>,
  touched: ReadonlySet<string>,
): Set<string> {
  if (mode === 'add') return new Set([...before, ...touched]);
  if (mode === 'toggle') {
    const next = new Set(before);
    for (const key of touched) {
      if (next.has(key)) next.delete(key);
      else next.add(key);
    }
    return next;
  }
  return new Set([...[...before].filter((key) => !areaKeys.has(key)), ...touched]);
}

/**
 * How far the area scrolls this frame while the pointer is near its top or
 * bottom edge: within a zone of up to 28 px (a quarter of the height at
 * most), up to 18 px, in proportion to the depth into the zone.
 */
export function autoScrollStep(pointerY: number, top: number, bottom: number): number {
  const zone = Math.min(28, (bottom - top) / 4);
  if (zone <= 0) return 0;
  if (pointerY < top + zone) return -Math.round((Math.min(zone, top + zone - pointerY) / zone) * 18);
  if (pointerY > bottom - zone) return Math.round((Math.min(zone, pointerY - (bottom - zone)) / zone) * 18);
  return 0;
}
