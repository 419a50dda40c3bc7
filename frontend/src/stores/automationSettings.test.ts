import { describe, expect, it } from 'vitest';
import { automationSettingsFromText, automationSettingsText, collectionsSummary } from './automationSettings';

describe('automation settings', () => {
  it('falls back field by field', () => {
    const cases: [string | null, boolean, boolean, string | undefined][] = [
      [null, false, true, undefined],
      ['not json', false, true, undefined],
      ['[1]', false, true, undefined],
      ['{"explorer":{"enabled":true,"autoClose":"no"},"syncedAt":5}', true, true, undefined],
      ['{"explorer":{"enabled":false,"autoClose":false},"syncedAt":"2026-01-01T00:00:00.000Z"}', false, false, '2026-01-01T00:00:00.000Z'],
    ];
    for (const [text, enabled, autoClose, syncedAt] of cases) {
      const settings = automationSettingsFromText(text);
      expect([settings.explorer.enabled, settings.explorer.autoClose, settings.syncedAt]).toEqual([enabled, autoClose, syncedAt]);
    }
  });

  it('writes with the time of the write, two-space indented', () => {
    const text = automationSettingsText(automationSettingsFromText(null), new Date(Date.UTC(2026, 11, 14)));
    expect(text).toBe(
      '{\n  "version": 1,\n  "explorer": {\n    "enabled": false,\n    "autoClose": true\n  },\n  "syncedAt": "2026-12-14T00:00:00.000Z"\n}',
    );
  });

  it('summarises collections', () => {
    expect(collectionsSummary(['Mugs'])).toBe('1 collection: Mugs');
    expect(collectionsSummary(['Mugs', 'Tees front'])).toBe('2 collections: Mugs, Tees front');
  });
});
