import { useEffect, useMemo, type KeyboardEvent, type MouseEvent, type RefObject } from 'react';
import type { FolderEntry } from '../../../adapter/records';
import {
  activate,
  applyToBrowser,
  browseTo,
  carryOut,
  choose,
  clickEntry,
  isChoosable,
  isCursorKey,
  moveCursor,
  sortBy,
  toggleCursor,
  visibleEntries,
  type BrowserState,
  type SortKey,
} from '../../../stores/fileBrowser';
import { fileSizeText } from '../../generate/itemFacts';
import { FileIcon, FolderIcon } from '../icons';

const COLUMNS: readonly { key: SortKey; label: string }[] = [
  { key: 'name', label: 'Name' },
  { key: 'size', label: 'Size' },
  { key: 'modified', label: 'Modified' },
];

const dateFormat = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'short' });

function modifiedText(ms: number): string {
  return ms > 0 ? dateFormat.format(new Date(ms)) : '';
}

const rowId = (index: number) => `file-browser-entry-${index}`;

function emptyText(browser: BrowserState): string {
  if (!browser.listing) return '';
  if (browser.listing.entries.length === 0) return 'This folder is empty.';
  if (browser.request.mode === 'folder') return 'No folders here.';
  const filter = browser.request.filters[browser.filterIndex];
  return filter ? `Nothing here matches ${filter.name}.` : 'Nothing to show here.';
}

/** The current folder's entries as a list box with sortable columns. */
export function FileBrowserList({ browser, listRef }: { browser: BrowserState; listRef: RefObject<HTMLDivElement | null> }) {
  const entries = useMemo(() => visibleEntries(browser), [browser]);
  const selected = useMemo(() => new Set(browser.selected), [browser.selected]);
  const cursorIndex = entries.findIndex((entry) => entry.path === browser.cursor);

  useEffect(() => {
    if (cursorIndex >= 0) document.getElementById(rowId(cursorIndex))?.scrollIntoView({ block: 'nearest' });
  }, [cursorIndex]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const modifiers = { toggle: event.ctrlKey || event.metaKey, range: event.shiftKey };
    if (isCursorKey(event.key) && !event.altKey) {
      event.preventDefault();
      applyToBrowser((state) => moveCursor(state, event.key as Parameters<typeof moveCursor>[1], modifiers));
    } else if (event.key === ' ') {
      event.preventDefault();
      applyToBrowser((state) =>
        modifiers.toggle ? toggleCursor(state) : state.cursor ? clickEntry(state, state.cursor, { toggle: false, range: false }) : state,
      );
    } else if (event.key === 'Enter') {
      event.preventDefault();
      carryOut(browser.cursor !== null ? activate(browser, browser.cursor) : choose(browser));
    } else if (event.key === 'Backspace' && browser.listing?.parent) {
      event.preventDefault();
      void browseTo(browser.listing.parent);
    }
  };

  const onRowClick = (event: MouseEvent, entry: FolderEntry) => {
    listRef.current?.focus({ preventScroll: true });
    applyToBrowser((state) => clickEntry(state, entry.path, { toggle: event.ctrlKey || event.metaKey, range: event.shiftKey }));
  };

  return (
    <div className="file-browser-table">
      <div className="file-browser-columns">
        {COLUMNS.map((column) => {
          const sorted = browser.sort.key === column.key;
          return (
            <button
              key={column.key}
              type="button"
              className="file-browser-column"
              data-column={column.key}
              aria-label={`Sort by ${column.label.toLowerCase()}`}
              onClick={() => applyToBrowser((state) => sortBy(state, column.key))}
            >
              {column.label}
              {sorted && <span aria-hidden="true">{browser.sort.descending ? ' ↓' : ' ↑'}</span>}
            </button>
          );
        })}
      </div>
      <div
        ref={listRef}
        className="file-browser-list"
        role="listbox"
        tabIndex={0}
        aria-label="Folder contents"
        aria-multiselectable={browser.request.mode === 'open' && browser.request.multiple}
        aria-activedescendant={cursorIndex >= 0 ? rowId(cursorIndex) : undefined}
        aria-busy={browser.loading}
        onKeyDown={onKeyDown}
      >
        {entries.map((entry, index) => (
          <div
            key={entry.path}
            id={rowId(index)}
            role="option"
            className="file-browser-row"
            data-kind={entry.kind}
            data-cursor={index === cursorIndex || undefined}
            data-choosable={isChoosable(browser, entry) || undefined}
            aria-selected={selected.has(entry.path)}
            title={entry.path}
            onMouseDown={(event) => {
              if (event.shiftKey) event.preventDefault(); // no text selection on Shift ranges
            }}
            onClick={(event) => onRowClick(event, entry)}
            onDoubleClick={() => carryOut(activate(browser, entry.path))}
          >
            <span className="file-browser-name">
              {entry.kind === 'folder' ? <FolderIcon /> : <FileIcon />}
              <span>{entry.name}</span>
            </span>
            <span className="file-browser-size">{entry.kind === 'file' ? fileSizeText(entry.size ?? 0) : ''}</span>
            <span className="file-browser-modified">{modifiedText(entry.modified)}</span>
          </div>
        ))}
        {entries.length === 0 && !browser.loading && <p className="note file-browser-empty">{emptyText(browser)}</p>}
      </div>
    </div>
  );
}
