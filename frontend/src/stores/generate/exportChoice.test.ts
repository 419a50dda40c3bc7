import { describe, expect, it } from 'vitest';
import type { ExportFormatPreset } from '../../adapter/records';
import { presetIdFromName, concurrencyNote, dpiEntryError, editPreset, effectivePresetId, presetForRender } from './exportChoice';

const preset = (id: string, patch: Partial<ExportFormatPreset> = {}): ExportFormatPreset => ({
  id,
  name: id,
  extension: 'jpg',
  dpi: 72,
  sizeMode: 'mockup-original',
  customSize: null,
  compression: 'none',
  pastingMode: 'contentFit',
  alignment: 'center',
  alignmentOverride: false,
  dpiOverride: false,
  ...patch,
});

describe('export choice', () => {
  const presets = [preset('a'), preset('b', { extension: 'png' })];

  it('falls back to the first preset and uses edits only for their own preset', () => {
    expect(effectivePresetId(presets, 'gone')).toBe('a');
    expect(effectivePresetId([], 'gone')).toBe('');
    let choice = editPreset(presets, { presetId: 'b', edited: null }, { compression: 'high' });
    expect(presetForRender(presets, choice)?.compression).toBe('high');
    expect(presetForRender(presets, { ...choice, presetId: 'a' })?.id).toBe('a');
    choice = editPreset(presets, choice, { compression: 'none' }); // back to the saved options: no edit left
    expect(choice.edited).toBeNull();
  });

  it('checks DPI entries in order', () => {
    const cases: [string, string | null][] = [
      ['', 'Enter a DPI value.'],
      ['abc', 'DPI must be a number.'],
      ['72.5', 'DPI must be a whole number.'],
      ['0', 'DPI must be at least 1.'],
      ['2401', 'DPI must be 2400 or less.'],
      [' 300 ', null],
    ];
    for (const [text, error] of cases) expect(dpiEntryError(text)).toBe(error);
  });

  it('writes the concurrency note from the core count', () => {
    expect(concurrencyNote(1)).toBe('This machine reports 1 parallel render, so renders run one mockup at a time.');
    expect(concurrencyNote(3)).toBe('This machine reports 3 parallel renders, so renders run one mockup at a time.');
    expect(concurrencyNote(8)).toBe(
      'This machine reports 8 parallel renders. Auto uses 5 of them, and you can pick up to 6 — 2 are kept free for the rest of the app.',
    );
  });

  it('makes preset ids from names', () => {
    const cases: [string, string[], string][] = [
      ['Web JPG', [], 'web-jpg'],
      ['  Étsy  Big!! ', [], 'tsy-big'],
      ['***', [], 'preset'],
      ['Web JPG', ['web-jpg', 'web-jpg-2'], 'web-jpg-3'],
    ];
    for (const [name, taken, id] of cases) expect(presetIdFromName(name, taken)).toBe(id);
  });
});
