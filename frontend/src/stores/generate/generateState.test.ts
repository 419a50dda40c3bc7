import { describe, expect, it } from 'vitest';
import type { BatchDesign, TemplateScanRecord } from '../../adapter/records';
import { durationText, estimateText, plannedImageCount } from './estimate';
import {
  addDesigns,
  afterListing,
  batchSelection,
  clampSplit,
  clickBatchDesign,
  dropUnusedTemporaryDesigns,
  initialGenerateState,
  removeDesigns,
  renameDesign,
  slotCount,
} from './generateState';

const design = (name: string, temporary = false): BatchDesign => ({ id: `path:/d/${name}`, path: `/d/${name}`, name, temporary });
const scan = (path: string, placements: number, status: 'usable' | 'unsupported' = 'usable'): TemplateScanRecord => ({
  path,
  name: path.split('/').pop() ?? path,
  width: 1000,
  height: 1000,
  status,
  placements: Array.from({ length: placements }, (_, i) => ({
    id: `placement-${i + 1}`,
    label: '',
    color: '',
    sourceLayerPath: '',
    targetQuad: [],
    opacity: 1,
    blendMode: 'normal',
  })),
});

describe('placement slots', () => {
  it('puts added designs into the current slot and every empty slot, in batch order', () => {
    let state = addDesigns(initialGenerateState, [design('b')], 3);
    expect(state.slots).toEqual([['path:/d/b'], ['path:/d/b'], ['path:/d/b']]);
    state = { ...state, currentSlot: 1 };
    state = clickBatchDesign(state, 'path:/d/b', 3); // leaves slot 2 only
    expect(state.slots).toEqual([['path:/d/b'], [], ['path:/d/b']]);
    state = addDesigns(state, [design('a')], 3); // slot 2 is now empty and current; 1 and 3 are full
    expect(state.slots).toEqual([['path:/d/b'], ['path:/d/a'], ['path:/d/b']]);
    state = clickBatchDesign(state, 'path:/d/b', 3); // back into slot 2, in batch order (b was added first)
    expect(state.slots[1]).toEqual(['path:/d/b', 'path:/d/a']);
  });

  it('lets a temporary design leave the batch when its last slot lets it go, and removes designs from every slot', () => {
    let state = addDesigns(initialGenerateState, [design('t', true), design('l')], 1);
    state = clickBatchDesign(state, 'path:/d/t', 1);
    expect(state.designs.map((d) => d.name)).toEqual(['l']);
    state = clickBatchDesign(state, 'path:/d/l', 1);
    expect(state.designs.map((d) => d.name)).toEqual(['l']); // library designs stay in the batch
    state = addDesigns(state, [design('x')], 2);
    state = removeDesigns(state, ['path:/d/x']);
    expect(state.slots.flat()).not.toContain('path:/d/x');
  });

  it('drops temporary designs in no slot, keeps renamed designs in place', () => {
    let state = addDesigns(initialGenerateState, [design('a'), design('t', true)], 1);
    state = { ...state, slots: [['path:/d/a']] };
    expect(dropUnusedTemporaryDesigns(state).designs.map((d) => d.name)).toEqual(['a']);
    state = renameDesign(state, '/d/a', '/d/z.png', 'z.png');
    expect(state.designs[0]).toMatchObject({ id: 'path:/d/z.png', name: 'z.png' });
    expect(state.slots[0]).toEqual(['path:/d/z.png']);
  });

  it('counts slots by the most placements among selected usable mockups', () => {
    const scans: Record<string, TemplateScanRecord> = { a: scan('a', 1), b: scan('b', 3), c: scan('c', 5, 'unsupported') };
    expect(slotCount(['a', 'b', 'c'], (path) => scans[path])).toBe(3);
    expect(slotCount([], (path) => scans[path])).toBe(1);
  });
});

describe('mockup selection upkeep', () => {
  const sets = [{ path: '/m/S', name: 'S', psdFiles: ['a', 'b'].map((n) => ({ path: `/m/S/${n}.psd`, name: `${n}.psd`, sizeBytes: 1, modifiedMs: 1 })) }];
  it('selects newly usable mockups once per listing run and drops unlisted selections', () => {
    const scans = { '/m/S/a.psd': scan('/m/S/a.psd', 1), '/m/S/b.psd': scan('/m/S/b.psd', 1, 'unsupported') };
    let state = { ...initialGenerateState, selectedMockups: ['/gone.psd'] };
    state = afterListing(state, sets, scans, 1, true);
    expect(state.selectedMockups).toEqual(['/m/S/a.psd']);
    state = { ...state, selectedMockups: [] }; // the user deselects it
    expect(afterListing(state, sets, scans, 2, true).selectedMockups).toEqual([]); // not selected again
  });

  it('builds the batch selection in listing order with temporary mockups last', () => {
    const scans = { '/m/S/a.psd': scan('/m/S/a.psd', 2), '/m/S/b.psd': scan('/m/S/b.psd', 1) };
    let state = addDesigns(initialGenerateState, [design('a')], 2);
    state = { ...state, selectedMockups: ['/tmp/t.psd', '/m/S/b.psd', '/m/S/a.psd'], temporaryMockups: [scan('/tmp/t.psd', 1)] };
    const selection = batchSelection(state, sets, scans, 2, 'p');
    expect(selection.mockups.map((m) => [m.path, m.setPath])).toEqual([
      ['/m/S/a.psd', '/m/S'],
      ['/m/S/b.psd', '/m/S'],
      ['/tmp/t.psd', '/tmp/t.psd'],
    ]);
    expect(selection.slots.map((slot) => slot.map((d) => d.name))).toEqual([['a'], ['a']]);
  });

  it('clamps the split to 20..80 with one decimal', () => {
    expect([clampSplit(5), clampSplit(95), clampSplit(33.333), clampSplit(Number.NaN)]).toEqual([20, 80, 33.3, 50]);
  });
});

describe('estimate', () => {
  const mockup = (placements: number, size = 1000) => ({
    path: 'x',
    name: 'x',
    setPath: 's',
    placementIds: Array.from({ length: placements }, (_, i) => `placement-${i + 1}`),
    width: size,
    height: size,
  });
  it('multiplies slot sizes per mockup without overflow', () => {
    expect(plannedImageCount([3, 2], [mockup(2), mockup(1), mockup(0)])).toBe(9n);
    expect(plannedImageCount([100000, 100000, 100000, 100000], [mockup(4)])).toBe(10n ** 20n);
  });
  it('writes the tooltip and its time table', () => {
    expect(estimateText([2], [mockup(1), mockup(1)], undefined)).toBe('2 designs × 2 mockups 4 images · ~3 s');
    expect(estimateText([1, 3], [mockup(2)], undefined)).toBe('1 × 3 designs per placement · 1 mockup 3 images · ~3 s');
    expect(estimateText([0], [], undefined)).toBe('0 designs × 0 mockups 0 images');
    expect([durationText(0.2), durationText(59.4), durationText(90), durationText(3600), durationText(5400)]).toEqual([
      '~1 s',
      '~59 s',
      '~2 min',
      '~1 h',
      '~1.5 h',
    ]);
  });
});
