import { describe, expect, it } from 'vitest';
import { clampZoom, nextTheme, zoomAfterWheel, zoomForKey } from './appearance';

describe('interface zoom', () => {
  it('clamps to 0.5..2.0 with two decimals; anything else is 0.75', () => {
    const cases: [unknown, number][] = [
      [0.1, 0.5],
      [3, 2],
      [1.234, 1.23],
      ['1.5', 1.5],
      ['big', 0.75],
      [null, 0.75],
      [Number.NaN, 0.75],
    ];
    for (const [value, zoom] of cases) expect(clampZoom(value)).toBe(zoom);
  });

  it('turns wheel deltas into zoom steps', () => {
    expect(zoomAfterWheel(1, 3, 1)).toBe(0.96); // three lines down: 3 × 16 / 120 × 0.1
    expect(zoomAfterWheel(1, -120, 0)).toBe(1.1);
    expect(zoomAfterWheel(1, 1, 2)).toBe(0.67); // a page: 400 / 120 × 0.1
  });

  it('maps zoom keys', () => {
    expect(['+', '=', 'add', '-', '_', 'subtract', '0', 'a'].map((key) => zoomForKey(1, key))).toEqual([
      1.1,
      1.1,
      1.1,
      0.9,
      0.9,
      0.9,
      0.75,
      null,
    ]);
  });

  it('cycles the theme light → dark → system', () => {
    expect([nextTheme('light'), nextTheme('dark'), nextTheme('system')]).toEqual(['dark', 'system', 'light']);
  });
});
