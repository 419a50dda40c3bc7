import { APP_VERSION } from '../app/appInfo';
import { useWindowStore } from '../stores/windowStore';

export function StatusBar() {
  const outputRoot = useWindowStore((state) => state.outputRoot);
  const workspace = useWindowStore((state) => state.workspace);
  return (
    <footer className="status-bar">
      <span className="ready-dot" data-state={workspace.state} aria-hidden="true" />
      <span className="status-output">Output: {outputRoot === '' ? 'not set' : outputRoot}</span>
      {workspace.state === 'offline' && (
        <span className="status-offline" title={workspace.error}>
          Native bridge: offline
        </span>
      )}
      <span className="status-spacer" />
      <span className="status-version">v{APP_VERSION}</span>
    </footer>
  );
}
