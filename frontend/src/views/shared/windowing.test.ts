import { describe, expect, it } from 'vitest';
import { gridGeometry, itemBox, listGeometry, OVERSCAN_ROWS, wallSlice } from './windowing';

describe('gridGeometry', () => {
  it.each([
    { width: 500, minTile: 100, gap: 8, columns: 4, columnWidth: 119 },
    { width: 432, minTile: 100, gap: 8, columns: 4, columnWidth: 102 },
    { width: 423, minTile: 100, gap: 8, columns: 3, columnWidth: 135.66666666666666 },
    { width: 50, minTile: 100, gap: 8, columns: 1, columnWidth: 50 },
    { width: 0, minTile: 100, gap: 8, columns: 1, columnWidth: 0 },
  ])('$width px of $minTile px tiles: $columns columns', ({ width, minTile, gap, columns, columnWidth }) => {
    const geometry = gridGeometry(width, minTile, gap, 150);
    expect(geometry.columns).toBe(columns);
    expect(geometry.columnWidth).toBeCloseTo(columnWidth, 9);
  });
});

describe('wallSlice', () => {
  // 4 columns, rows 92 px apart.
  const grid = gridGeometry(500, 100, 8, 84);
  const pitch = 92;
  it.each([
    {
      name: 'the top of a long wall draws the rows in view and the overscan below',
      count: 2000,
      view: [0, 460],
      want: { start: 0, end: (5 + OVERSCAN_ROWS) * 4, padTop: 0, padBottom: (500 - 8) * pitch },
    },
    {
      name: 'the middle draws the overscan on both sides, starting on a row',
      count: 2000,
      view: [100 * pitch + 10, 100 * pitch + 470],
      want: { start: 97 * 4, end: 109 * 4, padTop: 97 * pitch, padBottom: (500 - 109) * pitch },
    },
    {
      name: 'the end of the wall stops at the last item of a short last row',
      count: 1998,
      view: [490 * pitch, 500 * pitch],
      want: { start: 487 * 4, end: 1998, padTop: 487 * pitch, padBottom: 0 },
    },
    {
      name: 'a wall that starts below the view draws its first rows',
      count: 100,
      view: [-1000, -540],
      want: { start: 0, end: 4, padTop: 0, padBottom: 24 * pitch },
    },
    {
      name: 'a short wall draws everything',
      count: 7,
      view: [0, 900],
      want: { start: 0, end: 7, padTop: 0, padBottom: 0 },
    },
    { name: 'an empty wall draws nothing', count: 0, view: [0, 900], want: { start: 0, end: 0, padTop: 0, padBottom: 0 } },
  ])('$name', ({ count, view, want }) => {
    expect(wallSlice(count, grid, view[0]!, view[1]!)).toEqual(want);
  });

  it('keeps the wall as tall as if every row were drawn, wherever it is scrolled', () => {
    const list = listGeometry(300, 4, 52);
    for (const top of [0, 5000, 51_900, 103_000]) {
      const slice = wallSlice(2000, list, top, top + 700);
      const drawnRows = slice.end - slice.start;
      expect(slice.padTop + drawnRows * 56 + slice.padBottom).toBe(2000 * 56);
    }
  });
});

describe('itemBox', () => {
  it('places items by row and column, gaps between them', () => {
    const grid = gridGeometry(500, 100, 8, 84);
    expect(itemBox(0, grid)).toEqual({ left: 0, top: 0, right: 119, bottom: 84 });
    expect(itemBox(6, grid)).toEqual({ left: 254, top: 92, right: 373, bottom: 176 });
  });
});
