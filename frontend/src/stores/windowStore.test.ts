import { describe, expect, it } from 'vitest';
import {
  initialWindowState,
  normaliseProcessorCount,
  sectionForKey,
  showLibrarySection,
  showView,
  workspaceFailed,
  workspaceLoaded,
  type LibrarySection,
} from './windowStore';

describe('window state', () => {
  it('mounts a view on its first visit and keeps it mounted', () => {
    let state = showView(initialWindowState, 'settings');
    state = showView(state, 'render');
    state = showView(state, 'settings');
    expect(state.view).toBe('settings');
    expect(state.mountedViews).toEqual(['render', 'settings']);
  });

  it('opens the library on a chosen section', () => {
    const state = showLibrarySection(initialWindowState, 'generated');
    expect(state.view).toBe('library');
    expect(state.librarySection).toBe('generated');
    expect(state.mountedViews).toContain('library');
  });

  it.each<[LibrarySection, string, LibrarySection | null]>([
    ['designs', 'ArrowDown', 'mockups'],
    ['designs', 'ArrowRight', 'mockups'],
    ['mockups', 'ArrowUp', 'designs'],
    ['designs', 'ArrowUp', 'designs'],
    ['generated', 'ArrowDown', 'generated'],
    ['mockups', 'End', 'generated'],
    ['generated', 'Home', 'designs'],
    ['mockups', 'Enter', null],
  ])('from %s, %s moves to %s', (from, key, to) => {
    expect(sectionForKey(from, key)).toBe(to);
  });

  it('records whether the workspace loaded', () => {
    expect(workspaceLoaded(initialWindowState, { renderConcurrency: 6 })).toMatchObject({
      workspace: { state: 'ready' },
      renderConcurrency: 6,
    });
    expect(workspaceFailed(initialWindowState, 'Unknown command').workspace).toEqual({
      state: 'offline',
      error: 'Unknown command',
    });
  });

  it.each<[unknown, number]>([
    [8, 8],
    [3.9, 3],
    [1, 1],
    [0.5, 2],
    [0, 2],
    [-4, 2],
    [Number.NaN, 2],
    [Number.POSITIVE_INFINITY, 2],
    ['8', 2],
    [null, 2],
  ])('processor count %s counts as %s', (value, want) => {
    expect(normaliseProcessorCount(value)).toBe(want);
  });
});
