import { describe, expect, it } from 'vitest';
import { droppedDesigns, nativeFileDrop, pastedPath, pathsFromUriList } from './dropRouting';

describe('drops and pastes', () => {
  it('reads local paths from a uri list', () => {
    const list = '# from the file manager\r\nfile:///home/me/My%20Art/logo.png\r\nfile://localhost/tmp/a.psd\nhttps://example.com/x.png\nfile://server/share/b.png\n';
    expect(pathsFromUriList(list)).toEqual(['/home/me/My Art/logo.png', '/tmp/a.psd']);
  });

  it('keeps supported design images only, whatever their case', () => {
    expect(droppedDesigns(['/a/one.PNG', '/a/two.svg', '/a/three.psd', '/a/four', '/a/five.JpEg'])).toEqual([
      '/a/one.PNG',
      '/a/two.svg',
      '/a/five.JpEg',
    ]);
  });

  it('strips the quotes a file manager puts around a copied path', () => {
    const cases: [string, string][] = [
      ["'/home/me/logo.png'", '/home/me/logo.png'],
      ['"/home/me/my logo.png"\n', '/home/me/my logo.png'],
      ['/plain.png', '/plain.png'],
      ['"/mismatched.png\'', '"/mismatched.png\''],
    ];
    for (const [text, path] of cases) expect(pastedPath(text)).toBe(path);
  });

  it.each([
    ['a drop at 2× scale', { phase: 'drop', paths: ['/a/one.png', 7, ''], x: 300, y: 121 }, 2, { phase: 'drop', paths: ['/a/one.png'], clientX: 150, clientY: 60.5 }],
    ['a move at 1×', { phase: 'over', x: 40, y: 8 }, 1, { phase: 'over', paths: [], clientX: 40, clientY: 8 }],
    ['an unusable ratio counts as 1', { phase: 'enter', x: 10, y: 20 }, 0, { phase: 'enter', paths: [], clientX: 10, clientY: 20 }],
    ['leaving without a place', { phase: 'leave' }, 1.5, { phase: 'leave', paths: [], clientX: 0, clientY: 0 }],
    ['an unknown phase', { phase: 'hover', x: 1, y: 1 }, 1, null],
    ['not an object', ['drop'], 1, null],
  ] as const)('reads a native file drop: %s', (_, payload, ratio, want) => {
    expect(nativeFileDrop(JSON.parse(JSON.stringify(payload)), ratio)).toEqual(want);
  });
});
