import { type ReactNode, useEffect, useRef, useState } from 'react';
import type { ItemKind } from '../shared/itemRules';
import { checkRename } from '../shared/itemRules';
import { type FolderOption, type SectionView, applyLibraryView, clearFilters, setFilters, showMore } from '../../stores/libraryView';
import type { LibrarySection } from '../../stores/windowStore';

export function SearchField({ section, view, placeholder }: { section: LibrarySection; view: SectionView; placeholder: string }) {
  return (
    <input
      className="field library-search"
      type="search"
      placeholder={placeholder}
      aria-label={placeholder}
      value={view.search}
      onChange={(event) => applyLibraryView((state) => setFilters(state, section, { search: event.target.value }))}
    />
  );
}

export function FolderFilter({ section, view, options }: { section: LibrarySection; view: SectionView; options: FolderOption[] }) {
  return (
    <label className="library-filter">
      Select Folder :
      <select
        className="field"
        value={view.folder}
        onChange={(event) => applyLibraryView((state) => setFilters(state, section, { folder: event.target.value }))}
      >
        <option value="">All folders</option>
        {options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </label>
  );
}

/** The empty, missing-folder and filtered-out states of a wall. */
export function EmptyCard({ title, text, children }: { title: string; text?: string; children?: ReactNode }) {
  return (
    <div className="library-empty">
      <h3>{title}</h3>
      {text && <p>{text}</p>}
      {children}
    </div>
  );
}

export function ClearFiltersButton({ section }: { section: LibrarySection }) {
  return (
    <button type="button" className="button small" onClick={() => applyLibraryView((state) => clearFilters(state, section))}>
      Clear filters
    </button>
  );
}

/**
 * "Showing {shown} of {total}" and "Show more" under a wall; with `auto`,
 * more cards also load when the line scrolls into view.
 */
export function MoreLine({ section, text, auto }: { section: LibrarySection; text: string | null; auto?: boolean }) {
  const line = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const element = line.current;
    if (!auto || !element || text === null) return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) applyLibraryView((state) => showMore(state, section));
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [auto, section, text]);
  if (text === null) return null;
  return (
    <div ref={line} className="library-more">
      <span className="note">
        {text}
        {auto ? ' — more load as you scroll.' : ''}
      </span>
      <button type="button" className="button small" onClick={() => applyLibraryView((state) => showMore(state, section))}>
        Show more
      </button>
    </div>
  );
}

/**
 * A card's name; double-click edits it in place. Enter confirms, Escape
 * cancels, leaving the field with a changed name confirms.
 */
export function EditableName({
  kind,
  name,
  rename,
  onError,
}: {
  kind: ItemKind;
  name: string;
  rename(nextName: string): Promise<void>;
  onError(message: string): void;
}) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(name);
  const field = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    if (editing) {
      done.current = false;
      field.current?.select();
    }
  }, [editing]);
  const finish = (confirm: boolean) => {
    if (done.current) return;
    done.current = true;
    setEditing(false);
    if (!confirm || text.trim() === name) return;
    const checked = checkRename(kind, name, text);
    if ('error' in checked) {
      onError(checked.error);
      return;
    }
    rename(checked.name).catch((error: unknown) => onError(error instanceof Error ? error.message : String(error)));
  };
  if (!editing) {
    return (
      <span
        className="library-card-name"
        title={name}
        onDoubleClick={(event) => {
          event.stopPropagation();
          setText(name);
          setEditing(true);
        }}
      >
        {name}
      </span>
    );
  }
  return (
    <input
      ref={field}
      className="field library-rename"
      aria-label={`New name for ${name}`}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onClick={(event) => event.stopPropagation()}
      onPointerDown={(event) => event.stopPropagation()}
      onKeyDown={(event) => {
        event.stopPropagation();
        if (event.key === 'Enter') finish(true);
        else if (event.key === 'Escape') finish(false);
      }}
      onBlur={() => finish(text !== name)}
    />
  );
}
