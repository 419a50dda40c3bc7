import { create } from 'zustand';
import { errorText, invoke } from '../adapter/commands';
import { baseName, folderOf } from '../adapter/libraryPaths';
import type { FileDialogFilter, FolderEntry, FolderListing } from '../adapter/records';

/**
 * The in-page file browser: what the file dialogs offer when the page has no
 * application window around it (a browser on `--serve`). Transitions are pure
 * functions of `BrowserState`; the store applies them, loads folders through
 * `list_folder` and answers the picker that opened it.
 */

export type BrowserMode = 'open' | 'folder' | 'save';

export interface BrowserRequest {
  mode: BrowserMode;
  title: string;
  /** Open mode: several files may be chosen. */
  multiple: boolean;
  filters: readonly FileDialogFilter[];
  /** Save mode: the suggested path (or only a name); other modes: a folder to start in. "" for none. */
  defaultPath: string;
}

export type SortKey = 'name' | 'modified' | 'size';

export interface SortOrder {
  key: SortKey;
  descending: boolean;
}

/** How a listing was reached, for the back and forward history. */
export type Navigation = 'go' | 'back' | 'forward' | 'reload';

export interface BrowserState {
  request: BrowserRequest;
  listing: FolderListing | null;
  loading: boolean;
  /** The last failure to show: a folder that could not be listed or a name that cannot be saved. */
  error: string | null;
  /** The path bar's text: the current folder until the person edits it. */
  pathText: string;
  back: readonly string[];
  forward: readonly string[];
  filterIndex: number;
  sort: SortOrder;
  /** Selected entry paths. */
  selected: readonly string[];
  /** Where Shift ranges start. */
  anchor: string | null;
  /** The entry the keyboard is on. */
  cursor: string | null;
  /** Save mode: the file name field. */
  fileName: string;
  /** Save mode: the existing file the person is asked to replace. */
  confirmReplace: string | null;
}

export const EMPTY_NAME_TEXT = 'Type a name for the file.';

export function replaceQuestion(path: string): string {
  return `A file named “${baseName(path)}” already exists. Replace it?`;
}

/** Joins a folder and a name with "/", without doubling the separator at the root. */
export function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? `${folder}${name}` : `${folder}/${name}`;
}

export function initialBrowserState(request: BrowserRequest): BrowserState {
  const suggested = request.mode === 'save' ? baseName(request.defaultPath) : '';
  return {
    request,
    listing: null,
    loading: true,
    error: null,
    pathText: '',
    back: [],
    forward: [],
    filterIndex: 0,
    sort: { key: 'name', descending: false },
    selected: [],
    anchor: null,
    cursor: null,
    fileName: suggested,
    confirmReplace: null,
  };
}

/**
 * The folder to open first: the save path's folder, else the requested one,
 * else the folder last browsed, else "" (the home folder).
 */
export function startFolder(request: BrowserRequest, lastFolder: string | null): string {
  const wanted = request.mode === 'save' ? folderOf(request.defaultPath) : request.defaultPath;
  if (wanted.startsWith('/')) return wanted;
  return lastFolder ?? '';
}

// --- Filtering and sorting -------------------------------------------------

/** Whether a file name ends in one of the filter's extensions, ignoring case; no filter passes everything. */
export function matchesFilter(name: string, filter: FileDialogFilter | undefined): boolean {
  if (!filter || filter.extensions.length === 0) return true;
  const lower = name.toLowerCase();
  return filter.extensions.some((extension) => lower.endsWith(`.${extension.toLowerCase()}`));
}

function byName(a: FolderEntry, b: FolderEntry): number {
  const lowerA = a.name.toLowerCase();
  const lowerB = b.name.toLowerCase();
  if (lowerA !== lowerB) return lowerA < lowerB ? -1 : 1;
  return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
}

/** Folders first, then files; each by the order's key, ties by name ignoring case. */
export function sortEntries(entries: readonly FolderEntry[], order: SortOrder): FolderEntry[] {
  const direction = order.descending ? -1 : 1;
  const keyed = (a: FolderEntry, b: FolderEntry): number => {
    if (order.key === 'modified' && a.modified !== b.modified) return (a.modified - b.modified) * direction;
    if (order.key === 'size' && (a.size ?? 0) !== (b.size ?? 0)) return ((a.size ?? 0) - (b.size ?? 0)) * direction;
    return order.key === 'name' ? byName(a, b) * direction : byName(a, b);
  };
  return [...entries].sort((a, b) => {
    if (a.kind !== b.kind) return a.kind === 'folder' ? -1 : 1;
    return keyed(a, b);
  });
}

/** What the list shows: folders always, files passing the chosen filter (none in folder mode), sorted. */
export function visibleEntries(state: BrowserState): FolderEntry[] {
  if (!state.listing) return [];
  const filter = state.request.filters[state.filterIndex];
  const shown = state.listing.entries.filter((entry) =>
    entry.kind === 'folder' ? true : state.request.mode !== 'folder' && matchesFilter(entry.name, filter),
  );
  return sortEntries(shown, state.sort);
}

/** Clicking a column: the same key flips the direction, another key starts ascending. */
export function sortBy(state: BrowserState, key: SortKey): BrowserState {
  const descending = state.sort.key === key ? !state.sort.descending : false;
  return { ...state, sort: { key, descending } };
}

/** A new filter keeps only the selection it still shows. */
export function chooseFilter(state: BrowserState, filterIndex: number): BrowserState {
  const next = { ...state, filterIndex };
  return keepVisibleSelection(next);
}

function keepVisibleSelection(state: BrowserState): BrowserState {
  const shown = new Set(visibleEntries(state).map((entry) => entry.path));
  const selected = state.selected.filter((path) => shown.has(path));
  const keep = (path: string | null) => (path !== null && shown.has(path) ? path : null);
  return { ...state, selected, anchor: keep(state.anchor), cursor: keep(state.cursor), confirmReplace: null };
}

// --- Navigation --------------------------------------------------------------

export function listingRequested(state: BrowserState): BrowserState {
  return { ...state, loading: true, error: null, confirmReplace: null };
}

/** A folder arrived: it becomes current, the history moves by how it was reached, the selection starts empty. */
export function listingArrived(state: BrowserState, listing: FolderListing, how: Navigation): BrowserState {
  const previous = state.listing?.path ?? null;
  let back = state.back;
  let forward = state.forward;
  if (previous !== null && previous !== listing.path) {
    if (how === 'go') {
      back = [...back, previous];
      forward = [];
    } else if (how === 'back') {
      back = back.slice(0, -1);
      forward = [previous, ...forward];
    } else if (how === 'forward') {
      back = [...back, previous];
      forward = forward.slice(1);
    }
  }
  const reloaded = how === 'reload' && previous === listing.path;
  const next: BrowserState = {
    ...state,
    listing,
    loading: false,
    error: null,
    pathText: listing.path,
    back,
    forward,
    selected: reloaded ? state.selected : [],
    anchor: reloaded ? state.anchor : null,
    cursor: reloaded ? state.cursor : null,
    confirmReplace: null,
  };
  return reloaded ? keepVisibleSelection(next) : next;
}

/** A folder could not be listed: the current one stays, the path bar keeps what was typed. */
export function listingFailed(state: BrowserState, error: string): BrowserState {
  return { ...state, loading: false, error };
}

export function editPath(state: BrowserState, pathText: string): BrowserState {
  return { ...state, pathText };
}

/** The folder "Back" returns to, or null. */
export function backTarget(state: BrowserState): string | null {
  return state.back[state.back.length - 1] ?? null;
}

export function forwardTarget(state: BrowserState): string | null {
  return state.forward[0] ?? null;
}

// --- Selection -----------------------------------------------------------------

/** Whether an entry can be part of the choice: files when opening or saving, folders when choosing a folder. */
export function isChoosable(state: BrowserState, entry: FolderEntry): boolean {
  return state.request.mode === 'folder' ? entry.kind === 'folder' : entry.kind === 'file';
}

function allowsSeveral(state: BrowserState): boolean {
  return state.request.mode === 'open' && state.request.multiple;
}

function rangeBetween(entries: readonly FolderEntry[], from: string, to: string): string[] | null {
  const start = entries.findIndex((entry) => entry.path === from);
  const end = entries.findIndex((entry) => entry.path === to);
  if (start < 0 || end < 0) return null;
  const [low, high] = start <= end ? [start, end] : [end, start];
  return entries.slice(low, high + 1).map((entry) => entry.path);
}

function withFileName(state: BrowserState, path: string): BrowserState {
  if (state.request.mode !== 'save') return state;
  const entry = state.listing?.entries.find((item) => item.path === path);
  return entry?.kind === 'file' ? { ...state, fileName: entry.name } : state;
}

export interface Modifiers {
  /** Ctrl or Cmd. */
  toggle: boolean;
  /** Shift. */
  range: boolean;
}

/**
 * A click on an entry: alone it becomes the selection; with Ctrl/Cmd it is
 * added or removed and with Shift the entries from the anchor to it become
 * the selection, both only when several may be chosen. In save mode a file
 * puts its name into the name field.
 */
export function clickEntry(state: BrowserState, path: string, modifiers: Modifiers): BrowserState {
  const entries = visibleEntries(state);
  let next: BrowserState = { ...state, cursor: path, error: null, confirmReplace: null };
  if (allowsSeveral(state) && modifiers.range && state.anchor !== null) {
    const range = rangeBetween(entries, state.anchor, path);
    if (range) return { ...next, selected: range };
  }
  if (allowsSeveral(state) && modifiers.toggle) {
    const selected = state.selected.includes(path)
      ? state.selected.filter((item) => item !== path)
      : [...state.selected, path];
    return { ...next, selected, anchor: path };
  }
  next = { ...next, selected: [path], anchor: path };
  return withFileName(next, path);
}

export type CursorKey = 'ArrowUp' | 'ArrowDown' | 'Home' | 'End';

export function isCursorKey(key: string): key is CursorKey {
  return key === 'ArrowUp' || key === 'ArrowDown' || key === 'Home' || key === 'End';
}

/**
 * Arrow keys, Home and End move the cursor; the cursor's entry becomes the
 * selection, with Shift the range from the anchor (when several may be
 * chosen), with Ctrl/Cmd the selection stays (Ctrl+Space toggles).
 */
export function moveCursor(state: BrowserState, key: CursorKey, modifiers: Modifiers): BrowserState {
  const entries = visibleEntries(state);
  if (entries.length === 0) return state;
  const at = state.cursor === null ? -1 : entries.findIndex((entry) => entry.path === state.cursor);
  const last = entries.length - 1;
  const target =
    key === 'Home' ? 0 : key === 'End' ? last : key === 'ArrowDown' ? Math.min(at + 1, last) : at < 0 ? 0 : Math.max(at - 1, 0);
  const path = entries[target]?.path ?? null;
  if (path === null) return state;
  if (modifiers.toggle && allowsSeveral(state)) return { ...state, cursor: path };
  return clickEntry(state, path, { toggle: false, range: modifiers.range });
}

/** Ctrl+Space: the cursor's entry in or out of the selection. */
export function toggleCursor(state: BrowserState): BrowserState {
  if (state.cursor === null) return state;
  return clickEntry(state, state.cursor, { toggle: true, range: false });
}

export function editFileName(state: BrowserState, fileName: string): BrowserState {
  return { ...state, fileName, error: null, confirmReplace: null };
}

export function cancelReplace(state: BrowserState): BrowserState {
  return { ...state, confirmReplace: null };
}

// --- Choosing ------------------------------------------------------------------

/** What choosing does now: open a folder, finish with paths, ask before replacing, or refuse. */
export type Choice =
  | { kind: 'open-folder'; path: string }
  | { kind: 'done'; paths: string[] }
  | { kind: 'confirm-replace'; path: string }
  | { kind: 'refused'; message: string }
  | { kind: 'nothing' };

function selectedEntries(state: BrowserState): FolderEntry[] {
  const selected = new Set(state.selected);
  return visibleEntries(state).filter((entry) => selected.has(entry.path));
}

function saveChoice(state: BrowserState, folder: string): Choice {
  const name = state.fileName.trim();
  if (name === '') return { kind: 'refused', message: EMPTY_NAME_TEXT };
  const path = name.startsWith('/') ? name : joinPath(folder, name);
  if (path.endsWith('/') || name === '.' || name === '..') return { kind: 'refused', message: `Not a file name: ${name}` };
  const existing = state.listing?.entries.find((entry) => entry.path === path);
  if (existing?.kind === 'folder') return { kind: 'open-folder', path: existing.path };
  if (existing && state.confirmReplace !== existing.path) return { kind: 'confirm-replace', path: existing.path };
  return { kind: 'done', paths: [existing?.path ?? path] };
}

/**
 * The "Open", "Choose folder" or "Save" button (and Enter outside the list):
 * opening takes the selected files in list order, or opens the one selected
 * folder; choosing a folder takes the selected folder, else the current one;
 * saving takes the typed name in the current folder, opens it when it names
 * a folder and asks once before replacing a file.
 */
export function choose(state: BrowserState): Choice {
  const folder = state.listing?.path;
  if (folder === undefined || state.loading) return { kind: 'nothing' };
  const chosen = selectedEntries(state);
  if (state.request.mode === 'save') return saveChoice(state, folder);
  if (state.request.mode === 'folder') {
    const picked = chosen.find((entry) => entry.kind === 'folder');
    return { kind: 'done', paths: [picked?.path ?? folder] };
  }
  const files = chosen.filter((entry) => entry.kind === 'file').map((entry) => entry.path);
  if (files.length > 0) return { kind: 'done', paths: allowsSeveral(state) ? files : files.slice(0, 1) };
  const folders = chosen.filter((entry) => entry.kind === 'folder');
  const only = folders.length === 1 ? folders[0] : undefined;
  return only ? { kind: 'open-folder', path: only.path } : { kind: 'nothing' };
}

/**
 * Double-click or Enter on an entry: a folder opens; a file is chosen (with
 * the rest of the selection when it is part of it) or, when saving, named.
 */
export function activate(state: BrowserState, path: string): Choice {
  const entry = visibleEntries(state).find((item) => item.path === path);
  if (!entry) return { kind: 'nothing' };
  if (entry.kind === 'folder') return { kind: 'open-folder', path: entry.path };
  if (state.request.mode === 'save') return saveChoice({ ...state, fileName: entry.name }, state.listing?.path ?? '');
  if (state.request.mode === 'open' && allowsSeveral(state) && state.selected.includes(path)) return choose(state);
  return { kind: 'done', paths: [entry.path] };
}

/** The state after a choice that stays in the dialog (a refusal or the replace question). */
export function choiceShown(state: BrowserState, choice: Choice): BrowserState {
  if (choice.kind === 'refused') return { ...state, error: choice.message };
  if (choice.kind === 'confirm-replace') return { ...state, error: null, confirmReplace: choice.path };
  return state;
}

// --- The store -------------------------------------------------------------------

interface FileBrowserStore {
  browser: BrowserState | null;
}

export const useFileBrowser = create<FileBrowserStore>(() => ({ browser: null }));

type Answer = (paths: string[] | null) => void;

let answer: Answer | null = null;
let generation = 0;
let lastFolder: string | null = null;

function update(transition: (state: BrowserState) => BrowserState): void {
  const browser = useFileBrowser.getState().browser;
  if (browser) useFileBrowser.setState({ browser: transition(browser) });
}

/** Applies a pure transition to the open browser (what the dialog's handlers call). */
export const applyToBrowser = update;

/** Lists a folder into the open browser; a late answer for an earlier request is dropped. */
export async function browseTo(path: string, how: Navigation = 'go'): Promise<void> {
  if (!useFileBrowser.getState().browser) return;
  const ticket = ++generation;
  update(listingRequested);
  try {
    const listing = await invoke('list_folder', { path });
    if (ticket !== generation) return;
    lastFolder = listing.path;
    update((state) => listingArrived(state, listing, how));
  } catch (error) {
    if (ticket !== generation) return;
    update((state) => listingFailed(state, errorText(error)));
  }
}

/**
 * Opens the browser and resolves with the chosen paths, or null when it is
 * cancelled. A browser still open is cancelled first.
 */
export function showFileBrowser(request: BrowserRequest): Promise<string[] | null> {
  finishFileBrowser(null);
  useFileBrowser.setState({ browser: initialBrowserState(request) });
  const start = startFolder(request, lastFolder);
  void browseTo(start).then(() => {
    const browser = useFileBrowser.getState().browser;
    // A start folder that has gone: fall back to the home folder.
    if (browser && !browser.listing && start !== '') void browseTo('');
  });
  return new Promise((resolve) => {
    answer = resolve;
  });
}

/** Closes the browser, answering its picker. */
export function finishFileBrowser(paths: string[] | null): void {
  const pending = answer;
  answer = null;
  generation += 1;
  useFileBrowser.setState({ browser: null });
  pending?.(paths);
}

/** Carries out a choice: finishes, opens a folder, or shows why not. */
export function carryOut(choice: Choice): void {
  if (choice.kind === 'done') finishFileBrowser(choice.paths);
  else if (choice.kind === 'open-folder') void browseTo(choice.path);
  else update((state) => choiceShown(state, choice));
}
