import { create } from 'zustand';
import { errorText, invoke } from '../adapter/commands';
import { debugLog } from '../adapter/debugLog';
import type { ExportFormatPreset, QuillmereSettings } from '../adapter/records';

export const DEFAULT_SETTINGS: QuillmereSettings = {
  libraryRoot: '',
  outputRoot: '',
  defaultExportFormatId: 'etsy-jpg-300',
  exportDpi: 72,
  defaultAlignment: 'center',
  renderConcurrency: 'auto',
  previewQuality: 'fast',
  mockupViewMode: 'grid',
  designViewMode: 'grid',
};

interface SettingsState {
  settings: QuillmereSettings;
  presets: ExportFormatPreset[];
  loaded: boolean;
}

export const useSettings = create<SettingsState>()(() => ({
  settings: DEFAULT_SETTINGS,
  presets: [],
  loaded: false,
}));

/** Reads the normalised settings and the effective presets from the shell (both together). */
export async function loadSettingsAndPresets(): Promise<void> {
  const [settings, presets] = await Promise.all([invoke('load_settings', {}), invoke('load_export_presets', {})]);
  useSettings.setState({ settings, presets, loaded: true });
}

// Writes are chained: each starts from the record the previous one left, so
// two quick changes never undo each other.
let writes: Promise<unknown> = Promise.resolve();

/** Applies a change to the whole record and writes it; resolves with the stored record or throws the failure. */
export function updateSettings(patch: Partial<QuillmereSettings>): Promise<QuillmereSettings> {
  useSettings.setState((state) => ({ settings: { ...state.settings, ...patch } }));
  const write = writes.then(async () => {
    const record = { ...useSettings.getState().settings };
    const stored = await invoke('save_settings', { settings: record });
    debugLog('settings.write.complete', { keys: Object.keys(patch) });
    return stored;
  });
  writes = write.catch((error: unknown) => {
    debugLog('settings.write.failed', { keys: Object.keys(patch), error: errorText(error) });
  });
  return write;
}

/** Validates and stores a preset (replacing the one with its id or appending it); returns the new list. */
export async function savePreset(preset: ExportFormatPreset): Promise<ExportFormatPreset[]> {
  const presets = await invoke('save_export_preset', { preset });
  useSettings.setState({ presets });
  return presets;
}

/** Removes a preset and writes the remaining list. */
export async function deletePreset(id: string): Promise<ExportFormatPreset[]> {
  const presets = useSettings.getState().presets.filter((preset) => preset.id !== id);
  await invoke('write_export_formats', { presets });
  const effective = await invoke('load_export_presets', {});
  useSettings.setState({ presets: effective });
  return effective;
}
