import type { KeyboardEvent } from 'react';
import { nextTheme, setTheme, THEME_LABELS, useAppearance } from '../stores/appearance';
import { checkForUpdate, installUpdate, updateLabel, updateTooltip, useUpdate } from '../stores/update';
import {
  LIBRARY_SECTION_LABELS,
  LIBRARY_SECTIONS,
  sectionForKey,
  useWindowStore,
  VIEW_LABELS,
  type ViewId,
} from '../stores/windowStore';

function RailButton({ view }: { view: ViewId }) {
  const current = useWindowStore((state) => state.view);
  const showView = useWindowStore((state) => state.showView);
  return (
    <button
      type="button"
      className="rail-entry"
      aria-current={current === view ? 'page' : undefined}
      onClick={() => showView(view)}
    >
      {VIEW_LABELS[view]}
    </button>
  );
}

function ThemeButton() {
  const theme = useAppearance((state) => state.theme);
  return (
    <button type="button" className="rail-entry rail-theme" title="Theme" onClick={() => setTheme(nextTheme(theme))}>
      {THEME_LABELS[theme]}
    </button>
  );
}

function UpdateButton() {
  const state = useUpdate();
  return (
    <button
      type="button"
      className="rail-entry rail-update"
      data-available={state.update ? 'true' : undefined}
      data-tooltip={updateTooltip(state)}
      disabled={state.install === 'installing'}
      onClick={() => void (state.update ? installUpdate() : checkForUpdate(true))}
    >
      {updateLabel(state)}
    </button>
  );
}

/** The navigation rail: the views, the library's sections, and Settings pinned to the bottom. */
export function Rail() {
  const view = useWindowStore((state) => state.view);
  const section = useWindowStore((state) => state.librarySection);
  const showLibrarySection = useWindowStore((state) => state.showLibrarySection);

  const onSectionKey = (event: KeyboardEvent<HTMLDivElement>) => {
    const next = sectionForKey(section, event.key);
    if (!next) return;
    event.preventDefault();
    showLibrarySection(next);
    event.currentTarget.querySelector<HTMLButtonElement>(`[data-section="${next}"]`)?.focus();
  };

  return (
    <nav className="rail" aria-label="Views">
      <RailButton view="render" />
      <RailButton view="creator" />
      <RailButton view="library" />
      <div className="rail-sections" role="group" aria-label="Library sections" onKeyDown={onSectionKey}>
        {LIBRARY_SECTIONS.map((id) => (
          <button
            key={id}
            type="button"
            className="rail-section"
            data-section={id}
            aria-current={view === 'library' && section === id ? 'page' : undefined}
            tabIndex={section === id ? 0 : -1}
            onClick={() => showLibrarySection(id)}
          >
            {LIBRARY_SECTION_LABELS[id]}
          </button>
        ))}
      </div>
      <div className="rail-bottom">
        <UpdateButton />
        <ThemeButton />
        <RailButton view="settings" />
      </div>
    </nav>
  );
}
