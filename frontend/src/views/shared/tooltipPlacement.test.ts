import { describe, expect, it } from 'vitest';
import { itemTooltip, tooltipPlacement } from './tooltipPlacement';

describe('tooltip placement', () => {
  const viewport = { width: 800, height: 600 };
  const tip = { width: 100, height: 30 };
  it('goes above when there is room, else below, and stays 8 px inside the window', () => {
    const cases: [{ left: number; top: number; width: number; height: number }, { left: number; top: number; side: string }][] = [
      [{ left: 300, top: 200, width: 40, height: 20 }, { left: 270, top: 164, side: 'above' }],
      [{ left: 300, top: 20, width: 40, height: 20 }, { left: 270, top: 46, side: 'below' }],
      [{ left: 0, top: 200, width: 20, height: 20 }, { left: 8, top: 164, side: 'above' }],
      [{ left: 790, top: 200, width: 10, height: 20 }, { left: 692, top: 164, side: 'above' }],
    ];
    for (const [anchor, placed] of cases) expect(tooltipPlacement(anchor, tip, viewport)).toEqual(placed);
  });

  it('names an item and its folder', () => {
    expect(itemTooltip('Front.psd', 'Tees')).toBe('Front.psd\nfolder : Tees');
    expect(itemTooltip('Front.psd', '')).toBe('Front.psd');
  });
});
