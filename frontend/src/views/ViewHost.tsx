import { GenerateView } from './generate/GenerateView';
import { LibraryView } from './library/LibraryView';
import { SettingsView } from './settings/SettingsView';
import { LIBRARY_SECTION_LABELS, useWindowStore, VIEW_LABELS, type ViewId } from '../stores/windowStore';

function ViewBody({ view }: { view: ViewId }) {
  if (view === 'render') return <GenerateView />;
  if (view === 'settings') return <SettingsView />;
  if (view === 'library') return <LibraryView />;
  return <Placeholder view={view} />;
}

function Placeholder({ view }: { view: ViewId }) {
  const section = useWindowStore((state) => state.librarySection);
  return (
    <div className="placeholder-view">
      <h1>{VIEW_LABELS[view]}</h1>
      {view === 'library' && <h2>{LIBRARY_SECTION_LABELS[section]}</h2>}
    </div>
  );
}

/** Mounts each view on its first visit and keeps it alive while hidden, so its state survives switching. */
export function ViewHost() {
  const view = useWindowStore((state) => state.view);
  const mounted = useWindowStore((state) => state.mountedViews);
  const workspace = useWindowStore((state) => state.workspace);
  if (workspace.state === 'loading') return <main className="view-host loading">Loading workspace</main>;
  return (
    <main className="view-host">
      {mounted.map((id) => (
        <section key={id} className="view" data-view={id} hidden={id !== view} aria-label={VIEW_LABELS[id]}>
          <ViewBody view={id} />
        </section>
      ))}
    </main>
  );
}
