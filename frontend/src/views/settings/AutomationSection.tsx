import { useEffect, useRef, useState } from 'react';
import { subscribeToChanges } from '../../adapter/changeChannels';
import { errorText, invoke } from '../../adapter/commands';
import { onShellEvent } from '../../adapter/events';
import type { AutomationFileLocations } from '../../adapter/records';
import { desktopPlatform } from '../../app/platform';
import {
  type AutomationSettings,
  automationSettingsFromText,
  automationSettingsText,
  collectionsSummary,
  DEFAULT_AUTOMATION_SETTINGS,
} from '../../stores/automationSettings';
import {
  integrationPill,
  integrationRowLabel,
  integrationTooltip,
  refreshIntegrationStatus,
  switchIntegration,
  useExplorerIntegration,
} from '../../stores/explorerIntegration';
import { useSettings } from '../../stores/settingsStore';
import { useWindowStore } from '../../stores/windowStore';

const PILL_TONES = { Installed: 'success', 'Needs repair': 'warning', Unavailable: 'danger' } as const;

type RowStatus = 'idle' | 'saving' | 'saved' | 'failed';

/** The command-line tool, the automation window's auto-close and the collections the actions offer. */
export function AutomationSection({ defaultPresetName }: { defaultPresetName: string }) {
  const libraryRoot = useSettings((state) => state.settings.libraryRoot);
  const [settings, setSettings] = useState<AutomationSettings>(DEFAULT_AUTOMATION_SETTINGS);
  const [readError, setReadError] = useState('');
  const [rowError, setRowError] = useState('');
  const [status, setStatus] = useState<RowStatus>('idle');
  const [locations, setLocations] = useState<AutomationFileLocations | null>(null);
  const [collections, setCollections] = useState<{ names: string[] } | { error: string } | null>(null);
  const [copy, setCopy] = useState('');
  const integration = useExplorerIntegration();
  const showing = useWindowStore((state) => state.view === 'settings');
  const latest = useRef(settings);
  latest.current = settings;
  const platform = desktopPlatform();
  // Writes are chained: a change replaces the pending value, and the writer writes the latest until none is left.
  const pendingValue = useRef<AutomationSettings | null>(null);
  const writing = useRef(false);

  useEffect(() => {
    invoke('read_automation_settings', {})
      .then((text) => setSettings(automationSettingsFromText(text)))
      .catch((error: unknown) => setReadError(`Settings not read: ${errorText(error)}`));
    invoke('get_automation_file_locations', {})
      .then(setLocations)
      .catch(() => undefined);
  }, []);

  // Files may change behind the window's back (the command-line tool edits
  // collections too): the status is read whenever the page comes into view.
  useEffect(() => {
    if (!showing) return;
    void refreshIntegrationStatus();
    const onFocus = () => void refreshIntegrationStatus();
    window.addEventListener('focus', onFocus);
    return () => window.removeEventListener('focus', onFocus);
  }, [showing]);

  useEffect(() => {
    // Read again whenever the page comes into view: the command-line tool edits collections too.
    if (libraryRoot === '' || !showing) return;
    const read = () => {
      setCollections(null);
      invoke('load_collections', { libraryRoot })
        .then((listing) => setCollections({ names: listing.collections.map((collection) => collection.name) }))
        .catch((error: unknown) => setCollections({ error: errorText(error) }));
    };
    read();
    const stopChannel = subscribeToChanges('collections', read);
    const stopEvent = onShellEvent('collections-changed', read);
    return () => {
      stopChannel();
      stopEvent();
    };
  }, [libraryRoot, showing]);

  const write = async (next: AutomationSettings) => {
    setSettings(next);
    pendingValue.current = next;
    if (writing.current) return;
    writing.current = true;
    setStatus('saving');
    let failed = false;
    while (pendingValue.current) {
      const value = pendingValue.current;
      pendingValue.current = null;
      try {
        await invoke('write_automation_settings', { json: automationSettingsText(value, new Date()) });
        setRowError('');
        failed = false;
      } catch (error) {
        setRowError(`Not saved: ${errorText(error)}`);
        failed = true;
      }
    }
    writing.current = false;
    setStatus(failed ? 'failed' : 'saved');
  };

  const copyDocs = async () => {
    try {
      if (!navigator.clipboard) throw new Error('The clipboard is not available.');
      await navigator.clipboard.writeText(await invoke('read_cli_docs', {}));
      setCopy('Copied');
    } catch {
      setCopy('Copy failed');
    }
  };

  return (
    <section id="settings-automation" className="settings-section">
      <h2>CLI &amp; right-click actions</h2>
      <p className="note">
        The quillmere command line and the file manager's right-click actions: popup behaviour and the CLI files. The
        "Render with" entries are your collections (Library › Mockup PSDs).
      </p>
      {readError !== '' && <p className="field-error">{readError}</p>}
      <IntegrationRow
        label={integrationRowLabel(platform)}
        tooltip={integrationTooltip(platform)}
        enabled={settings.explorer.enabled}
        onSwitch={(on) =>
          void switchIntegration(on, (recorded) =>
            void write({ ...latest.current, explorer: { ...latest.current.explorer, enabled: recorded } }),
          )
        }
        {...integration}
      />
      <div
        className="settings-row"
        title="Close the progress popup by itself when a right-click render finishes without errors. A run with a failure always stays open."
      >
        <label className="settings-label" htmlFor="auto-close">
          Auto-close popup
        </label>
        <div className="settings-control">
          <label className="check">
            <input
              id="auto-close"
              type="checkbox"
              checked={settings.explorer.autoClose}
              onChange={(event) =>
                void write({ ...settings, explorer: { ...settings.explorer, autoClose: event.target.checked } })
              }
            />
            Close when a run finishes without errors
          </label>
          {rowError !== '' && <p className="field-error">{rowError}</p>}
        </div>
      </div>
      <div className="settings-row">
        <span className="settings-label">Render with</span>
        <div className="settings-control">
          <p className="settings-text">
            {libraryRoot === ''
              ? collectionsSummary([])
              : collections === null
                ? 'Reading collections…'
                : 'error' in collections
                  ? `Collections not read: ${collections.error}`
                  : collectionsSummary(collections.names)}
          </p>
          <p className="note">Renders use the app default export format ({defaultPresetName}).</p>
          <p className="note">Collections are managed in Library › Mockup PSDs.</p>
        </div>
      </div>
      <div className="settings-row">
        <span className="settings-label">Command line</span>
        <div className="settings-control">
          <code className="settings-code">quillmere --help</code>
          {locations && <p className="note">{locations.cliExePath}</p>}
          <div className="folder-field">
            <button type="button" className="button small" onClick={() => void copyDocs()}>
              Copy docs markdown
            </button>
            <button
              type="button"
              className="button small"
              disabled={!locations}
              onClick={() => locations && void invoke('reveal_path', { path: locations.automationSettingsPath }).catch(() => undefined)}
            >
              Show files
            </button>
            {copy !== '' && <span className="note">{copy}</span>}
            {status !== 'idle' && (
              <span className="note">{status === 'saving' ? 'Saving…' : status === 'saved' ? 'Saved' : 'Not saved'}</span>
            )}
          </div>
        </div>
      </div>
    </section>
  );
}

function IntegrationRow({
  label,
  tooltip,
  enabled,
  onSwitch,
  state,
  switching,
  error,
}: {
  label: string;
  tooltip: string;
  enabled: boolean;
  onSwitch: (on: boolean) => void;
} & ReturnType<typeof useExplorerIntegration.getState>) {
  const pill = integrationPill(state, enabled);
  const tone = pill.label in PILL_TONES ? PILL_TONES[pill.label as keyof typeof PILL_TONES] : undefined;
  return (
    <div className="settings-row" data-tooltip={tooltip}>
      <label className="settings-label" htmlFor="explorer-enabled">
        {label}
      </label>
      <div className="settings-control">
        <div className="folder-field">
          <label className="check">
            <input
              id="explorer-enabled"
              type="checkbox"
              role="switch"
              checked={switching ?? enabled}
              disabled={switching !== null}
              onChange={(event) => onSwitch(event.target.checked)}
            />
            {switching === null ? (enabled ? 'On' : 'Off') : switching ? 'Installing…' : 'Removing…'}
          </label>
          <span className="status-pill" data-tone={tone}>
            {pill.label}
          </span>
        </div>
        <p className="note integration-detail">{pill.detail}</p>
        {error !== '' && <p className="field-error">{error}</p>}
      </div>
    </div>
  );
}
