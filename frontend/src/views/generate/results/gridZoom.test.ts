import { describe, expect, it } from 'vitest';
import { tileWidth, wrapIndex, zoomForKey } from './gridZoom';

describe('grid zoom', () => {
  it.each([
    { zoom: 150, key: '+', want: 160 },
    { zoom: 150, key: '=', want: 160 },
    { zoom: 150, key: '-', want: 140 },
    { zoom: 150, key: '_', want: 140 },
    { zoom: 320, key: '0', want: 150 },
    { zoom: 500, key: '+', want: 500 },
    { zoom: 50, key: '-', want: 50 },
    { zoom: 60, key: '-', want: 50 },
    { zoom: 153, key: '+', want: 160 },
    { zoom: 150, key: 'a', want: null },
    { zoom: 150, key: 'ArrowUp', want: null },
  ])('$zoom % with "$key" is $want', ({ zoom, key, want }) => {
    expect(zoomForKey(zoom, key)).toBe(want);
  });

  it('scales tiles with the zoom', () => {
    expect([50, 100, 150, 500].map(tileWidth)).toEqual([60, 120, 180, 600]);
  });
});

describe('viewer steps', () => {
  it.each([
    { index: 0, delta: 1, count: 3, want: 1 },
    { index: 2, delta: 1, count: 3, want: 0 },
    { index: 0, delta: -1, count: 3, want: 2 },
    { index: 0, delta: -1, count: 1, want: 0 },
    { index: 0, delta: 1, count: 0, want: 0 },
  ])('$index by $delta of $count is $want', ({ index, delta, count, want }) => {
    expect(wrapIndex(index, delta, count)).toBe(want);
  });
});
