import { create } from 'zustand';

export type ViewId = 'render' | 'creator' | 'library' | 'settings';
export type LibrarySection = 'designs' | 'mockups' | 'mockup-images' | 'generated';

export const VIEW_LABELS: Record<ViewId, string> = {
  render: 'Generate',
  creator: 'Create PSD mockup',
  library: 'Library',
  settings: 'Settings',
};

export const LIBRARY_SECTIONS: readonly LibrarySection[] = ['designs', 'mockups', 'mockup-images', 'generated'];

export const LIBRARY_SECTION_LABELS: Record<LibrarySection, string> = {
  designs: 'Designs',
  mockups: 'Mockups PSDs',
  'mockup-images': 'Mockup images',
  generated: 'Results',
};

/** How loading the workspace went: settings, presets and machine facts read from the shell. */
export type WorkspaceStatus =
  | { state: 'loading' }
  | { state: 'ready' }
  | { state: 'offline'; error: string };

export interface WindowState {
  view: ViewId;
  librarySection: LibrarySection;
  /** Views visited at least once; they stay mounted while hidden. */
  mountedViews: readonly ViewId[];
  workspace: WorkspaceStatus;
  renderConcurrency: number | null;
}

export const initialWindowState: WindowState = {
  view: 'render',
  librarySection: 'designs',
  mountedViews: ['render'],
  workspace: { state: 'loading' },
  renderConcurrency: null,
};

// Pure transitions, tested on their own; the store only applies them.
export function showView(state: WindowState, view: ViewId): WindowState {
  const mountedViews = state.mountedViews.includes(view) ? state.mountedViews : [...state.mountedViews, view];
  return { ...state, view, mountedViews };
}

export function showLibrarySection(state: WindowState, section: LibrarySection): WindowState {
  return { ...showView(state, 'library'), librarySection: section };
}

/** The section a key moves to from `current`: arrows step without wrapping, Home and End jump. */
export function sectionForKey(current: LibrarySection, key: string): LibrarySection | null {
  const index = LIBRARY_SECTIONS.indexOf(current);
  const last = LIBRARY_SECTIONS.length - 1;
  const target =
    key === 'ArrowDown' || key === 'ArrowRight'
      ? Math.min(index + 1, last)
      : key === 'ArrowUp' || key === 'ArrowLeft'
        ? Math.max(index - 1, 0)
        : key === 'Home'
          ? 0
          : key === 'End'
            ? last
            : null;
  return target === null ? null : (LIBRARY_SECTIONS[target] ?? null);
}

export function workspaceLoaded(state: WindowState, facts: { renderConcurrency: number }): WindowState {
  return { ...state, workspace: { state: 'ready' }, renderConcurrency: facts.renderConcurrency };
}

export function workspaceFailed(state: WindowState, error: string): WindowState {
  return { ...state, workspace: { state: 'offline', error } };
}

/** A processor count as the windows use it: not a finite number, or below 1 after flooring, counts as 2. */
export function normaliseProcessorCount(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 2;
  const floored = Math.floor(value);
  return floored < 1 ? 2 : floored;
}

interface WindowActions {
  showView(view: ViewId): void;
  showLibrarySection(section: LibrarySection): void;
  workspaceLoaded(facts: { renderConcurrency: number }): void;
  workspaceFailed(error: string): void;
}

export const useWindowStore = create<WindowState & WindowActions>()((set) => ({
  ...initialWindowState,
  showView: (view) => set((state) => showView(state, view)),
  showLibrarySection: (section) => set((state) => showLibrarySection(state, section)),
  workspaceLoaded: (facts) => set((state) => workspaceLoaded(state, facts)),
  workspaceFailed: (error) => set((state) => workspaceFailed(state, error)),
}));
