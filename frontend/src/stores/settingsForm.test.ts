import { describe, expect, it } from 'vitest';
import type { ExportFormatPreset, QuillmereSettings } from '../adapter/records';
import { libraryRootExplanation, needsWrite, normaliseForWrite, statusAfter } from './settingsForm';
import { DEFAULT_SETTINGS } from './settingsStore';

const record: QuillmereSettings = { ...DEFAULT_SETTINGS, libraryRoot: '/lib' };
const presets = [{ id: 'a' }, { id: 'b' }] as ExportFormatPreset[];

describe('settings form', () => {
  it('writes only changes, unless the last write failed', () => {
    expect(needsWrite(record, { libraryRoot: '/lib' }, false)).toBe(false);
    expect(needsWrite(record, { libraryRoot: '/lib' }, true)).toBe(true);
    expect(needsWrite(record, { exportDpi: 300 }, false)).toBe(true);
  });

  it('normalises the default preset and the concurrency before writing', () => {
    const cases: [Partial<QuillmereSettings>, number, Partial<QuillmereSettings>][] = [
      [{ defaultExportFormatId: 'gone' }, 8, { defaultExportFormatId: 'a' }],
      [{ defaultExportFormatId: 'b', renderConcurrency: 99 }, 8, { defaultExportFormatId: 'b', renderConcurrency: 6 }],
      [{ renderConcurrency: '3.7' }, 8, { renderConcurrency: 3 }],
      [{ renderConcurrency: 0 }, 2, { renderConcurrency: 1 }],
      [{ renderConcurrency: 'many' }, 8, { renderConcurrency: 'auto' }],
    ];
    for (const [patch, cores, expected] of cases) {
      expect(normaliseForWrite({ ...record, ...patch }, presets, cores)).toMatchObject(expected);
    }
  });

  it('ends on Saved only when nothing is pending', () => {
    expect([statusAfter(1, false), statusAfter(0, false), statusAfter(0, true)]).toEqual(['saving', 'saved', 'failed']);
  });

  it('explains the library subfolders', () => {
    expect(libraryRootExplanation('', '', '')).toBe(
      'One folder for the whole library — the app creates its Mockups and Designs subfolders',
    );
    expect(libraryRootExplanation('/l', '/l/Mockups', '/l/Designs')).toBe(
      'Mockup PSDs: /l/Mockups · Designs: /l/Designs — the app creates both subfolders',
    );
  });
});
