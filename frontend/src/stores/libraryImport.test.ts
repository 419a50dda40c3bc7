import { describe, expect, it } from 'vitest';
import type { LibraryImportItemDto, LibraryImportTarget } from '../adapter/records';
import { importSummary, nothingAddedText } from './libraryImport';

const added = (library: LibraryImportTarget) => ({
  item: { library } as LibraryImportItemDto,
  path: '/x',
});

describe('import texts', () => {
  it('summarises what was added by kind, with failures and skips', () => {
    const cases: [Parameters<typeof importSummary>[0], string][] = [
      [{ added: [added('mockups')], errors: [], skipped: [] }, '1 mockup added.'],
      [
        { added: [added('designs'), added('mockup-images'), added('designs')], errors: ['a: no'], skipped: ['b: x'] },
        '1 mockup image and 2 designs added. 1 failed. 1 file skipped.',
      ],
      [{ added: [], errors: ['a', 'b'], skipped: ['c', 'd'] }, 'Nothing added. 2 failed. 2 files skipped.'],
    ];
    for (const [progress, text] of cases) expect(importSummary(progress)).toBe(text);
  });

  it('says nothing was added, with the skipped lines', () => {
    expect(nothingAddedText([])).toBe('Nothing added.');
    expect(nothingAddedText(['a.psd: Already in the library', 'b.txt: Unsupported'])).toBe(
      'Nothing added. 2 files skipped. a.psd: Already in the library; b.txt: Unsupported',
    );
  });
});
