import { describe, expect, it } from 'vitest';
import { previewUrlForPath } from './previewUrl';

describe('preview url', () => {
  it.each([
    ['/home/ana/Mockups/shirt.png', '/files?path=%2Fhome%2Fana%2FMockups%2Fshirt.png'],
    ['/a b/c#d?e&f=g+h%.svg', '/files?path=%2Fa%20b%2Fc%23d%3Fe%26f%3Dg%2Bh%25.svg'],
    ['/Ünï/çödé.JPG', '/files?path=%2F%C3%9Cn%C3%AF%2F%C3%A7%C3%B6d%C3%A9.JPG'],
  ])('%s', (path, url) => {
    expect(previewUrlForPath(path)).toBe(url);
    expect(new URL(url, 'http://127.0.0.1').searchParams.get('path')).toBe(path);
  });
});
