import { describe, expect, it } from 'vitest';
import {
  clearFilters,
  clickSelection,
  collectionDeleteText,
  dragged,
  dragLabel,
  folderOptions,
  initialLibraryViewState,
  keepExisting,
  matchesSearch,
  mockupFacts,
  page,
  PAGE_SIZE,
  pathInFolder,
  relativeToFolder,
  type Selection,
  selectedButtonText,
  setFilters,
  showMore,
} from './libraryView';

const order = ['a', 'b', 'c', 'd', 'e'];
const plain = { shiftKey: false, ctrlKey: false, metaKey: false };
const ctrl = { ...plain, ctrlKey: true };
const meta = { ...plain, metaKey: true };
const shift = { ...plain, shiftKey: true };

describe('clickSelection', () => {
  // name, selected before, anchor before, clicked, modifiers, selected after, anchor after
  const rows: [string, string[], string | null, string, typeof plain, string[], string | null][] = [
    ['plain click selects only that card', ['a', 'c'], 'a', 'd', plain, ['d'], 'd'],
    ['plain click on a selected card keeps only it', ['a', 'c'], 'a', 'c', plain, ['c'], 'c'],
    ['Ctrl adds an unselected card', ['a'], 'a', 'c', ctrl, ['a', 'c'], 'c'],
    ['Cmd removes a selected card', ['a', 'c'], 'c', 'a', meta, ['c'], 'a'],
    ['Shift adds the range down from the anchor', ['b'], 'b', 'd', shift, ['b', 'c', 'd'], 'b'],
    ['Shift adds the range up from the anchor', ['d'], 'd', 'b', shift, ['d', 'b', 'c'], 'd'],
    ['Shift keeps what was selected outside the range', ['e', 'a'], 'a', 'b', shift, ['e', 'a', 'b'], 'a'],
    ['Shift without an anchor adds the card and anchors there', ['e'], null, 'b', shift, ['e', 'b'], 'b'],
    ['Shift with an anchor no longer shown acts the same', [], 'gone', 'c', shift, ['c'], 'c'],
  ];
  const cases = rows.map(([name, selected, anchor, key, modifiers, after, afterAnchor]) => ({
    name,
    before: { selected, anchor } as Selection,
    key,
    modifiers,
    after: { selected: after, anchor: afterAnchor },
  }));
  it.each(cases)('$name', ({ before, key, modifiers, after }) => {
    expect(clickSelection(before, order, key, modifiers)).toEqual(after);
  });

  it('a Shift range follows the cards as shown, not their full order', () => {
    const shown = ['a', 'c', 'e'];
    expect(clickSelection({ selected: ['a'], anchor: 'a' }, shown, 'e', shift).selected).toEqual(['a', 'c', 'e']);
  });
});

describe('keepExisting', () => {
  it('drops keys that are gone, and the anchor with its card', () => {
    expect(keepExisting({ selected: ['a', 'x', 'b'], anchor: 'x' }, new Set(['a', 'b']))).toEqual({ selected: ['a', 'b'], anchor: null });
  });
  it('returns the same object when nothing went (no store update)', () => {
    const current = { selected: ['a'], anchor: 'a' };
    expect(keepExisting(current, new Set(order))).toBe(current);
  });
});

describe('filters and paging', () => {
  it('every filter change goes back to the first page and leaves the other sections alone', () => {
    let state = showMore(showMore(initialLibraryViewState, 'designs'), 'mockups');
    expect(state.designs.shown).toBe(PAGE_SIZE * 2);
    for (const patch of [{ search: 'cup' }, { folder: 'Mugs' }, { status: 'unsupported' as const }]) {
      state = showMore(state, 'designs');
      state = setFilters(state, 'designs', patch);
      expect(state.designs.shown).toBe(PAGE_SIZE);
    }
    expect(state.designs).toMatchObject({ search: 'cup', folder: 'Mugs', status: 'unsupported' });
    expect(state.mockups.shown).toBe(PAGE_SIZE * 2);
  });

  it('clearing filters keeps the selection', () => {
    const state = setFilters({ ...initialLibraryViewState, mockups: { ...initialLibraryViewState.mockups, selected: ['a'] } }, 'mockups', {
      search: 'x',
      status: 'unsupported',
    });
    expect(clearFilters(state, 'mockups').mockups).toMatchObject({ search: '', folder: '', status: 'all', selected: ['a'] });
  });

  const pages = [
    { total: 0, shown: 60, visible: 0, more: null },
    { total: 60, shown: 60, visible: 60, more: null },
    { total: 61, shown: 60, visible: 60, more: 'Showing 60 of 61' },
    { total: 200, shown: 120, visible: 120, more: 'Showing 120 of 200' },
  ];
  it.each(pages)('page of $total with $shown shown', ({ total, shown, visible, more }) => {
    const result = page(Array.from({ length: total }, (_, index) => index), shown);
    expect(result.visible).toHaveLength(visible);
    expect(result.more).toBe(more);
  });

  it('search ignores case and surrounding spaces and matches any of the texts', () => {
    expect(matchesSearch('  MUG ', ['front.psd', 'Mugs'])).toBe(true);
    expect(matchesSearch('poster', ['front.psd', 'Mugs'])).toBe(false);
    expect(matchesSearch('   ', [])).toBe(true);
  });

  it('folder options list only folders with files, with their counts', () => {
    expect(folderOptions([{ name: 'Mugs', count: 3 }, { name: 'Empty', count: 0 }, { name: 'Shirts', count: 1 }])).toEqual([
      { value: 'Mugs', label: 'Mugs (3)' },
      { value: 'Shirts', label: 'Shirts (1)' },
    ]);
  });
});

describe('collection drags and texts', () => {
  const labels = [
    { count: 1, name: 'Spring', text: 'Add 1 mockup to "Spring"' },
    { count: 3, name: 'Spring', text: 'Add 3 mockups to "Spring"' },
    { count: 1, name: null, text: 'Drop 1 mockup on a collection' },
    { count: 2, name: null, text: 'Drop 2 mockups on a collection' },
  ];
  it.each(labels)('$count over $name', ({ count, name, text }) => {
    expect(dragLabel(count, name)).toBe(text);
  });

  it('a drag carries the selection only when it starts on a selected card', () => {
    expect(dragged(['a', 'b'], 'b')).toEqual(['a', 'b']);
    expect(dragged(['a', 'b'], 'c')).toEqual(['c']);
  });

  it('shelf texts count their PSDs', () => {
    expect(selectedButtonText(0)).toBe('Add selected');
    expect(selectedButtonText(4)).toBe('Add 4 selected');
    expect(collectionDeleteText(1)).toBe('The collection goes; its 1 PSD stays in the library and in any other collection.');
    expect(collectionDeleteText(5)).toBe('The collection goes; its 5 PSDs stay in the library and in any other collection.');
  });

  const relatives = [
    { folder: '/lib/Mockups', path: '/lib/Mockups/Mugs/front.psd', relative: 'Mugs/front.psd' },
    { folder: '/lib/Mockups/', path: '/lib/Mockups/loose.psd', relative: 'loose.psd' },
    { folder: 'C:\\lib\\Mockups', path: 'C:\\lib\\Mockups\\Mugs\\a.psd', relative: 'Mugs/a.psd' },
    { folder: '/lib/Mockups', path: '/lib/Mockups2/a.psd', relative: null },
    { folder: '', path: '/a.psd', relative: null },
  ];
  it.each(relatives)('$path relative to $folder', ({ folder, path, relative }) => {
    expect(relativeToFolder(folder, path)).toBe(relative);
    if (relative !== null) expect(pathInFolder(folder, relative)).toBe(path);
  });
});

describe('mockupFacts', () => {
  const scan = { status: 'usable', width: 3000, height: 2000, placements: [{}] };
  const cases = [
    { name: 'not scanned yet', scan: undefined, text: 'Checking…' },
    { name: 'one spot', scan, text: '3000 × 2000 · 1 spot' },
    { name: 'two spots', scan: { ...scan, placements: [{}, {}] }, text: '3000 × 2000 · 2 spots' },
    { name: 'unsupported', scan: { ...scan, status: 'unsupported', unsupportedReason: 'No smart objects' }, text: 'No smart objects' },
  ];
  it.each(cases)('$name', ({ scan: given, text }) => {
    expect(mockupFacts(given)).toBe(text);
  });
});
