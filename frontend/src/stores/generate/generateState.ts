import type { BatchDesign, BatchMockup, TemplateScanRecord, TemplateSetDto } from '../../adapter/records';

export type ViewMode = 'grid' | 'list';
export type Column = 'designs' | 'mockups';

/** A design of the batch: its id is "path:" and the path, or a random id for pathless designs. */
export interface GenerateState {
  designs: BatchDesign[];
  /** Slot N holds the ids of the designs chosen for placement N, in batch order. */
  slots: string[][];
  currentSlot: number;
  selectedMockups: string[];
  /** PSDs dropped from outside the library, each shown as its own "Temporary batch" set. */
  temporaryMockups: TemplateScanRecord[];
  designSearch: string;
  mockupSearch: string;
  designViewMode: ViewMode;
  mockupViewMode: ViewMode;
  designZoom: number;
  mockupZoom: number;
  split: number;
  showDesignLibrary: boolean;
  lastColumn: Column;
  alert: string;
  /** The listing run whose newly usable mockups were selected already. */
  autoSelectRun: number;
  /** Mockups seen usable in this window; only the first time selects them. */
  seenUsable: string[];
}

export const initialGenerateState: GenerateState = {
  designs: [],
  slots: [[]],
  currentSlot: 0,
  selectedMockups: [],
  temporaryMockups: [],
  designSearch: '',
  mockupSearch: '',
  designViewMode: 'grid',
  mockupViewMode: 'grid',
  designZoom: 1.5,
  mockupZoom: 1.5,
  split: 50,
  showDesignLibrary: true,
  lastColumn: 'designs',
  alert: '',
  autoSelectRun: 0,
  seenUsable: [],
};

export const designIdForPath = (path: string) => `path:${path}`;

/** The number of placement tabs: the most placements among the selected usable mockups, at least 1. */
export function slotCount(selected: readonly string[], scanOf: (path: string) => TemplateScanRecord | undefined): number {
  let count = 1;
  for (const path of selected) {
    const scan = scanOf(path);
    if (scan?.status === 'usable') count = Math.max(count, scan.placements.length);
  }
  return count;
}

function withSlots(state: GenerateState, count: number): string[][] {
  const slots = state.slots.map((slot) => [...slot]);
  while (slots.length < count) slots.push([]);
  return slots;
}

function inBatchOrder(state: GenerateState, ids: Set<string>): string[] {
  return state.designs.filter((design) => ids.has(design.id)).map((design) => design.id);
}

/**
 * Adds designs to the batch: each goes into the current slot and into every
 * other slot (up to the slot count) that is still empty.
 */
export function addDesigns(state: GenerateState, added: readonly BatchDesign[], count: number): GenerateState {
  const known = new Set(state.designs.map((design) => design.id));
  const designs = [...state.designs, ...added.filter((design) => !known.has(design.id) && known.add(design.id))];
  const next = { ...state, designs };
  const slots = withSlots(state, count);
  const ids = added.map((design) => design.id);
  const emptyBefore = slots.map((slot) => slot.length === 0);
  slots.forEach((slot, index) => {
    if (index !== state.currentSlot && !(index < count && emptyBefore[index])) return;
    slots[index] = inBatchOrder(next, new Set([...slot, ...ids]));
  });
  return { ...next, slots };
}

/** Takes designs out of the current slot; temporary designs in no other slot leave the batch. */
export function removeFromCurrentSlot(state: GenerateState, ids: readonly string[]): GenerateState {
  const gone = new Set(ids);
  const slots = state.slots.map((slot, index) => (index === state.currentSlot ? slot.filter((id) => !gone.has(id)) : slot));
  const stillUsed = new Set(slots.flat());
  const designs = state.designs.filter((design) => !(design.temporary && gone.has(design.id) && !stillUsed.has(design.id)));
  return { ...state, slots, designs };
}

/** A click on a batch design: in the current slot it leaves it, otherwise it joins it (and empty slots). */
export function clickBatchDesign(state: GenerateState, id: string, count: number): GenerateState {
  const design = state.designs.find((item) => item.id === id);
  if (!design) return state;
  if ((state.slots[state.currentSlot] ?? []).includes(id)) return removeFromCurrentSlot(state, [id]);
  return addDesigns(state, [design], count);
}

/** Removes designs from the batch and every slot. */
export function removeDesigns(state: GenerateState, ids: readonly string[]): GenerateState {
  const gone = new Set(ids);
  return {
    ...state,
    designs: state.designs.filter((design) => !gone.has(design.id)),
    slots: state.slots.map((slot) => slot.filter((id) => !gone.has(id))),
  };
}

/** Temporary designs that are in no slot leave the batch (only while no render runs). */
export function dropUnusedTemporaryDesigns(state: GenerateState): GenerateState {
  const used = new Set(state.slots.flat());
  const designs = state.designs.filter((design) => !design.temporary || used.has(design.id));
  return designs.length === state.designs.length ? state : { ...state, designs };
}

/** A renamed design keeps its place in the batch and every slot with its new path and name. */
export function renameDesign(state: GenerateState, oldPath: string, newPath: string, name: string): GenerateState {
  const oldId = designIdForPath(oldPath);
  const newId = designIdForPath(newPath);
  return {
    ...state,
    designs: state.designs.map((design) => (design.id === oldId ? { ...design, id: newId, path: newPath, name } : design)),
    slots: state.slots.map((slot) => slot.map((id) => (id === oldId ? newId : id))),
  };
}

export function toggleMockup(state: GenerateState, path: string): GenerateState {
  const selected = state.selectedMockups.includes(path)
    ? state.selectedMockups.filter((item) => item !== path)
    : [...state.selectedMockups, path];
  return { ...state, selectedMockups: selected };
}

/** Selects (or deselects) the given mockups, leaving the others as they are. */
export function setMockupsSelected(state: GenerateState, paths: readonly string[], selected: boolean): GenerateState {
  const chosen = new Set(paths);
  if (!selected) return { ...state, selectedMockups: state.selectedMockups.filter((path) => !chosen.has(path)) };
  const current = new Set(state.selectedMockups);
  return { ...state, selectedMockups: [...state.selectedMockups, ...paths.filter((path) => !current.has(path))] };
}

/** Clears the mockup selection and drops temporary mockups (files are not touched). */
export function clearMockups(state: GenerateState): GenerateState {
  return { ...state, selectedMockups: [], temporaryMockups: [] };
}

/** A usable PSD dropped from outside the library joins as a temporary mockup, selected. */
export function addTemporaryMockup(state: GenerateState, scan: TemplateScanRecord): GenerateState {
  const temporaryMockups = [...state.temporaryMockups.filter((item) => item.path !== scan.path), scan];
  return setMockupsSelected({ ...state, temporaryMockups }, [scan.path], true);
}

/**
 * Selection upkeep after a listing: mockups usable for the first time in this
 * window are selected (once per listing run); selections of PSDs no longer
 * listed are dropped (temporary mockups stay).
 */
export function afterListing(
  state: GenerateState,
  sets: readonly TemplateSetDto[],
  scans: Readonly<Record<string, TemplateScanRecord>>,
  listingRun: number,
  finished: boolean,
): GenerateState {
  const listed = new Set(sets.flatMap((set) => set.psdFiles.map((psd) => psd.path)));
  const temporary = new Set(state.temporaryMockups.map((scan) => scan.path));
  let selectedMockups = state.selectedMockups.filter((path) => listed.has(path) || temporary.has(path));
  let { seenUsable, autoSelectRun } = state;
  if (finished && autoSelectRun !== listingRun) {
    const seen = new Set(seenUsable);
    const fresh = [...listed].filter((path) => scans[path]?.status === 'usable' && !seen.has(path));
    const current = new Set(selectedMockups);
    selectedMockups = [...selectedMockups, ...fresh.filter((path) => !current.has(path))];
    seenUsable = [...seenUsable, ...fresh];
    autoSelectRun = listingRun;
  }
  const same =
    selectedMockups.length === state.selectedMockups.length &&
    selectedMockups.every((path, index) => path === state.selectedMockups[index]);
  if (same && seenUsable === state.seenUsable && autoSelectRun === state.autoSelectRun) return state;
  return { ...state, selectedMockups, seenUsable, autoSelectRun };
}

/** The split between the columns in percent: 20 to 80, one decimal. */
export function clampSplit(value: number): number {
  if (!Number.isFinite(value)) return 50;
  return Math.round(Math.min(80, Math.max(20, value)) * 10) / 10;
}

/** A column zoom: 0.5 to 2.5 in steps of 0.1. */
export function clampColumnZoom(value: number): number {
  if (!Number.isFinite(value)) return 1.5;
  return Math.round(Math.min(2.5, Math.max(0.5, value)) * 10) / 10;
}

/** What a batch renders, in plan order: library sets in listing order, then temporary mockups. */
export function batchSelection(
  state: GenerateState,
  sets: readonly TemplateSetDto[],
  scans: Readonly<Record<string, TemplateScanRecord>>,
  count: number,
  presetId: string,
): { slots: BatchDesign[][]; mockups: BatchMockup[]; presetId: string } {
  const byId = new Map(state.designs.map((design) => [design.id, design]));
  const slots = withSlots(state, count)
    .slice(0, count)
    .map((slot) => slot.map((id) => byId.get(id)).filter((design): design is BatchDesign => design !== undefined));
  const selected = new Set(state.selectedMockups);
  const mockups: BatchMockup[] = [];
  const add = (scan: TemplateScanRecord | undefined, setPath: string) => {
    if (!scan || scan.status !== 'usable' || !selected.has(scan.path)) return;
    mockups.push({
      path: scan.path,
      name: scan.name,
      setPath,
      placementIds: scan.placements.map((placement) => placement.id),
      width: scan.width,
      height: scan.height,
    });
  };
  for (const set of sets) for (const psd of set.psdFiles) add(scans[psd.path], set.path);
  for (const scan of state.temporaryMockups) add(scan, scan.path);
  return { slots, mockups, presetId };
}
