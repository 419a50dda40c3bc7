import type { JsonValue } from '../../adapter/json';
import type { PsdFileDto, TemplateScanRecord, TemplateSetDto } from '../../adapter/records';
import { isInsideFolder } from '../../adapter/libraryPaths';

/** A stored scan, valid while the PSD keeps its size and modification time. */
export interface ScanCacheEntry {
  sizeBytes: number;
  modifiedMs: number;
  scan: TemplateScanRecord;
}

export interface ScanCache {
  version: 2;
  entries: Record<string, ScanCacheEntry>;
}

export const emptyScanCache = (): ScanCache => ({ version: 2, entries: {} });

function isStamped(value: unknown): value is ScanCacheEntry {
  if (typeof value !== 'object' || value === null) return false;
  const entry = value as Partial<ScanCacheEntry>;
  return (
    typeof entry.sizeBytes === 'number' &&
    typeof entry.modifiedMs === 'number' &&
    typeof entry.scan === 'object' &&
    entry.scan !== null
  );
}

/** The cache as stored; anything unreadable or of another version counts as empty. */
export function scanCacheFromStored(value: JsonValue | undefined): ScanCache {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return emptyScanCache();
  if (value.version !== 2) return emptyScanCache();
  const stored = value.entries;
  if (typeof stored !== 'object' || stored === null || Array.isArray(stored)) return emptyScanCache();
  const entries: Record<string, ScanCacheEntry> = {};
  for (const [path, entry] of Object.entries(stored)) {
    if (isStamped(entry)) entries[path] = entry;
  }
  return { version: 2, entries };
}

const hasStamp = (psd: PsdFileDto) => Number.isFinite(psd.sizeBytes) && Number.isFinite(psd.modifiedMs);

/** The cached scan of a PSD whose size and modification time both match, else nothing. */
export function cachedScan(cache: ScanCache, psd: PsdFileDto): TemplateScanRecord | null {
  if (!hasStamp(psd)) return null;
  const entry = cache.entries[psd.path];
  if (!entry || entry.sizeBytes !== psd.sizeBytes || entry.modifiedMs !== psd.modifiedMs) return null;
  return entry.scan;
}

/** The entry to record for a fresh scan, or nothing when the PSD's stamp is unknown. */
export function cacheEntryFor(psd: PsdFileDto, scan: TemplateScanRecord): ScanCacheEntry | null {
  if (!hasStamp(psd)) return null;
  const { thumbnail: _dropped, ...withoutThumbnail } = scan as TemplateScanRecord & { thumbnail?: unknown };
  return { sizeBytes: psd.sizeBytes, modifiedMs: psd.modifiedMs, scan: withoutThumbnail };
}

/** After a full scan: old entries outside the Mockups folder, plus this pass. */
export function cacheAfterFullScan(
  old: ScanCache,
  mockupsRoot: string,
  pass: Record<string, ScanCacheEntry>,
): ScanCache {
  const entries: Record<string, ScanCacheEntry> = {};
  for (const [path, entry] of Object.entries(old.entries)) {
    if (!isInsideFolder(path, mockupsRoot)) entries[path] = entry;
  }
  return { version: 2, entries: { ...entries, ...pass } };
}

/** After a refresh: old entries except the removed paths, plus this pass. */
export function cacheAfterRefresh(
  old: ScanCache,
  removed: readonly string[],
  pass: Record<string, ScanCacheEntry>,
): ScanCache {
  const gone = new Set(removed);
  const entries: Record<string, ScanCacheEntry> = {};
  for (const [path, entry] of Object.entries(old.entries)) {
    if (!gone.has(path)) entries[path] = entry;
  }
  return { version: 2, entries: { ...entries, ...pass } };
}

export interface Stamp {
  sizeBytes: number;
  modifiedMs: number;
}

/** What a refresh must do with a new listing: which PSDs keep their scan, which to scan, which left. */
export function planRefresh(
  sets: readonly TemplateSetDto[],
  stamps: ReadonlyMap<string, Stamp>,
): { keep: string[]; scan: { psd: PsdFileDto; setName: string }[]; removed: string[] } {
  const keep: string[] = [];
  const scan: { psd: PsdFileDto; setName: string }[] = [];
  const listed = new Set<string>();
  for (const set of sets) {
    for (const psd of set.psdFiles) {
      listed.add(psd.path);
      const stamp = stamps.get(psd.path);
      if (stamp && stamp.sizeBytes === psd.sizeBytes && stamp.modifiedMs === psd.modifiedMs) keep.push(psd.path);
      else scan.push({ psd, setName: set.name });
    }
  }
  const removed = [...stamps.keys()].filter((path) => !listed.has(path));
  return { keep, scan, removed };
}
