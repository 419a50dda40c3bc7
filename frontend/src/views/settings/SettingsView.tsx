import { useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../../adapter/commands';
import { librarySubfolder } from '../../adapter/libraryPaths';
import { pickPaths } from '../../adapter/pickers';
import type { QuillmereSettings } from '../../adapter/records';
import { clampZoom, DEFAULT_ZOOM, setTheme, setZoom, THEME_LABELS, type ThemeChoice, useAppearance } from '../../stores/appearance';
import { concurrencyLimits, concurrencyNote, dpiEntryError } from '../../stores/generate/exportChoice';
import {
  libraryRootExplanation,
  needsWrite,
  normaliseForWrite,
  presetSummary,
  SAVE_STATUS_TEXT,
  type SaveStatus,
  statusAfter,
} from '../../stores/settingsForm';
import { updateSettings, useSettings } from '../../stores/settingsStore';
import { useWindowStore } from '../../stores/windowStore';
import { AutomationSection } from './AutomationSection';
import './settings.css';

const SECTIONS = [
  ['appearance', 'Appearance', 'How the app looks: its theme, and how large the whole interface is drawn.'],
  ['folders', 'Folders', 'Where mockups and designs are read from and where renders are written.'],
  ['rendering', 'Rendering', 'Defaults every new render batch starts from.'],
  ['automation', 'CLI & right-click actions', ''],
] as const;

const ALIGNMENTS = [
  ['center', 'Center'],
  ['top', 'Top'],
  ['bottom', 'Bottom'],
  ['left', 'Left'],
  ['right', 'Right'],
] as const;

type FieldErrors = Partial<Record<keyof QuillmereSettings, string>>;

/** Writes one field at a time through the shared chain, with a status and per-field errors. */
function useSettingsSaver() {
  const [status, setStatus] = useState<SaveStatus>('idle');
  const [errors, setErrors] = useState<FieldErrors>({});
  const pending = useRef(0);
  const lastFailed = useRef(false);
  const save = (patch: Partial<QuillmereSettings>) => {
    const { settings, presets } = useSettings.getState();
    if (!needsWrite(settings, patch, lastFailed.current)) return;
    const cores = useWindowStore.getState().renderConcurrency ?? 2;
    const record = normaliseForWrite({ ...settings, ...patch }, presets, cores);
    pending.current += 1;
    setStatus('saving');
    const field = Object.keys(patch)[0] as keyof QuillmereSettings;
    updateSettings(record)
      .then(() => {
        lastFailed.current = false;
        setErrors((current) => ({ ...current, [field]: undefined }));
      })
      .catch((error: unknown) => {
        lastFailed.current = true;
        setErrors((current) => ({ ...current, [field]: `Not saved: ${errorText(error)}` }));
      })
      .finally(() => {
        pending.current -= 1;
        setStatus(statusAfter(pending.current, lastFailed.current));
      });
  };
  return { status, errors, save, setErrors };
}

/** A folder field: typed paths are written on leaving the field or Enter; Escape puts the saved value back. */
function FolderField({
  label,
  explanation,
  hint,
  value,
  error,
  onSave,
}: {
  label: string;
  explanation?: string;
  hint: string;
  value: string;
  error?: string;
  onSave(path: string): void;
}) {
  const [text, setText] = useState(value);
  const [openError, setOpenError] = useState('');
  const shown = useRef(value);
  useEffect(() => {
    // Take over a change from elsewhere unless the user is typing something else.
    setText((current) => (current === shown.current ? value : current));
    shown.current = value;
  }, [value]);
  const commit = () => {
    if (text.trim() !== value) onSave(text.trim());
  };
  return (
    <div className="settings-row">
      <label className="settings-label" htmlFor={`folder-${label}`}>
        {label}
        {explanation && <span className="note">{explanation}</span>}
      </label>
      <div className="settings-control">
        <div className="folder-field">
          <input
            id={`folder-${label}`}
            className="field"
            placeholder="Choose folder"
            value={text}
            onChange={(event) => setText(event.target.value)}
            onBlur={commit}
            onKeyDown={(event) => {
              if (event.key === 'Enter') commit();
              if (event.key === 'Escape') setText(value);
            }}
          />
          <button
            type="button"
            className="button small"
            disabled={text.trim() === ''}
            onClick={() => {
              setOpenError('');
              invoke('open_path', { path: text.trim() }).catch((failure: unknown) =>
                setOpenError(`Could not open this folder: ${errorText(failure)}`),
              );
            }}
          >
            Open
          </button>
          <button
            type="button"
            className="button small"
            onClick={() => {
              pickPaths('folder', label)
                .then(([folder]) => {
                  if (folder) {
                    setText(folder);
                    onSave(folder);
                  }
                })
                .catch((failure: unknown) => setOpenError(`Could not choose a folder: ${errorText(failure)}`));
            }}
          >
            Choose…
          </button>
        </div>
        <p className="note">{hint}</p>
        {openError !== '' && <p className="field-error">{openError}</p>}
        {error && <p className="field-error">{error}</p>}
      </div>
    </div>
  );
}

function Segmented<T extends string>({
  label,
  options,
  value,
  onChange,
}: {
  label: string;
  options: readonly (readonly [T, string])[];
  value: T;
  onChange(value: T): void;
}) {
  return (
    <div className="segmented" role="group" aria-label={label}>
      {options.map(([option, text]) => (
        <button key={option} type="button" className="button small" aria-pressed={value === option} onClick={() => onChange(option)}>
          {text}
        </button>
      ))}
    </div>
  );
}

function ExportDpiRow({ value, error, onSave }: { value: number; error?: string; onSave(dpi: number): void }) {
  const quick = [72, 150, 300];
  const [custom, setCustom] = useState(!quick.includes(value));
  const [text, setText] = useState(String(value));
  const [entryError, setEntryError] = useState<string | null>(null);
  const commit = () => {
    const problem = dpiEntryError(text);
    setEntryError(problem);
    if (problem === null) onSave(Number(text.trim()));
  };
  return (
    <div className="settings-row">
      <span className="settings-label">Export DPI</span>
      <div className="settings-control">
        <div className="folder-field">
          <Segmented
            label="Export DPI"
            options={[...quick.map((dpi) => [String(dpi), String(dpi)] as const), ['custom', 'Custom'] as const]}
            value={custom ? 'custom' : String(value)}
            onChange={(choice) => {
              if (choice === 'custom') {
                setCustom(true);
                setText(String(value));
                return;
              }
              setCustom(false);
              setEntryError(null);
              onSave(Number(choice));
            }}
          />
          {custom && (
            <input
              className="field dpi-text"
              placeholder="DPI"
              inputMode="numeric"
              aria-label="Custom export DPI"
              value={text}
              onChange={(event) => setText(event.target.value)}
              onBlur={commit}
              onKeyDown={(event) => {
                if (event.key === 'Enter') commit();
              }}
            />
          )}
        </div>
        {entryError && (
          <p className="field-error">
            {entryError} {value} DPI stays saved.
          </p>
        )}
        {error && <p className="field-error">{error}</p>}
      </div>
    </div>
  );
}

/** Application settings, appearance and automation; every change is written at once. */
export function SettingsView() {
  const settings = useSettings((state) => state.settings);
  const presets = useSettings((state) => state.presets);
  const cores = useWindowStore((state) => state.renderConcurrency) ?? 2;
  const theme = useAppearance((state) => state.theme);
  const zoom = useAppearance((state) => state.zoom);
  const { status, errors, save } = useSettingsSaver();
  const scroller = useRef<HTMLDivElement>(null);
  const [current, setCurrent] = useState<string>('appearance');

  const onScroll = () => {
    const area = scroller.current;
    if (!area) return;
    const top = area.getBoundingClientRect().top;
    const sections = SECTIONS.map(([id]) => area.querySelector<HTMLElement>(`#settings-${id}`));
    if (area.scrollTop + area.clientHeight >= area.scrollHeight - 1) {
      setCurrent(SECTIONS[SECTIONS.length - 1]![0]);
      return;
    }
    let active: string = SECTIONS[0][0];
    sections.forEach((section, index) => {
      if (section && section.getBoundingClientRect().top - top <= 24) active = SECTIONS[index]![0];
    });
    setCurrent(active);
  };

  const exportDpi = typeof settings.exportDpi === 'number' ? settings.exportDpi : 72;
  const defaultPreset = presets.find((preset) => preset.id === settings.defaultExportFormatId) ?? presets[0];
  const limits = concurrencyLimits(cores);
  const mockups = librarySubfolder(settings.libraryRoot, 'Mockups');
  const designs = librarySubfolder(settings.libraryRoot, 'Designs');

  return (
    <div className="settings-view">
      <header className="settings-head">
        <h1>Settings</h1>
        <span
          className="settings-status"
          data-status={status}
          title="Every change on this page is written to disk as soon as you make it — a typed folder path or DPI when you leave the field or press Enter"
        >
          {status === 'saving' && <span className="spinner" aria-hidden="true" />}
          {SAVE_STATUS_TEXT[status]}
        </span>
      </header>
      <div className="settings-body">
        <nav className="settings-nav" aria-label="Settings sections">
          {SECTIONS.map(([id, title]) => (
            <button
              key={id}
              type="button"
              aria-current={current === id ? 'true' : undefined}
              onClick={() => {
                const area = scroller.current;
                const section = area?.querySelector<HTMLElement>(`#settings-${id}`);
                if (area && section) area.scrollTo({ top: section.offsetTop - area.offsetTop, behavior: 'smooth' });
              }}
            >
              {title}
            </button>
          ))}
        </nav>
        <div className="settings-sections" ref={scroller} onScroll={onScroll}>
          <section id="settings-appearance" className="settings-section">
            <h2>Appearance</h2>
            <p className="note">{SECTIONS[0][2]}</p>
            <div className="settings-row">
              <span className="settings-label">Theme</span>
              <Segmented<ThemeChoice>
                label="Theme"
                options={(['light', 'dark', 'system'] as const).map((choice) => [choice, THEME_LABELS[choice]] as const)}
                value={theme}
                onChange={setTheme}
              />
            </div>
            <div className="settings-row">
              <span className="settings-label">Interface zoom</span>
              <div className="settings-control">
                <div className="folder-field">
                  <button type="button" className="button small" aria-label="Zoom out" disabled={zoom <= 0.5} onClick={() => setZoom(zoom - 0.1)}>
                    −
                  </button>
                  <input
                    type="range"
                    min={50}
                    max={200}
                    step={1}
                    value={Math.round(zoom * 100)}
                    aria-label="Interface zoom"
                    onChange={(event) => setZoom(clampZoom(Number(event.target.value) / 100))}
                  />
                  <button type="button" className="button small" aria-label="Zoom in" disabled={zoom >= 2} onClick={() => setZoom(zoom + 0.1)}>
                    +
                  </button>
                  <span className="zoom-value">{Math.round(zoom * 100)} %</span>
                  <button type="button" className="button small" disabled={zoom === DEFAULT_ZOOM} onClick={() => setZoom(DEFAULT_ZOOM)}>
                    Reset
                  </button>
                </div>
                <p className="note">Also Ctrl/Cmd + wheel, or Ctrl/Cmd + / − / 0</p>
              </div>
            </div>
          </section>

          <section id="settings-folders" className="settings-section">
            <h2>Folders</h2>
            <p className="note">{SECTIONS[1][2]}</p>
            <FolderField
              label="Library root"
              explanation={libraryRootExplanation(settings.libraryRoot, mockups, designs)}
              hint="Holds the Mockups and Designs subfolders — each folder inside Mockups is one set"
              value={settings.libraryRoot}
              error={errors.libraryRoot}
              onSave={(libraryRoot) => save({ libraryRoot })}
            />
            <FolderField
              label="Output root"
              hint="One folder per design: design/set__mockup.jpg"
              value={settings.outputRoot}
              error={errors.outputRoot}
              onSave={(outputRoot) => save({ outputRoot })}
            />
          </section>

          <section id="settings-rendering" className="settings-section">
            <h2>Rendering</h2>
            <p className="note">{SECTIONS[2][2]}</p>
            <div className="settings-row">
              <label className="settings-label" htmlFor="default-preset">
                Default export format
              </label>
              <div className="settings-control">
                <select
                  id="default-preset"
                  className="field"
                  value={defaultPreset?.id ?? ''}
                  onChange={(event) => save({ defaultExportFormatId: event.target.value })}
                >
                  {presets.map((preset) => (
                    <option key={preset.id} value={preset.id}>
                      {preset.name}
                    </option>
                  ))}
                </select>
                <p className="note">
                  {defaultPreset
                    ? presetSummary(defaultPreset, defaultPreset.dpiOverride ? defaultPreset.dpi : exportDpi)
                    : 'Presets are created in the Generate view.'}
                </p>
                {errors.defaultExportFormatId && <p className="field-error">{errors.defaultExportFormatId}</p>}
              </div>
            </div>
            <ExportDpiRow value={exportDpi} error={errors.exportDpi} onSave={(dpi) => save({ exportDpi: dpi })} />
            <div
              className="settings-row"
              title="Where a design sits in the print area when the mockup does not say. A mockup made in the Creator keeps its own alignment, and a preset can force one with Override alignment in Export settings."
            >
              <span className="settings-label">Default alignment</span>
              <div className="settings-control">
                <Segmented
                  label="Default alignment"
                  options={ALIGNMENTS}
                  value={(ALIGNMENTS.find(([id]) => id === settings.defaultAlignment)?.[0] ?? 'center') as (typeof ALIGNMENTS)[number][0]}
                  onChange={(defaultAlignment) => save({ defaultAlignment })}
                />
                {errors.defaultAlignment && <p className="field-error">{errors.defaultAlignment}</p>}
              </div>
            </div>
            <div className="settings-row" title={concurrencyNote(cores)}>
              <label className="settings-label" htmlFor="render-concurrency">
                Render concurrency
              </label>
              <div className="settings-control">
                <select
                  id="render-concurrency"
                  className="field"
                  value={String(settings.renderConcurrency)}
                  onChange={(event) =>
                    save({ renderConcurrency: event.target.value === 'auto' ? 'auto' : Number(event.target.value) })
                  }
                >
                  <option value="auto">Auto</option>
                  {Array.from({ length: limits.max }, (_, index) => (
                    <option key={index + 1} value={String(index + 1)}>
                      {index + 1}
                    </option>
                  ))}
                </select>
                <p className="note">
                  {cores} parallel render{cores === 1 ? '' : 's'} reported · Auto uses {limits.auto}
                </p>
                {errors.renderConcurrency && <p className="field-error">{errors.renderConcurrency}</p>}
              </div>
            </div>
          </section>

          <AutomationSection defaultPresetName={defaultPreset?.name ?? defaultPreset?.id ?? ''} />
          <div className="settings-spacer" />
        </div>
      </div>
    </div>
  );
}
