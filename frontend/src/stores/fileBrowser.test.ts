import { describe, expect, it } from 'vitest';
import type { FolderEntry, FolderListing } from '../adapter/records';
import {
  EMPTY_NAME_TEXT,
  activate,
  backTarget,
  choiceShown,
  choose,
  chooseFilter,
  clickEntry,
  editFileName,
  forwardTarget,
  initialBrowserState,
  listingArrived,
  listingFailed,
  listingRequested,
  moveCursor,
  sortBy,
  startFolder,
  toggleCursor,
  visibleEntries,
  type BrowserRequest,
  type BrowserState,
  type Choice,
  type CursorKey,
  type Modifiers,
  type Navigation,
  type SortKey,
} from './fileBrowser';

const IMAGES = { name: 'Design images', extensions: ['png', 'jpg'] };
const PSDS = { name: 'Mockup PSDs', extensions: ['psd'] };

function request(overrides: Partial<BrowserRequest> = {}): BrowserRequest {
  return { mode: 'open', title: 'Add images', multiple: true, filters: [IMAGES, PSDS], defaultPath: '', ...overrides };
}

function folder(name: string, modified = 0): FolderEntry {
  return { name, path: `/pics/${name}`, kind: 'folder', modified };
}

function file(name: string, size = 0, modified = 0): FolderEntry {
  return { name, path: `/pics/${name}`, kind: 'file', size, modified };
}

// The folder most cases browse: two folders, three images, a PSD and a text file.
const PICS: FolderListing = {
  path: '/pics',
  parent: '/',
  truncated: false,
  entries: [
    folder('Archive', 50),
    folder('drafts', 10),
    file('b.PNG', 300, 20),
    file('a.png', 100, 30),
    file('c.jpg', 200, 10),
    file('mock.psd', 900, 40),
    file('notes.txt', 5, 5),
  ],
};

function browsing(overrides: Partial<BrowserRequest> = {}, listing: FolderListing = PICS): BrowserState {
  return listingArrived(initialBrowserState(request(overrides)), listing, 'go');
}

const names = (state: BrowserState) => visibleEntries(state).map((entry) => entry.name);
const picked = (state: BrowserState) => state.selected.map((path) => path.replace('/pics/', ''));
const NONE: Modifiers = { toggle: false, range: false };
const CTRL: Modifiers = { toggle: true, range: false };
const SHIFT: Modifiers = { toggle: false, range: true };

describe('file browser: what the list shows', () => {
  it.each<[string, Partial<BrowserRequest>, number, [SortKey, boolean] | null, string[]]>([
    ['the first filter, by name ignoring case', {}, 0, null, ['Archive', 'drafts', 'a.png', 'b.PNG', 'c.jpg']],
    ['the second filter', {}, 1, null, ['Archive', 'drafts', 'mock.psd']],
    ['no filters: every file', { filters: [] }, 0, null, ['Archive', 'drafts', 'a.png', 'b.PNG', 'c.jpg', 'mock.psd', 'notes.txt']],
    ['folder mode: folders only', { mode: 'folder', filters: [] }, 0, null, ['Archive', 'drafts']],
    ['by name, descending', {}, 0, ['name', true], ['drafts', 'Archive', 'c.jpg', 'b.PNG', 'a.png']],
    ['by size: folders stay first', {}, 0, ['size', false], ['Archive', 'drafts', 'a.png', 'c.jpg', 'b.PNG']],
    ['by date, newest first', {}, 0, ['modified', true], ['Archive', 'drafts', 'a.png', 'b.PNG', 'c.jpg']],
  ])('%s', (_, overrides, filterIndex, sort, want) => {
    let state = chooseFilter(browsing(overrides), filterIndex);
    if (sort) {
      state = sortBy(state, sort[0]);
      if (sort[1] !== state.sort.descending) state = sortBy(state, sort[0]);
    }
    expect(names(state)).toEqual(want);
  });

  it('clicking the sorted column again flips it; another column starts ascending', () => {
    let state = sortBy(browsing(), 'name');
    expect(state.sort).toEqual({ key: 'name', descending: true });
    state = sortBy(state, 'size');
    expect(state.sort).toEqual({ key: 'size', descending: false });
  });

  it('a new filter drops the selection it no longer shows', () => {
    let state = clickEntry(browsing(), '/pics/a.png', NONE);
    state = clickEntry(state, '/pics/drafts', CTRL);
    state = chooseFilter(state, 1);
    expect(picked(state)).toEqual(['drafts']);
    expect(state.anchor).toBe('/pics/drafts');
  });
});

describe('file browser: selection', () => {
  type Click = [string, Modifiers];
  it.each<[string, boolean, Click[], string[]]>([
    ['a click replaces the selection', true, [['a.png', NONE], ['c.jpg', NONE]], ['c.jpg']],
    ['Ctrl adds and removes', true, [['a.png', NONE], ['c.jpg', CTRL], ['b.PNG', CTRL], ['a.png', CTRL]], ['c.jpg', 'b.PNG']],
    ['Shift takes the range in list order', true, [['c.jpg', NONE], ['Archive', SHIFT]], ['Archive', 'drafts', 'a.png', 'b.PNG', 'c.jpg']],
    ['Shift ranges start at the last Ctrl click', true, [['a.png', NONE], ['c.jpg', CTRL], ['b.PNG', SHIFT]], ['b.PNG', 'c.jpg']],
    ['Shift without an anchor is a click', true, [['b.PNG', SHIFT]], ['b.PNG']],
    ['one file only: Ctrl is a click', false, [['a.png', NONE], ['c.jpg', CTRL]], ['c.jpg']],
    ['one file only: Shift is a click', false, [['a.png', NONE], ['c.jpg', SHIFT]], ['c.jpg']],
  ])('%s', (_, multiple, clicks, want) => {
    let state = browsing({ multiple });
    for (const [name, modifiers] of clicks) state = clickEntry(state, `/pics/${name}`, modifiers);
    expect(picked(state)).toEqual(want);
  });

  type Key = [CursorKey | 'Ctrl+Space', Modifiers];
  it.each<[string, Key[], string[], string]>([
    ['Down from nothing takes the first entry', [['ArrowDown', NONE]], ['Archive'], 'Archive'],
    ['Up from nothing takes the first entry too', [['ArrowUp', NONE]], ['Archive'], 'Archive'],
    ['Down stops at the end', [['End', NONE], ['ArrowDown', NONE]], ['c.jpg'], 'c.jpg'],
    ['Home after End', [['End', NONE], ['Home', NONE]], ['Archive'], 'Archive'],
    ['Shift+Down extends from the anchor', [['ArrowDown', NONE], ['ArrowDown', NONE], ['ArrowDown', SHIFT], ['ArrowDown', SHIFT]], ['drafts', 'a.png', 'b.PNG'], 'b.PNG'],
    ['Ctrl moves without selecting; Ctrl+Space toggles', [['Home', NONE], ['ArrowDown', CTRL], ['ArrowDown', CTRL], ['Ctrl+Space', NONE]], ['Archive', 'a.png'], 'a.png'],
  ])('%s', (_, keys, want, cursor) => {
    let state = browsing();
    for (const [key, modifiers] of keys)
      state = key === 'Ctrl+Space' ? toggleCursor(state) : moveCursor(state, key, modifiers);
    expect(picked(state)).toEqual(want);
    expect(state.cursor).toBe(`/pics/${cursor}`);
  });

  it('an empty folder leaves the keys nothing to do', () => {
    const empty = browsing({}, { ...PICS, entries: [] });
    expect(moveCursor(empty, 'ArrowDown', NONE)).toBe(empty);
  });

  it('in save mode a clicked file puts its name in the name field; a folder does not', () => {
    let state = browsing({ mode: 'save', defaultPath: '/pics/new.png' });
    expect(state.fileName).toBe('new.png');
    state = clickEntry(state, '/pics/drafts', NONE);
    expect(state.fileName).toBe('new.png');
    state = clickEntry(state, '/pics/a.png', NONE);
    expect(state.fileName).toBe('a.png');
  });
});

describe('file browser: navigation history', () => {
  const at = (path: string): FolderListing => ({ path, parent: '/', entries: [], truncated: false });

  it.each<[string, [string, Navigation][], string, string | null, string | null]>([
    ['going somewhere clears forward', [['/a', 'go'], ['/b', 'go'], ['/c', 'go']], '/c', '/b', null],
    ['back then forward', [['/a', 'go'], ['/b', 'go'], ['/a', 'back'], ['/b', 'forward']], '/b', '/a', null],
    ['back leaves a way forward', [['/a', 'go'], ['/b', 'go'], ['/c', 'go'], ['/b', 'back'], ['/a', 'back']], '/a', null, '/b'],
    ['going after back drops forward', [['/a', 'go'], ['/b', 'go'], ['/a', 'back'], ['/d', 'go']], '/d', '/a', null],
    ['the same folder again is no step', [['/a', 'go'], ['/a', 'go'], ['/a', 'reload']], '/a', null, null],
  ])('%s', (_, steps, current, back, forward) => {
    let state = initialBrowserState(request());
    for (const [path, how] of steps) state = listingArrived(listingRequested(state), at(path), how);
    expect(state.listing?.path).toBe(current);
    expect(state.pathText).toBe(current);
    expect(backTarget(state)).toBe(back);
    expect(forwardTarget(state)).toBe(forward);
  });

  it('a new folder starts with nothing selected; a reload keeps what it still shows', () => {
    let state = clickEntry(browsing(), '/pics/a.png', NONE);
    state = clickEntry(state, '/pics/c.jpg', CTRL);
    const reloaded = listingArrived(state, { ...PICS, entries: PICS.entries.filter((entry) => entry.name !== 'c.jpg') }, 'reload');
    expect(picked(reloaded)).toEqual(['a.png']);
    expect(picked(listingArrived(state, { ...PICS, path: '/elsewhere' }, 'go'))).toEqual([]);
  });

  it('a folder that cannot be listed keeps the current one and what was typed', () => {
    let state = { ...browsing(), pathText: '/pics/nope' };
    state = listingFailed(listingRequested(state), 'Folder not found: /pics/nope');
    expect(state.listing?.path).toBe('/pics');
    expect(state.pathText).toBe('/pics/nope');
    expect(state.error).toBe('Folder not found: /pics/nope');
    expect(state.loading).toBe(false);
  });

  it.each<[string, Partial<BrowserRequest>, string | null, string]>([
    ['save: the suggested path’s folder', { mode: 'save', defaultPath: '/out/a.png' }, '/last', '/out'],
    ['save: only a name starts in the last folder', { mode: 'save', defaultPath: 'a.png' }, '/last', '/last'],
    ['open: a requested folder', { defaultPath: '/pics' }, '/last', '/pics'],
    ['open: the last folder', {}, '/last', '/last'],
    ['open: home the first time', {}, null, ''],
  ])('starts in %s', (_, overrides, last, want) => {
    expect(startFolder(request(overrides), last)).toBe(want);
  });
});

describe('file browser: choosing', () => {
  type Setup = (state: BrowserState) => BrowserState;
  const click = (...names: string[]): Setup => (state) =>
    names.reduce((next, name, index) => clickEntry(next, `/pics/${name}`, index === 0 ? NONE : CTRL), state);
  const named = (fileName: string): Setup => (state) => ({ ...state, fileName });

  it.each<[string, Partial<BrowserRequest>, Setup, Choice]>([
    ['open: the selected files in list order', {}, click('c.jpg', 'a.png'), { kind: 'done', paths: ['/pics/a.png', '/pics/c.jpg'] }],
    ['open: files win over folders', {}, click('drafts', 'b.PNG'), { kind: 'done', paths: ['/pics/b.PNG'] }],
    ['open: one folder opens it', {}, click('drafts'), { kind: 'open-folder', path: '/pics/drafts' }],
    ['open: two folders do nothing', {}, click('drafts', 'Archive'), { kind: 'nothing' }],
    ['open: nothing selected does nothing', {}, (state) => state, { kind: 'nothing' }],
    ['folder: the selected folder', { mode: 'folder' }, click('Archive'), { kind: 'done', paths: ['/pics/Archive'] }],
    ['folder: else the current one', { mode: 'folder' }, (state) => state, { kind: 'done', paths: ['/pics'] }],
    ['save: a new name in this folder', { mode: 'save' }, named('  out.png '), { kind: 'done', paths: ['/pics/out.png'] }],
    ['save: an absolute path as typed', { mode: 'save' }, named('/tmp/x.png'), { kind: 'done', paths: ['/tmp/x.png'] }],
    ['save: an empty name is refused', { mode: 'save' }, named('   '), { kind: 'refused', message: EMPTY_NAME_TEXT }],
    ['save: a folder name is refused', { mode: 'save' }, named('sub/'), { kind: 'refused', message: 'Not a file name: sub/' }],
    ['save: “..” is refused', { mode: 'save' }, named('..'), { kind: 'refused', message: 'Not a file name: ..' }],
    ['save: a folder’s name opens it', { mode: 'save' }, named('drafts'), { kind: 'open-folder', path: '/pics/drafts' }],
    ['save: an existing file asks first', { mode: 'save' }, named('a.png'), { kind: 'confirm-replace', path: '/pics/a.png' }],
    [
      'save: asked once, then replaced',
      { mode: 'save' },
      (state) => choiceShown(named('a.png')(state), { kind: 'confirm-replace', path: '/pics/a.png' }),
      { kind: 'done', paths: ['/pics/a.png'] },
    ],
    ['while loading nothing happens', {}, (state) => listingRequested(click('a.png')(state)), { kind: 'nothing' }],
  ])('%s', (_, overrides, setup, want) => {
    expect(choose(setup(browsing(overrides)))).toEqual(want);
  });

  it.each<[string, Partial<BrowserRequest>, Setup, string, Choice]>([
    ['a folder opens', {}, (state) => state, 'drafts', { kind: 'open-folder', path: '/pics/drafts' }],
    ['a file is chosen alone', {}, click('a.png'), 'c.jpg', { kind: 'done', paths: ['/pics/c.jpg'] }],
    ['a selected file takes the selection', {}, click('a.png', 'c.jpg'), 'c.jpg', { kind: 'done', paths: ['/pics/a.png', '/pics/c.jpg'] }],
    ['save: a file is named and asked about', { mode: 'save' }, (state) => state, 'b.PNG', { kind: 'confirm-replace', path: '/pics/b.PNG' }],
    ['a hidden entry is nothing', {}, (state) => state, 'notes.txt', { kind: 'nothing' }],
  ])('activating: %s', (_, overrides, setup, name, want) => {
    expect(activate(setup(browsing(overrides)), `/pics/${name}`)).toEqual(want);
  });

  it('editing the name clears a refusal and the replace question', () => {
    let state = browsing({ mode: 'save' });
    state = choiceShown(state, { kind: 'refused', message: EMPTY_NAME_TEXT });
    expect(state.error).toBe(EMPTY_NAME_TEXT);
    state = editFileName(state, 'a.png');
    expect(state.error).toBeNull();
    state = choiceShown(state, choose(state));
    expect(state.confirmReplace).toBe('/pics/a.png');
    state = editFileName(state, 'a2.png');
    expect(state.confirmReplace).toBeNull();
    expect(choose(state)).toEqual({ kind: 'done', paths: ['/pics/a2.png'] });
  });
});
