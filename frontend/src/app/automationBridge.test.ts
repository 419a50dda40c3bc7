import { describe, expect, it } from 'vitest';
import { sectionForOpenedPath } from './automationBridge';

describe('opened paths', () => {
  it('opens mockups for PSDs and designs for the rest', () => {
    const cases: [string, string][] = [
      ['/a/Front.PSD ', 'mockups'],
      ['/a/logo.png', 'designs'],
      ['/a/folder', 'designs'],
    ];
    for (const [path, section] of cases) expect(sectionForOpenedPath(path)).toBe(section);
  });
});
