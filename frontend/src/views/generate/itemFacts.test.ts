import { describe, expect, it } from 'vitest';
import { factsLine, fileSizeText, placementsText } from './itemFacts';

describe('item facts', () => {
  it('writes file sizes 1024-based with one decimal', () => {
    const cases: [number, string][] = [
      [0, '0 B'],
      [1023, '1023 B'],
      [1024, '1.0 KB'],
      [1536, '1.5 KB'],
      [5 * 1024 * 1024, '5.0 MB'],
      [3 * 1024 ** 3, '3.0 GB'],
    ];
    for (const [bytes, text] of cases) expect(fileSizeText(bytes)).toBe(text);
  });

  it('joins the facts of a row and names placements', () => {
    expect(factsLine({ name: 'Front.psd', width: 4000, height: 3000, sizeBytes: 2048, folder: 'Tees', temporary: true })).toBe(
      'PSD · 4000 × 3000 px · 2.0 KB · Folder Tees · Temporary, not in the library',
    );
    expect(placementsText(['Front'])).toBe('1 smart object: Front');
    expect(placementsText(['', ''])).toBe('2 smart objects');
  });
});
