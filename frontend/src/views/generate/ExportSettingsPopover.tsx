import { type RefObject, useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../../adapter/commands';
import { pickPaths } from '../../adapter/pickers';
import type { ExportFormatPreset } from '../../adapter/records';
import {
  concurrencyLimits,
  concurrencyNote,
  dpiEntryError,
  editPreset,
  effectivePresetId,
  presetForRender,
  presetIdFromName,
  useExportChoice,
} from '../../stores/generate/exportChoice';
import { deletePreset, savePreset, updateSettings, useSettings } from '../../stores/settingsStore';
import { useWindowStore } from '../../stores/windowStore';

const ALIGNMENTS = ['center', 'top', 'bottom', 'left', 'right'] as const;
const ALIGNMENT_LABELS: Record<string, string> = { center: 'Center', top: 'Top', bottom: 'Bottom', left: 'Left', right: 'Right' };
const COMPRESSIONS = [
  ['none', 'Off'],
  ['low', 'Low'],
  ['medium', 'Medium'],
  ['high', 'High'],
  ['very-high', 'Very High'],
] as const;
const QUICK_DPI = [72, 150, 300];

function Choice<T extends string | number>({
  options,
  value,
  onChange,
  label,
}: {
  options: readonly (readonly [T, string])[];
  value: T;
  onChange(value: T): void;
  label: string;
}) {
  return (
    <div className="segmented" role="group" aria-label={label}>
      {options.map(([option, text]) => (
        <button
          key={String(option)}
          type="button"
          className="button small"
          aria-pressed={value === option}
          onClick={() => onChange(option)}
        >
          {text}
        </button>
      ))}
    </div>
  );
}

/** A DPI chooser: 72, 150, 300 or Custom with a number field that keeps the last valid value. */
function DpiField({
  value,
  onChange,
  customLabel,
  invalidSuffix,
}: {
  value: number;
  onChange(value: number): void;
  customLabel: string;
  invalidSuffix: string;
}) {
  const [custom, setCustom] = useState(!QUICK_DPI.includes(value));
  const [text, setText] = useState(String(value));
  const error = custom ? dpiEntryError(text) : null;
  return (
    <div className="dpi-field">
      <Choice
        label="DPI"
        options={[...QUICK_DPI.map((dpi) => [dpi, String(dpi)] as const), [0, 'Custom'] as const]}
        value={custom ? 0 : value}
        onChange={(choice) => {
          if (choice === 0) {
            setCustom(true);
            setText(String(value));
          } else {
            setCustom(false);
            onChange(choice);
          }
        }}
      />
      {custom && (
        <input
          className="field dpi-input"
          inputMode="numeric"
          aria-label={customLabel}
          value={text}
          onChange={(event) => {
            setText(event.target.value);
            if (dpiEntryError(event.target.value) === null) onChange(Number(event.target.value.trim()));
          }}
        />
      )}
      {error && (
        <p className="field-error">
          {error} {invalidSuffix.replace('{dpi}', String(value))}
        </p>
      )}
    </div>
  );
}

/** Preset, format, size, DPI, compression, alignment, app defaults and destination. */
export function ExportSettingsPopover({ anchor, onClose }: { anchor: RefObject<HTMLElement | null>; onClose(): void }) {
  const presets = useSettings((state) => state.presets);
  const settings = useSettings((state) => state.settings);
  const cores = useWindowStore((state) => state.renderConcurrency) ?? 2;
  const choice = useExportChoice();
  const [error, setError] = useState('');
  const [newName, setNewName] = useState<string | null>(null);
  const panel = useRef<HTMLDivElement>(null);
  useEffect(() => {
    panel.current?.focus();
    const onPointer = (event: PointerEvent) => {
      const target = event.target as Element;
      // A modal opened from the popover (the in-page folder browser) sits above it, not outside it.
      if (target.closest?.('[aria-modal="true"]')) return;
      if (!panel.current?.contains(target) && !anchor.current?.contains(target)) onClose();
    };
    window.addEventListener('pointerdown', onPointer);
    return () => window.removeEventListener('pointerdown', onPointer);
  }, [anchor, onClose]);

  const presetId = effectivePresetId(presets, choice.presetId || settings.defaultExportFormatId);
  const current = presetForRender(presets, { ...choice, presetId });
  const saved = presets.find((preset) => preset.id === presetId);
  const edit = (patch: Partial<ExportFormatPreset>) =>
    useExportChoice.setState(editPreset(presets, { ...choice, presetId }, patch));

  const choose = (id: string) => {
    useExportChoice.setState({ presetId: id, edited: null });
    updateSettings({ defaultExportFormatId: id }).catch(() => undefined);
  };

  const saveNew = async () => {
    const name = (newName ?? '').trim();
    const base = current ?? {
      id: '',
      name: '',
      extension: 'jpg',
      dpi: 72,
      sizeMode: 'mockup-original',
      customSize: null,
      compression: 'high',
      pastingMode: 'contentFit',
      alignment: 'center',
      alignmentOverride: false,
      dpiOverride: false,
    };
    try {
      const id = presetIdFromName(name, presets.map((preset) => preset.id));
      await savePreset({ ...base, id, name });
      choose(id);
      setNewName(null);
      setError('');
    } catch (failure) {
      setError(`Could not save preset: ${errorText(failure)}`);
    }
  };

  const update = async () => {
    if (!current) return;
    try {
      await savePreset(current);
      useExportChoice.setState({ presetId: current.id, edited: null });
      setError('');
    } catch (failure) {
      setError(`Could not update preset: ${errorText(failure)}`);
    }
  };

  const remove = async () => {
    try {
      const list = await deletePreset(presetId);
      choose(list[0]?.id ?? '');
      setError('');
    } catch (failure) {
      setError(`Could not delete preset: ${errorText(failure)}`);
    }
  };

  const changeDestination = async () => {
    try {
      const [folder] = await pickPaths('folder', 'Choose output folder');
      if (folder) await updateSettings({ outputRoot: folder });
    } catch (failure) {
      setError(`Could not change the output folder: ${errorText(failure)}`);
    }
  };

  const openDestination = async () => {
    try {
      await invoke('open_path', { path: settings.outputRoot });
    } catch (failure) {
      setError(`Could not open the output folder: ${errorText(failure)}`);
    }
  };

  const exportDpi = typeof settings.exportDpi === 'number' ? settings.exportDpi : 72;
  const limits = concurrencyLimits(cores);
  const concurrency = settings.renderConcurrency === 'auto' ? 'auto' : Number(settings.renderConcurrency);
  const destinationName = settings.outputRoot.split(/[\\/]/).filter(Boolean).pop() ?? '';
  const destinationFolder = settings.outputRoot.slice(0, Math.max(0, settings.outputRoot.length - destinationName.length));

  return (
    <div
      ref={panel}
      className="popover export-popover"
      role="dialog"
      aria-label="Export settings"
      tabIndex={-1}
      onKeyDown={(event) => {
        if (event.key === 'Escape') {
          event.stopPropagation();
          onClose();
          anchor.current?.focus();
        }
      }}
    >
      <section className="export-section">
        <h3>Preset</h3>
        <div className="preset-row">
          <select
            className="field"
            aria-label="Preset"
            value={presetId}
            onChange={(event) => choose(event.target.value)}
          >
            {presets.map((preset) => (
              <option key={preset.id} value={preset.id}>
                {preset.name}
              </option>
            ))}
          </select>
          <button type="button" className="button small" onClick={() => setNewName(newName === null ? '' : null)}>
            New preset
          </button>
          <button type="button" className="button small danger" disabled={presets.length === 0} onClick={() => void remove()}>
            Delete
          </button>
        </div>
        {newName !== null && (
          <div className="new-preset">
            <label className="field-label">
              Name
              <input
                className="field"
                placeholder="Web JPG"
                value={newName}
                autoFocus
                onChange={(event) => setNewName(event.target.value)}
              />
            </label>
            <p className="note">Saves the options below under this name. The preset id is generated.</p>
            <button type="button" className="button small primary" onClick={() => void saveNew()}>
              Save preset
            </button>
          </div>
        )}
        {current && saved && choice.edited && choice.edited.id === presetId && (
          <div className="unsaved">
            <p className="note">Unsaved changes are used for the next render. Save them with Update preset.</p>
            <button type="button" className="button small" onClick={() => void update()}>
              Update preset
            </button>
          </div>
        )}
      </section>

      {current && (
        <>
          <section className="export-section">
            <h3>Format</h3>
            <Choice
              label="Format"
              options={[
                ['jpg', 'JPG'],
                ['png', 'PNG'],
                ['webp', 'WEBP'],
              ]}
              value={current.extension === 'jpeg' ? 'jpg' : current.extension}
              onChange={(extension) => edit({ extension })}
            />
          </section>
          <section className="export-section">
            <h3>Size</h3>
            <Choice
              label="Size"
              options={[
                ['mockup-original', 'Original'],
                ['custom', 'Custom'],
              ]}
              value={current.sizeMode === 'custom' ? 'custom' : 'mockup-original'}
              onChange={(sizeMode) =>
                edit(
                  sizeMode === 'custom'
                    ? { sizeMode, customSize: current.customSize ?? { width: 2000, height: 2000, fit: 'contain' } }
                    : { sizeMode },
                )
              }
            />
            {current.sizeMode === 'custom' && current.customSize && (
              <div className="size-row">
                <label className="field-label">
                  Width
                  <input
                    className="field"
                    inputMode="numeric"
                    value={current.customSize.width}
                    onChange={(event) =>
                      edit({ customSize: { ...current.customSize!, width: Math.round(Number(event.target.value)) || 0 } })
                    }
                  />
                </label>
                <label className="field-label">
                  Height
                  <input
                    className="field"
                    inputMode="numeric"
                    value={current.customSize.height}
                    onChange={(event) =>
                      edit({ customSize: { ...current.customSize!, height: Math.round(Number(event.target.value)) || 0 } })
                    }
                  />
                </label>
                <div className="field-label">
                  Fit
                  <Choice
                    label="Fit"
                    options={[
                      ['contain', 'Contain'],
                      ['cover', 'Cover'],
                    ]}
                    value={current.customSize.fit}
                    onChange={(fit) => edit({ customSize: { ...current.customSize!, fit } })}
                  />
                </div>
              </div>
            )}
          </section>
          <section className="export-section">
            <h3>DPI</h3>
            <label className="check">
              <input
                type="checkbox"
                checked={current.dpiOverride === true}
                onChange={(event) => edit({ dpiOverride: event.target.checked })}
              />
              Override DPI
            </label>
            {current.dpiOverride ? (
              <DpiField
                value={current.dpi}
                customLabel="Preset custom DPI"
                invalidSuffix="Still exporting at {dpi} DPI."
                onChange={(dpi) => edit({ dpi })}
              />
            ) : (
              <p className="note">
                Every render uses the app's Export DPI ({exportDpi}). Change it under App defaults below.
              </p>
            )}
          </section>
          <section className="export-section">
            <h3>Compression</h3>
            <Choice
              label="Compression"
              options={COMPRESSIONS}
              value={current.compression as (typeof COMPRESSIONS)[number][0]}
              onChange={(compression) => edit({ compression })}
            />
            {current.extension === 'png' && current.compression !== 'none' && (
              <p className="note">
                PNG compression is lossy: colours are quantized (imagequant), the pixel dimensions are unchanged.
              </p>
            )}
          </section>
          <section className="export-section">
            <h3>Alignment</h3>
            <label className="check">
              <input
                type="checkbox"
                checked={current.alignmentOverride === true}
                onChange={(event) => edit({ alignmentOverride: event.target.checked })}
              />
              Override alignment
            </label>
            {current.alignmentOverride ? (
              <Choice
                label="Alignment"
                options={ALIGNMENTS.map((alignment) => [alignment, ALIGNMENT_LABELS[alignment] ?? alignment] as const)}
                value={current.alignment as (typeof ALIGNMENTS)[number]}
                onChange={(alignment) => edit({ alignment })}
              />
            ) : (
              <p className="note">
                Each mockup is rendered with the alignment it was created with, or the app's Default alignment when it has
                none.
              </p>
            )}
          </section>
        </>
      )}

      <section className="export-section app-defaults">
        <h3>App defaults</h3>
        <p className="note">App-wide, shared with Settings. Every batch starts from these.</p>
        <div className="field-label">
          Export DPI
          <DpiField
            value={exportDpi}
            customLabel="App custom DPI"
            invalidSuffix="Still saving {dpi}."
            onChange={(dpi) => void updateSettings({ exportDpi: dpi }).catch(() => undefined)}
          />
        </div>
        <div className="field-label">
          Default alignment
          <Choice
            label="Default alignment"
            options={ALIGNMENTS.map((alignment) => [alignment, ALIGNMENT_LABELS[alignment] ?? alignment] as const)}
            value={(ALIGNMENTS as readonly string[]).includes(settings.defaultAlignment) ? (settings.defaultAlignment as (typeof ALIGNMENTS)[number]) : 'center'}
            onChange={(defaultAlignment) => void updateSettings({ defaultAlignment }).catch(() => undefined)}
          />
        </div>
        <label className="field-label">
          Render concurrency
          <select
            className="field"
            value={String(concurrency)}
            onChange={(event) =>
              void updateSettings({
                renderConcurrency: event.target.value === 'auto' ? 'auto' : Number(event.target.value),
              }).catch(() => undefined)
            }
          >
            <option value="auto">Auto</option>
            {Array.from({ length: limits.max }, (_, index) => (
              <option key={index + 1} value={String(index + 1)}>
                {index + 1}
              </option>
            ))}
          </select>
        </label>
        <p className="note">{concurrencyNote(cores)}</p>
      </section>

      <section className="export-section">
        <h3>Destination</h3>
        <p className="destination" title={settings.outputRoot}>
          {settings.outputRoot === '' ? (
            'No folder selected'
          ) : (
            <>
              <span className="note">{destinationFolder}</span>
              <strong>{destinationName}</strong>
            </>
          )}
        </p>
        <div className="preset-row">
          <button
            type="button"
            className="button small"
            disabled={settings.outputRoot === ''}
            onClick={() => void openDestination()}
          >
            Open folder
          </button>
          <button type="button" className="button small" onClick={() => void changeDestination()}>
            Change
          </button>
        </div>
      </section>

      {error !== '' && <div className="alert">{error}</div>}
      <div className="dialog-foot">
        <button type="button" className="button primary small" onClick={onClose}>
          Done
        </button>
      </div>
    </div>
  );
}
