import type { ExportFormatPreset, QuillmereSettings } from '../adapter/records';
import { concurrencyLimits } from './generate/exportChoice';

export type SaveStatus = 'idle' | 'saving' | 'saved' | 'failed';

export const SAVE_STATUS_TEXT: Record<SaveStatus, string> = {
  idle: 'Changes save automatically',
  saving: 'Saving…',
  saved: 'Saved',
  failed: 'Not saved',
};

/** Whether a change needs a write: some value differs, or the last write failed. */
export function needsWrite(record: QuillmereSettings, patch: Partial<QuillmereSettings>, lastFailed: boolean): boolean {
  if (lastFailed) return true;
  return (Object.keys(patch) as (keyof QuillmereSettings)[]).some((key) => record[key] !== patch[key]);
}

/** A record ready to write: a default preset that names none falls back to the first; concurrency clamped. */
export function normaliseForWrite(
  record: QuillmereSettings,
  presets: readonly ExportFormatPreset[],
  cores: number,
): QuillmereSettings {
  const defaultExportFormatId = presets.some((preset) => preset.id === record.defaultExportFormatId)
    ? record.defaultExportFormatId
    : (presets[0]?.id ?? '');
  let renderConcurrency = record.renderConcurrency;
  if (renderConcurrency !== 'auto') {
    const number = typeof renderConcurrency === 'string' ? Number(renderConcurrency) : renderConcurrency;
    renderConcurrency =
      typeof number === 'number' && Number.isFinite(number)
        ? Math.min(concurrencyLimits(cores).max, Math.max(1, Math.floor(number)))
        : 'auto';
  }
  return { ...record, defaultExportFormatId, renderConcurrency };
}

/** The status a settings form shows after a write settles. */
export function statusAfter(pending: number, failed: boolean): SaveStatus {
  if (pending > 0) return 'saving';
  return failed ? 'failed' : 'saved';
}

/** "JPG · 300 DPI · Original size · Compression high" for a preset. */
export function presetSummary(preset: ExportFormatPreset, effectiveDpi: number): string {
  const size =
    preset.sizeMode === 'custom' && preset.customSize
      ? `${preset.customSize.width} × ${preset.customSize.height} ${preset.customSize.fit}`
      : 'Original size';
  const compression = preset.compression === 'none' ? 'No compression' : `Compression ${preset.compression}`;
  return [preset.extension.toUpperCase(), `${effectiveDpi} DPI`, size, compression].join(' · ');
}

/** The library root's label: what the two subfolders will be. */
export function libraryRootExplanation(root: string, mockups: string, designs: string): string {
  return root.trim() === ''
    ? 'One folder for the whole library — the app creates its Mockups and Designs subfolders'
    : `Mockup PSDs: ${mockups} · Designs: ${designs} — the app creates both subfolders`;
}
