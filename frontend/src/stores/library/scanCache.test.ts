import { describe, expect, it } from 'vitest';
import type { TemplateScanRecord, TemplateSetDto } from '../../adapter/records';
import {
  cacheAfterFullScan,
  cacheAfterRefresh,
  cachedScan,
  cacheEntryFor,
  planRefresh,
  scanCacheFromStored,
} from './scanCache';

const scan = (path: string): TemplateScanRecord => ({
  path,
  name: path,
  width: 10,
  height: 10,
  status: 'usable',
  placements: [],
});
const psd = (path: string, sizeBytes = 100, modifiedMs = 5) => ({ path, name: path, sizeBytes, modifiedMs });

describe('scan cache', () => {
  it('treats anything but a version 2 object as empty and skips malformed entries', () => {
    const cases: [unknown, number][] = [
      [null, 0],
      ['text', 0],
      [{ version: 1, entries: { a: { sizeBytes: 1, modifiedMs: 1, scan: scan('a') } } }, 0],
      [{ version: 2, entries: [] }, 0],
      [{ version: 2, entries: { a: { sizeBytes: 1, modifiedMs: 1, scan: scan('a') }, b: { sizeBytes: '1' } } }, 1],
    ];
    for (const [stored, count] of cases) {
      expect(Object.keys(scanCacheFromStored(stored as never).entries)).toHaveLength(count);
    }
  });

  it('uses an entry only when size and modification time both match', () => {
    const cache = scanCacheFromStored({
      version: 2,
      entries: { '/m/a.psd': { sizeBytes: 100, modifiedMs: 5, scan: scan('/m/a.psd') } as never },
    });
    expect(cachedScan(cache, psd('/m/a.psd'))?.path).toBe('/m/a.psd');
    expect(cachedScan(cache, psd('/m/a.psd', 101))).toBeNull();
    expect(cachedScan(cache, psd('/m/a.psd', 100, 6))).toBeNull();
    expect(cachedScan(cache, psd('/m/a.psd', Number.NaN))).toBeNull();
  });

  it('drops the thumbnail from a recorded scan and records nothing without a stamp', () => {
    const entry = cacheEntryFor(psd('/m/a.psd'), { ...scan('/m/a.psd'), thumbnail: 'x' } as never);
    expect(entry && 'thumbnail' in entry.scan).toBe(false);
    expect(cacheEntryFor(psd('/m/a.psd', Number.NaN), scan('/m/a.psd'))).toBeNull();
  });

  it('keeps entries outside the Mockups folder after a full scan, and all but the removed after a refresh', () => {
    const old = scanCacheFromStored({
      version: 2,
      entries: {
        '/lib/Mockups/S/a.psd': { sizeBytes: 1, modifiedMs: 1, scan: scan('a') },
        '/LIB/mockups/S/b.psd': { sizeBytes: 1, modifiedMs: 1, scan: scan('b') },
        '/tmp/c.psd': { sizeBytes: 1, modifiedMs: 1, scan: scan('c') },
      } as never,
    });
    const pass = { '/lib/Mockups/S/d.psd': { sizeBytes: 2, modifiedMs: 2, scan: scan('d') } };
    expect(Object.keys(cacheAfterFullScan(old, '/lib/Mockups', pass).entries).sort()).toEqual([
      '/lib/Mockups/S/d.psd',
      '/tmp/c.psd',
    ]);
    expect(Object.keys(cacheAfterRefresh(old, ['/tmp/c.psd'], pass).entries).sort()).toEqual([
      '/LIB/mockups/S/b.psd',
      '/lib/Mockups/S/a.psd',
      '/lib/Mockups/S/d.psd',
    ]);
  });

  it('plans a refresh: unchanged PSDs keep their scan, changed and new are scanned, missing are removed', () => {
    const sets: TemplateSetDto[] = [{ path: '/m/S', name: 'S', psdFiles: [psd('/m/S/a.psd'), psd('/m/S/b.psd', 200)] }];
    const stamps = new Map([
      ['/m/S/a.psd', { sizeBytes: 100, modifiedMs: 5 }],
      ['/m/S/b.psd', { sizeBytes: 100, modifiedMs: 5 }],
      ['/m/S/gone.psd', { sizeBytes: 100, modifiedMs: 5 }],
    ]);
    const plan = planRefresh(sets, stamps);
    expect(plan.keep).toEqual(['/m/S/a.psd']);
    expect(plan.scan.map((item) => item.psd.path)).toEqual(['/m/S/b.psd']);
    expect(plan.removed).toEqual(['/m/S/gone.psd']);
  });
});
