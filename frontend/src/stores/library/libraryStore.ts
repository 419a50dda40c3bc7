import { create } from 'zustand';
import { subscribeToChanges } from '../../adapter/changeChannels';
import { errorText, invoke } from '../../adapter/commands';
import { debugLog } from '../../adapter/debugLog';
import { librarySubfolder } from '../../adapter/libraryPaths';
import type { DesignSetDto, PsdFileDto, TemplateScanRecord, TemplateSetDto } from '../../adapter/records';
import {
  cacheAfterFullScan,
  cacheAfterRefresh,
  cachedScan,
  cacheEntryFor,
  planRefresh,
  type ScanCache,
  type ScanCacheEntry,
  scanCacheFromStored,
  type Stamp,
} from './scanCache';

export type LibraryPhase = 'idle' | 'listing' | 'scanning';

export interface ScanProgress {
  scanned: number;
  total: number;
  currentFile: string;
}

export interface LibraryState {
  libraryRoot: string;
  mockupsRoot: string;
  designsRoot: string;
  mockupImagesRoot: string;
  sets: TemplateSetDto[];
  scans: Record<string, TemplateScanRecord>;
  phase: LibraryPhase;
  scanProgress: ScanProgress | null;
  /** Increases at the start of every listing; views auto-select newly usable mockups once per run. */
  listingRun: number;
  designSets: DesignSetDto[];
  designBusy: boolean;
  mockupImageSets: DesignSetDto[];
  mockupImageBusy: boolean;
  mockupImageError: string;
  error: string;
}

export const initialLibraryState: LibraryState = {
  libraryRoot: '',
  mockupsRoot: '',
  designsRoot: '',
  mockupImagesRoot: '',
  sets: [],
  scans: {},
  phase: 'idle',
  scanProgress: null,
  listingRun: 0,
  designSets: [],
  designBusy: false,
  mockupImageSets: [],
  mockupImageBusy: false,
  mockupImageError: '',
  error: '',
};

export const useLibrary = create<LibraryState>()(() => ({ ...initialLibraryState }));

/** At most this many PSDs are scanned at the same time. */
export const SCAN_CONCURRENCY = 3;

/** A scan that failed reads as an unsupported template with the failure as its reason. */
export function failedScan(psd: PsdFileDto, message: string): TemplateScanRecord {
  return { path: psd.path, name: psd.name, width: 0, height: 0, status: 'unsupported', unsupportedReason: message, placements: [] };
}

// The store's private bookkeeping: what each scan was made for, generation
// counters that make late answers harmless, and the work in flight.
const stamps = new Map<string, Stamp>();
let mockupGeneration = 0;
let designGeneration = 0;
let mockupImageGeneration = 0;
let workCount = 0;
let refreshWanted = false;
let connectedViews = 0;
let connectedSinceRoot = false;
let unsubscribe: (() => void) | null = null;

const set = (patch: Partial<LibraryState>) => useLibrary.setState(patch);
const get = () => useLibrary.getState();

/** Sets the library root; a different root (or the first after every view disconnected) starts over. */
export function setLibraryRoot(root: string): void {
  if (root === get().libraryRoot && connectedSinceRoot) return;
  connectedSinceRoot = true;
  mockupGeneration += 1;
  designGeneration += 1;
  mockupImageGeneration += 1;
  stamps.clear();
  useLibrary.setState({
    ...initialLibraryState,
    listingRun: get().listingRun,
    libraryRoot: root,
    mockupsRoot: librarySubfolder(root, 'Mockups'),
    designsRoot: librarySubfolder(root, 'Designs'),
    mockupImagesRoot: librarySubfolder(root, 'Mockup images'),
  });
  if (root === '') return;
  void listMockups('full');
  void listDesigns();
  void listMockupImages();
}

/** Lists and scans every PSD again, ignoring what is known. */
export function fullScan(): Promise<void> {
  return listMockups('full');
}

/** Lists again and scans only new or changed PSDs; while other library work runs it waits for it. */
export function refreshLibrary(): Promise<void> {
  if (workCount > 0) {
    refreshWanted = true;
    return Promise.resolve();
  }
  return listMockups('refresh');
}

/** Library work that must finish before a refresh (an import): wrap it so refreshes wait. */
export async function withLibraryWork<T>(work: () => Promise<T>): Promise<T> {
  workCount += 1;
  try {
    return await work();
  } finally {
    endWork();
  }
}

function endWork(): void {
  workCount -= 1;
  if (workCount === 0 && refreshWanted) {
    refreshWanted = false;
    void listMockups('refresh');
  }
}

async function listMockups(mode: 'full' | 'refresh'): Promise<void> {
  const { mockupsRoot } = get();
  if (mockupsRoot === '') return;
  mockupGeneration += 1;
  const generation = mockupGeneration;
  workCount += 1;
  refreshWanted = false;
  set({ phase: 'listing', listingRun: get().listingRun + 1, error: '' });
  debugLog('library.list.start', { mode, mockupsRoot });
  try {
    const sets = await invoke('list_template_sets', { libraryRoot: mockupsRoot });
    if (generation !== mockupGeneration) return;
    const plan = mode === 'full' ? planRefresh(sets, new Map()) : planRefresh(sets, stamps);
    const scans: Record<string, TemplateScanRecord> = {};
    if (mode === 'full') stamps.clear();
    else {
      const old = get().scans;
      for (const path of plan.keep) if (old[path]) scans[path] = old[path];
      for (const path of plan.removed) stamps.delete(path);
    }
    set({ sets, scans });
    await scanAll(plan.scan, generation, mode, plan.removed);
    debugLog('library.list.complete', { mode, sets: sets.length, scanned: plan.scan.length });
  } catch (error) {
    if (generation !== mockupGeneration) return;
    const prefix = mode === 'full' ? 'Library scan failed: ' : 'Library refresh failed: ';
    set({ error: prefix + errorText(error) });
    debugLog('library.list.failed', { mode, error: errorText(error) });
  } finally {
    if (generation === mockupGeneration) set({ phase: 'idle', scanProgress: null });
    endWork();
  }
}

async function scanAll(
  items: { psd: PsdFileDto; setName: string }[],
  generation: number,
  mode: 'full' | 'refresh',
  removed: string[],
): Promise<void> {
  if (items.length === 0 && mode === 'refresh' && removed.length === 0) return;
  set({ phase: 'scanning', scanProgress: { scanned: 0, total: items.length, currentFile: '' } });
  let cache: ScanCache;
  try {
    cache = scanCacheFromStored(await invoke('read_library_scan_cache', {}));
  } catch {
    cache = scanCacheFromStored(null);
  }
  const pass: Record<string, ScanCacheEntry> = {};
  let next = 0;
  let scanned = 0;
  const worker = async () => {
    while (next < items.length) {
      const item = items[next++];
      if (!item) break;
      const { psd, setName } = item;
      let scan = cachedScan(cache, psd);
      if (!scan) {
        try {
          scan = await invoke('scan_template', { path: psd.path });
        } catch (error) {
          scan = failedScan(psd, errorText(error));
        }
        const entry = cacheEntryFor(psd, scan);
        if (entry) pass[psd.path] = entry;
      }
      if (generation !== mockupGeneration) return;
      stamps.set(psd.path, { sizeBytes: psd.sizeBytes, modifiedMs: psd.modifiedMs });
      scanned += 1;
      set({
        scans: { ...get().scans, [psd.path]: scan },
        scanProgress: { scanned, total: items.length, currentFile: `${setName}/${psd.name}` },
      });
    }
  };
  await Promise.all(Array.from({ length: Math.min(SCAN_CONCURRENCY, items.length) }, worker));
  if (generation !== mockupGeneration) return;
  const nextCache =
    mode === 'full' ? cacheAfterFullScan(cache, get().mockupsRoot, pass) : cacheAfterRefresh(cache, removed, pass);
  invoke('write_library_scan_cache', { cache: nextCache as never }).catch(() => undefined);
}

/** Lists the design sets; only the newest answer is used. */
export async function listDesigns(): Promise<void> {
  const { designsRoot } = get();
  if (designsRoot === '') return;
  const generation = ++designGeneration;
  set({ designBusy: true });
  try {
    const designSets = await invoke('list_design_sets', { designRoot: designsRoot });
    if (generation === designGeneration) set({ designSets });
  } catch (error) {
    if (generation === designGeneration) set({ error: `Design library listing failed: ${errorText(error)}` });
  } finally {
    if (generation === designGeneration) set({ designBusy: false });
  }
}

/** Lists the mockup-image sets; a failure also clears the list. */
export async function listMockupImages(): Promise<void> {
  const { mockupImagesRoot } = get();
  if (mockupImagesRoot === '') return;
  const generation = ++mockupImageGeneration;
  set({ mockupImageBusy: true });
  try {
    const mockupImageSets = await invoke('list_design_sets', { designRoot: mockupImagesRoot });
    if (generation === mockupImageGeneration) set({ mockupImageSets, mockupImageError: '' });
  } catch (error) {
    if (generation === mockupImageGeneration)
      set({ mockupImageSets: [], mockupImageError: `Mockup images listing failed: ${errorText(error)}` });
  } finally {
    if (generation === mockupImageGeneration) set({ mockupImageBusy: false });
  }
}

/** A view starts showing the library: the store follows the library channel while any view is connected. */
export function connectLibraryView(): () => void {
  connectedViews += 1;
  if (connectedViews === 1) {
    unsubscribe = subscribeToChanges('library', () => {
      void listDesigns();
      void listMockupImages();
      void refreshLibrary();
    });
  }
  return () => {
    connectedViews -= 1;
    if (connectedViews === 0) {
      unsubscribe?.();
      unsubscribe = null;
      connectedSinceRoot = false;
    }
  };
}
