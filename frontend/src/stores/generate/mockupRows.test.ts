import { describe, expect, it } from 'vitest';
import type { TemplateScanRecord, TemplateSetDto } from '../../adapter/records';
import { mockupRows } from './mockupRows';

const scan = (path: string, status: 'usable' | 'unsupported'): TemplateScanRecord => ({
  path,
  name: path.split('/').pop() ?? path,
  width: 10,
  height: 10,
  status,
  placements: [],
});
const psd = (path: string) => ({ path, name: path.split('/').pop() ?? path, sizeBytes: 1, modifiedMs: 2 });
const sets: TemplateSetDto[] = [
  { path: '/m/Tees', name: 'Tees', psdFiles: [psd('/m/Tees/a.psd'), psd('/m/Tees/b.psd')] },
  { path: '/m/Mugs', name: 'Mugs', psdFiles: [psd('/m/Mugs/c.psd'), psd('/m/Mugs/d.psd')] },
];

describe('mockupRows', () => {
  it.each([
    { case: 'nothing scanned yet keeps set order', scanned: {}, order: ['a', 'b', 'c', 'd'] },
    {
      case: 'unsupported mockups go after usable and unscanned ones, each group in set order',
      scanned: { '/m/Tees/a.psd': 'unsupported', '/m/Mugs/c.psd': 'usable', '/m/Mugs/d.psd': 'unsupported' },
      order: ['b', 'c', 'a', 'd'],
    },
  ] as const)('$case', ({ scanned, order }) => {
    const scans = Object.fromEntries(
      Object.entries(scanned).map(([path, status]) => [path, scan(path, status as 'usable' | 'unsupported')]),
    );
    const rows = mockupRows(sets, scans, [scan('/tmp/t.psd', 'unsupported')]);
    expect(rows.map((row) => row.name.replace('.psd', ''))).toEqual([...order, 't']);
    expect(rows.at(-1)).toMatchObject({ setName: 'Temporary batch', temporary: true });
  });

  it('hands each row the scan record itself, so unchanged rows compare equal field by field', () => {
    const record = scan('/m/Tees/a.psd', 'usable');
    const before = mockupRows(sets, { [record.path]: record }, []);
    const after = mockupRows(sets, { [record.path]: record, '/m/Mugs/c.psd': scan('/m/Mugs/c.psd', 'usable') }, []);
    expect(after[0]).toEqual(before[0]);
    expect(after[0]?.scan).toBe(record);
    expect(after[0]).toMatchObject({ setName: 'Tees', sizeBytes: 1, modifiedMs: 2, temporary: false });
    expect(after[2]?.scan).not.toEqual(before[2]?.scan);
  });
});
