import { create } from 'zustand';
import type { LibrarySection } from './windowStore';

/** Cards shown at first and added by each "Show more". */
export const PAGE_SIZE = 60;

export type MockupStatusFilter = 'all' | 'unsupported';

/** What one Library section remembers: its search, filters, how many cards it shows and its selection. */
export interface SectionView {
  search: string;
  /** The folder (set) shown, or '' for all folders. */
  folder: string;
  status: MockupStatusFilter;
  shown: number;
  selected: readonly string[];
  /** The card a Shift-click extends from. */
  anchor: string | null;
}

export type LibraryViewState = Record<LibrarySection, SectionView>;

export const initialSectionView: SectionView = {
  search: '',
  folder: '',
  status: 'all',
  shown: PAGE_SIZE,
  selected: [],
  anchor: null,
};

export const initialLibraryViewState: LibraryViewState = {
  designs: initialSectionView,
  mockups: initialSectionView,
  'mockup-images': initialSectionView,
  generated: initialSectionView,
};

type FilterPatch = Partial<Pick<SectionView, 'search' | 'folder' | 'status'>>;

/** Changes a section's search or filters; the section goes back to its first page. */
export function setFilters(state: LibraryViewState, section: LibrarySection, patch: FilterPatch): LibraryViewState {
  return { ...state, [section]: { ...state[section], ...patch, shown: PAGE_SIZE } };
}

/** Clears a section's search and filters (its selection stays). */
export function clearFilters(state: LibraryViewState, section: LibrarySection): LibraryViewState {
  return setFilters(state, section, { search: '', folder: '', status: 'all' });
}

/** Every section without search or filters, on its first page and with nothing selected (a new library root). */
export function clearAllFilters(): LibraryViewState {
  return initialLibraryViewState;
}

export function showMore(state: LibraryViewState, section: LibrarySection): LibraryViewState {
  return { ...state, [section]: { ...state[section], shown: state[section].shown + PAGE_SIZE } };
}

export interface ClickModifiers {
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

export interface Selection {
  selected: readonly string[];
  anchor: string | null;
}

/**
 * The selection after a click on a card of `order` (the cards as shown): a
 * plain click selects only that card, Ctrl or Cmd toggles it, Shift adds
 * every card from the anchor to it. The clicked card becomes the anchor,
 * except after Shift, which keeps extending from the same one.
 */
export function clickSelection(current: Selection, order: readonly string[], key: string, modifiers: ClickModifiers): Selection {
  const anchorIndex = current.anchor === null ? -1 : order.indexOf(current.anchor);
  const keyIndex = order.indexOf(key);
  if (modifiers.shiftKey && anchorIndex >= 0 && keyIndex >= 0) {
    const [from, to] = anchorIndex <= keyIndex ? [anchorIndex, keyIndex] : [keyIndex, anchorIndex];
    const range = order.slice(from, to + 1);
    return { selected: [...current.selected, ...range.filter((entry) => !current.selected.includes(entry))], anchor: current.anchor };
  }
  if (modifiers.shiftKey) {
    return { selected: current.selected.includes(key) ? current.selected : [...current.selected, key], anchor: key };
  }
  if (modifiers.ctrlKey || modifiers.metaKey) {
    const selected = current.selected.includes(key)
      ? current.selected.filter((entry) => entry !== key)
      : [...current.selected, key];
    return { selected, anchor: key };
  }
  return { selected: [key], anchor: key };
}

/** Keeps only the selected keys that still exist (after a listing); the anchor goes when its card went. */
export function keepExisting(current: Selection, existing: ReadonlySet<string>): Selection {
  const selected = current.selected.filter((key) => existing.has(key));
  const anchor = current.anchor !== null && existing.has(current.anchor) ? current.anchor : null;
  if (selected.length === current.selected.length && anchor === current.anchor) return current;
  return { selected, anchor };
}

/** Whether any of the texts contains the search (ignoring case and surrounding spaces). */
export function matchesSearch(search: string, texts: readonly string[]): boolean {
  const needle = search.trim().toLowerCase();
  return needle === '' || texts.some((text) => text.toLowerCase().includes(needle));
}

export interface FolderOption {
  value: string;
  label: string;
}

/** The folder filter's entries after "All folders": one per folder that has files, "{name} ({count})". */
export function folderOptions(folders: readonly { name: string; count: number }[]): FolderOption[] {
  return folders.filter((folder) => folder.count > 0).map((folder) => ({ value: folder.name, label: `${folder.name} (${folder.count})` }));
}

/** The first `shown` items, and the line under a wall that does not show them all. */
export function page<T>(items: readonly T[], shown: number): { visible: readonly T[]; more: string | null } {
  if (items.length <= shown) return { visible: items, more: null };
  return { visible: items.slice(0, shown), more: `Showing ${shown} of ${items.length}` };
}

const mockupCount = (count: number) => `${count} ${count === 1 ? 'mockup' : 'mockups'}`;

/** The label that follows the pointer while mockups are dragged towards the collections. */
export function dragLabel(count: number, collectionName: string | null): string {
  return collectionName === null
    ? `Drop ${mockupCount(count)} on a collection`
    : `Add ${mockupCount(count)} to "${collectionName}"`;
}

/** What a drag that starts on a card carries: the selection when the card is part of it, else the card alone. */
export function dragged(selected: readonly string[], key: string): string[] {
  return selected.includes(key) ? [...selected] : [key];
}

/** The facts line of a mockup card: "Checking…" before its scan, else the size and spots, or why it cannot be used. */
export function mockupFacts(scan: { status: string; width: number; height: number; placements: readonly unknown[]; unsupportedReason?: string } | undefined): string {
  if (!scan) return 'Checking…';
  if (scan.status !== 'usable') return scan.unsupportedReason ?? 'Unsupported';
  const spots = scan.placements.length;
  return `${scan.width} × ${scan.height} · ${spots} ${spots === 1 ? 'spot' : 'spots'}`;
}

/** The shelf's add button: "Add selected" while nothing is selected, else "Add {n} selected". */
export function selectedButtonText(count: number): string {
  return count === 0 ? 'Add selected' : `Add ${count} selected`;
}

/** What deleting a collection leaves behind. */
export function collectionDeleteText(psdCount: number): string {
  const psds = psdCount === 1 ? '1 PSD stays' : `${psdCount} PSDs stay`;
  return `The collection goes; its ${psds} in the library and in any other collection.`;
}

/** The title of a collection entry whose PSD the last listing did not find. */
export function missingText(path: string): string {
  return `${path} no longer in the library; renders skip it`;
}

/** The folder a saved result is filed under in the Results section: its root, then its folder inside it. */
export function resultFolder(file: { root: string; folder: string }): string {
  return file.folder === '' ? file.root : `${file.root.replace(/[\\/]+$/, '')}/${file.folder}`;
}

const slashes = (path: string) => path.replace(/\\/g, '/');

/** A PSD's path relative to the Mockups folder with "/" separators, or null when it lies outside. */
export function relativeToFolder(folder: string, path: string): string | null {
  const base = slashes(folder).replace(/\/+$/, '');
  const full = slashes(path);
  if (base === '' || !full.startsWith(`${base}/`)) return null;
  return full.slice(base.length + 1);
}

/** The absolute path of a collection entry (relative to the Mockups folder), in the folder's own separators. */
export function pathInFolder(folder: string, relative: string): string {
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return `${folder.replace(/[\\/]+$/, '')}${separator}${relative.split('/').join(separator)}`;
}

export const useLibraryView = create<LibraryViewState>()(() => initialLibraryViewState);

/** Applies a pure transition to the Library view's state. */
export function applyLibraryView(transition: (state: LibraryViewState) => LibraryViewState): void {
  useLibraryView.setState(transition(useLibraryView.getState()), true);
}

/** Sets one section's selection. */
export function setSelection(section: LibrarySection, selection: Selection): void {
  applyLibraryView((state) => ({ ...state, [section]: { ...state[section], ...selection } }));
}

/** The Library view's one alert line. */
export const useLibraryAlert = create<{ alert: string }>()(() => ({ alert: '' }));

export function setLibraryAlert(alert: string): void {
  useLibraryAlert.setState({ alert });
}
