import type { Box } from './rubberBand';

/**
 * Long walls draw only the rows near the scrolled view; the rest is empty
 * space of the same height, so the scroll bar and the layout stay as if
 * every item were drawn. Rows all have one height (the first drawn item's),
 * which holds for the walls' tiles and list rows.
 */
export interface WallGeometry {
  /** Items per row: the grid's `repeat(auto-fill, minmax(tile, 1fr))`, or 1 for a list. */
  columns: number;
  /** Width of one column in CSS pixels. */
  columnWidth: number;
  /** Height of one row in CSS pixels, without the gap. */
  rowHeight: number;
  /** Gap between rows and between columns. */
  gap: number;
}

export interface WallSlice {
  /** Index of the first drawn item (the start of a row). */
  start: number;
  /** One past the last drawn item. */
  end: number;
  /** Space above the first drawn row and below the last one. */
  padTop: number;
  padBottom: number;
}

/** Rows drawn beyond each edge of the view, so a wheel step rarely meets an empty row. */
export const OVERSCAN_ROWS = 3;

/** The columns CSS grid's auto-fill makes for a width: as many tiles of at least `minTile` as fit, at least one. */
export function gridGeometry(width: number, minTile: number, gap: number, rowHeight: number): WallGeometry {
  const columns = Math.max(1, Math.floor((width + gap) / (Math.max(1, minTile) + gap)));
  const columnWidth = Math.max(0, (width - gap * (columns - 1)) / columns);
  return { columns, columnWidth, rowHeight, gap };
}

export function listGeometry(width: number, gap: number, rowHeight: number): WallGeometry {
  return { columns: 1, columnWidth: Math.max(0, width), rowHeight, gap };
}

const rowPitch = (geometry: WallGeometry) => Math.max(1, geometry.rowHeight + geometry.gap);

/**
 * The items to draw for a view that runs from `viewTop` to `viewBottom`,
 * measured from the top of the wall's first row (so negative while the wall
 * starts below the view's top).
 */
export function wallSlice(count: number, geometry: WallGeometry, viewTop: number, viewBottom: number): WallSlice {
  const rows = Math.ceil(count / geometry.columns);
  if (rows === 0) return { start: 0, end: 0, padTop: 0, padBottom: 0 };
  const pitch = rowPitch(geometry);
  const clampRow = (row: number) => Math.min(rows, Math.max(0, row));
  const firstRow = clampRow(Math.floor(viewTop / pitch) - OVERSCAN_ROWS);
  let lastRow = clampRow(Math.ceil(viewBottom / pitch) + OVERSCAN_ROWS);
  // A wall below the view still draws a row, so its row height can be measured.
  if (lastRow <= firstRow) lastRow = Math.min(rows, firstRow + 1);
  return {
    start: firstRow * geometry.columns,
    end: Math.min(count, lastRow * geometry.columns),
    padTop: firstRow * pitch,
    padBottom: (rows - lastRow) * pitch,
  };
}

/** Where item `index` lies, relative to the top left of the wall's first row. */
export function itemBox(index: number, geometry: WallGeometry): Box {
  const row = Math.floor(index / geometry.columns);
  const column = index % geometry.columns;
  const left = column * (geometry.columnWidth + geometry.gap);
  const top = row * rowPitch(geometry);
  return { left, top, right: left + geometry.columnWidth, bottom: top + geometry.rowHeight };
}
