import { describe, expect, it } from 'vitest';
import { droppedDesigns, pastedPath, pathsFromUriList } from './dropRouting';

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
});
