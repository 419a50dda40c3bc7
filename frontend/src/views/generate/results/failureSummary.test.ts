import { describe, expect, it } from 'vitest';
import type { RenderJobResult } from '../../../adapter/records';
import { failureSummary, middleTruncate } from './failureSummary';

describe('middleTruncate', () => {
  it.each([
    { text: 'short', max: 40, want: 'short' },
    { text: 'abcdefghij', max: 10, want: 'abcdefghij' },
    { text: 'abcdefghijk', max: 10, want: 'abcde…hijk' },
    { text: 'abcdefghijk', max: 9, want: 'abcd…hijk' },
    { text: 'abcdef', max: 2, want: 'a…' },
    { text: 'abcdef', max: 1, want: '…' },
    { text: `${'a'.repeat(30)}${'b'.repeat(30)}`, max: 40, want: `${'a'.repeat(20)}…${'b'.repeat(19)}` },
    { text: '😀😀😀😀😀😀', max: 4, want: '😀😀…😀' },
  ])('cuts "$text" to $max', ({ text, max, want }) => {
    const cut = middleTruncate(text, max);
    expect(cut).toBe(want);
    expect(Array.from(cut).length).toBeLessThanOrEqual(max);
  });
});

function failed(designId: string, setPath: string, extra: Partial<RenderJobResult>): RenderJobResult {
  return {
    job: {
      designId,
      primaryDesignPath: `/designs/${designId.split('::')[0] ?? ''}.png`,
      selectedTemplateSetPath: setPath,
      templatePaths: [],
      placementInputs: {},
      exportFormatId: 'png',
    },
    status: 'failed',
    files: [],
    ...extra,
  };
}

describe('failure summary', () => {
  it('groups file errors and job errors by trimmed message, an empty one as the default reason', () => {
    const longSet = `/lib/${'S'.repeat(45)}`;
    const results: RenderJobResult[] = [
      failed('d1::/lib/Shirts', '/lib/Shirts', {
        error: 'front.psd: Disk full; back.psd: Broken layer',
        fileErrors: [
          { file: 'front.psd', message: 'Disk full' },
          { file: 'back.psd', message: ' Broken layer ' },
        ],
      }),
      failed(`d2::${longSet}`, longSet, { fileErrors: [{ file: 'mug.psd', message: 'Disk full' }] }),
      failed('d1::/lib/Mugs', '/lib/Mugs', { error: 'Export format is missing.' }),
      failed('d3::/lib/Mugs', '/lib/Mugs', { error: '  ' }),
      {
        ...failed('d1::/lib/Hats', '/lib/Hats', { fileErrors: [{ file: 'a.psd', message: 'Disk full' }] }),
        status: 'success',
      },
    ];
    const groups = failureSummary(results, { d1: 'Cat' });
    expect(groups.map((group) => [group.message, group.countText, group.heading])).toEqual([
      ['Disk full', '2 files', 'Affected files'],
      ['Broken layer', '', 'Affected file'],
      ['Export format is missing.', '', 'Affected file'],
      ['The render failed without a reported reason.', '', 'Affected file'],
    ]);
    expect(groups[0]?.files).toEqual([
      { short: 'Cat → Shirts · front.psd', full: 'Cat → Shirts · front.psd' },
      {
        short: `d2.png → ${'S'.repeat(20)}…${'S'.repeat(19)} · mug.psd`,
        full: `d2.png → ${'S'.repeat(45)} · mug.psd`,
      },
    ]);
    expect(groups[2]?.files).toEqual([{ short: 'Cat → Mugs', full: 'Cat → Mugs' }]);
  });

  it('has one default entry for a failed job that reported nothing', () => {
    const groups = failureSummary([failed('d1::/lib/Shirts', '/lib/Shirts', {})], {});
    expect(groups).toEqual([
      {
        message: 'The render failed without a reported reason.',
        countText: '',
        heading: 'Affected file',
        files: [{ short: 'd1.png → Shirts', full: 'd1.png → Shirts' }],
      },
    ]);
  });
});
