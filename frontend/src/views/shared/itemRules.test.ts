import { describe, expect, it } from 'vitest';
import { checkRename, deleteFailureText, sectionDeleteTexts } from './itemRules';

describe('rename rules', () => {
  it('applies the rules in order', () => {
    const cases: [Parameters<typeof checkRename>, ReturnType<typeof checkRename>][] = [
      [['mockup', 'shirt.psd', '   '], { error: 'Enter a name.' }],
      [['mockup', 'shirt.psd', 'a/b'], { error: 'A name cannot contain \\ / : * ? " < > |' }],
      [['design', 'logo.png', '..'], { error: 'Enter a real name.' }],
      [['mockup', 'shirt.psd', 'front.PSD'], { name: 'front.psd' }],
      [['mockup', 'shirt.psd', 'front.png'], { name: 'front.png.psd' }],
      [['design', 'logo.png', 'logo.jpg'], { error: 'Keep the .png ending.' }],
      [['design', 'logo.png', '.png'], { error: 'Enter a name.' }],
      [['design', 'logo.png', 'logo'], { error: 'That is already the name.' }],
      [['design', 'logo.png', ' new logo '], { name: 'new logo.png' }],
    ];
    for (const [args, expected] of cases) expect(checkRename(...args)).toEqual(expected);
  });
});

describe('section delete', () => {
  it('writes the confirmation for all, the only one, and a selection', () => {
    const ten = Array.from({ length: 10 }, (_, index) => `d${index}.png`);
    const selected = sectionDeleteTexts('design', ten, { selection: true, hidden: 0 });
    expect(selected.title).toBe('Delete 10 designs?');
    expect(selected.scope).toBe('The designs you selected.');
    expect(selected.listed).toHaveLength(8);
    expect(selected.more).toBe('…and 2 more');
    expect(selected.warning).toBe('10 files will be deleted from your computer. It cannot be undone.');
    expect(sectionDeleteTexts('mockup', ['a.psd'], { selection: false, hidden: 0 }).title).toBe('Delete the only mockup?');
    const all = sectionDeleteTexts('mockup', ['a.psd', 'b.psd'], { selection: false, hidden: 3 });
    expect([all.title, all.scope]).toEqual([
      'Delete all 2 mockups?',
      'Every mockup in this section, including the 3 hidden by your search or filters.',
    ]);
  });

  it('reports the first failure and counts the others', () => {
    expect(deleteFailureText(['Could not delete a: busy', 'b', 'c'])).toBe('Could not delete a: busy (and 2 more)');
    expect(deleteFailureText(['only'])).toBe('only');
  });
});
