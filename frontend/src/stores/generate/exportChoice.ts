import { create } from 'zustand';
import type { ExportFormatPreset } from '../../adapter/records';

/** The preset chosen for the next render, and unsaved edits of it (used while they exist). */
export interface ExportChoice {
  presetId: string;
  edited: ExportFormatPreset | null;
}

export const useExportChoice = create<ExportChoice>()(() => ({ presetId: '', edited: null }));

/** The chosen id, falling back to the first preset (or "") when it names none. */
export function effectivePresetId(presets: readonly ExportFormatPreset[], id: string): string {
  return presets.some((preset) => preset.id === id) ? id : (presets[0]?.id ?? '');
}

/** The preset a render uses: the edited copy when there is one, else the chosen preset. */
export function presetForRender(
  presets: readonly ExportFormatPreset[],
  choice: ExportChoice,
): ExportFormatPreset | undefined {
  const id = effectivePresetId(presets, choice.presetId);
  if (choice.edited && choice.edited.id === id) return choice.edited;
  return presets.find((preset) => preset.id === id);
}

/** Applies an option change to the edited copy (starting one from the chosen preset). */
export function editPreset(
  presets: readonly ExportFormatPreset[],
  choice: ExportChoice,
  patch: Partial<ExportFormatPreset>,
): ExportChoice {
  const base = presetForRender(presets, choice);
  if (!base) return choice;
  const edited = { ...base, ...patch };
  const saved = presets.find((preset) => preset.id === base.id);
  return { presetId: base.id, edited: saved && samePreset(saved, edited) ? null : edited };
}

const OPTION_KEYS: (keyof ExportFormatPreset)[] = [
  'extension',
  'dpi',
  'sizeMode',
  'compression',
  'pastingMode',
  'alignment',
  'alignmentOverride',
  'dpiOverride',
];

/** Whether two presets have the same options (name and id aside). */
export function samePreset(a: ExportFormatPreset, b: ExportFormatPreset): boolean {
  if (OPTION_KEYS.some((key) => a[key] !== b[key])) return false;
  const sizeA = a.sizeMode === 'custom' ? a.customSize : null;
  const sizeB = b.sizeMode === 'custom' ? b.customSize : null;
  return JSON.stringify(sizeA) === JSON.stringify(sizeB);
}

/** The DPI entry checks, in order; null when the text is a valid DPI. */
export function dpiEntryError(text: string): string | null {
  const trimmed = text.trim();
  if (trimmed === '') return 'Enter a DPI value.';
  const value = Number(trimmed);
  if (!Number.isFinite(value)) return 'DPI must be a number.';
  if (!Number.isInteger(value)) return 'DPI must be a whole number.';
  if (value < 1) return 'DPI must be at least 1.';
  if (value > 2400) return 'DPI must be 2400 or less.';
  return null;
}

/** Auto render concurrency and the most a user may pick, from the reported cores (2 kept free). */
export function concurrencyLimits(cores: number): { auto: number; max: number } {
  const max = Math.max(1, cores - 2);
  return { auto: Math.max(1, Math.min(max, Math.floor(cores * 0.66))), max };
}

/** The note under the render concurrency choice. */
export function concurrencyNote(cores: number): string {
  const { auto, max } = concurrencyLimits(cores);
  if (max === 1) {
    return `This machine reports ${cores} parallel render${cores === 1 ? '' : 's'}, so renders run one mockup at a time.`;
  }
  return `This machine reports ${cores} parallel renders. Auto uses ${auto} of them, and you can pick up to ${max} — 2 are kept free for the rest of the app.`;
}

/** An id made from a preset's name: lower-case slug cut to 48, "preset" when empty, "-2", "-3" … when taken. */
export function presetIdFromName(name: string, taken: readonly string[]): string {
  const slug =
    name
      .trim()
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '-')
      .replace(/^-+|-+$/g, '')
      .slice(0, 48) || 'preset';
  const used = new Set(taken);
  if (!used.has(slug)) return slug;
  let suffix = 2;
  while (used.has(`${slug}-${suffix}`)) suffix += 1;
  return `${slug}-${suffix}`;
}
