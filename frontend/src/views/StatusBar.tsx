import { APP_VERSION } from '../app/appInfo';
import { setZoom, useAppearance, ZOOM_PRESETS } from '../stores/appearance';
import { useSettings } from '../stores/settingsStore';
import { useWindowStore } from '../stores/windowStore';

export function StatusBar() {
  const outputRoot = useSettings((state) => state.settings.outputRoot);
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
      <ZoomControl />
      <span className="status-version">v{APP_VERSION}</span>
    </footer>
  );
}

function ZoomControl() {
  const zoom = useAppearance((state) => state.zoom);
  const percent = Math.round(zoom * 100);
  return (
    <span className="zoom-control">
      <input
        type="range"
        min={50}
        max={200}
        step={5}
        value={percent}
        aria-label="Interface zoom"
        onChange={(event) => setZoom(Number(event.target.value) / 100)}
      />
      <select
        className="zoom-presets"
        aria-label="Interface zoom presets"
        value={ZOOM_PRESETS.includes(percent) ? String(percent) : ''}
        onChange={(event) => setZoom(Number(event.target.value) / 100)}
      >
        {!ZOOM_PRESETS.includes(percent) && <option value="">{percent} %</option>}
        {ZOOM_PRESETS.map((preset) => (
          <option key={preset} value={String(preset)}>
            {preset} %
          </option>
        ))}
      </select>
    </span>
  );
}
