export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

const GAP = 6;
const MARGIN = 8;

/**
 * Where a tooltip goes: centred above its control, or below it when there is
 * no room above; always kept 8 px inside the window.
 */
export function tooltipPlacement(
  anchor: Rect,
  tip: { width: number; height: number },
  viewport: { width: number; height: number },
): { left: number; top: number; side: 'above' | 'below' } {
  const above = anchor.top - GAP - tip.height;
  const side = above >= MARGIN ? 'above' : 'below';
  const top = side === 'above' ? above : Math.min(anchor.top + anchor.height + GAP, viewport.height - MARGIN - tip.height);
  const centred = anchor.left + anchor.width / 2 - tip.width / 2;
  const left = Math.max(MARGIN, Math.min(centred, viewport.width - MARGIN - tip.width));
  return { left, top: Math.max(MARGIN, top), side };
}

/** An item tile's tooltip: its file name, and "folder : " with the folder when the path has one. */
export function itemTooltip(name: string, folder: string): string {
  return folder === '' ? name : `${name}\nfolder : ${folder}`;
}
