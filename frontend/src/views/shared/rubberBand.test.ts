import { describe, expect, it } from 'vitest';
import { applyBand, autoScrollStep, bandBox, bandMode, boxesTouch } from './rubberBand';

describe('rubber band', () => {
  it('selects by mode: plain replaces only this area, Shift adds, Ctrl toggles', () => {
    const before = new Set(['a', 'x']); // x lives in another area
    const area = new Set(['a', 'b', 'c']);
    const touched = new Set(['b', 'a']);
    expect([...applyBand('replace', before, area, new Set(['b']))].sort()).toEqual(['b', 'x']);
    expect([...applyBand('add', before, area, touched)].sort()).toEqual(['a', 'b', 'x']);
    expect([...applyBand('toggle', before, area, touched)].sort()).toEqual(['b', 'x']);
    expect(bandMode({ shiftKey: true, ctrlKey: true, metaKey: false })).toBe('add');
    expect(bandMode({ shiftKey: false, ctrlKey: false, metaKey: true })).toBe('toggle');
  });

  it('finds touching boxes whichever way the band was drawn', () => {
    const band = bandBox({ x: 50, y: 50 }, { x: 10, y: 10 });
    expect(band).toEqual({ left: 10, top: 10, right: 50, bottom: 50 });
    expect(boxesTouch(band, { left: 50, top: 50, right: 80, bottom: 80 })).toBe(true);
    expect(boxesTouch(band, { left: 51, top: 0, right: 80, bottom: 80 })).toBe(false);
  });

  it('scrolls near the edges in proportion to the depth', () => {
    const cases: [number, number][] = [
      [200, 0],
      [100, -18],
      [114, -9],
      [128, 0],
      [500, 18],
      [486, 9],
    ];
    for (const [y, step] of cases) expect(autoScrollStep(y, 100, 500)).toBe(step);
    expect(autoScrollStep(101, 100, 140)).toBe(-16); // zone is 10 px: a quarter of 40
  });
});
