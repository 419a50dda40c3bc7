import { describe, expect, it } from 'vitest';
import { encodeRenderedFrame } from './commands';

describe('rendered-file frame', () => {
  it('puts the little-endian header length, the JSON header, then the bytes', () => {
    const frame = encodeRenderedFrame('/out', 'Shirts/a.png', new Uint8Array([137, 80, 78, 71]));
    const header = '{"outputRoot":"/out","relativePath":"Shirts/a.png"}';
    expect(new DataView(frame.buffer).getUint32(0, true)).toBe(header.length);
    expect(new TextDecoder().decode(frame.subarray(4, 4 + header.length))).toBe(header);
    expect(Array.from(frame.subarray(4 + header.length))).toEqual([137, 80, 78, 71]);
  });

  it('counts the header in bytes, not characters', () => {
    const frame = encodeRenderedFrame('/ü', 'é.png', new Uint8Array());
    const length = new DataView(frame.buffer).getUint32(0, true);
    expect(length).toBe(frame.length - 4);
    expect(JSON.parse(new TextDecoder().decode(frame.subarray(4)))).toEqual({ outputRoot: '/ü', relativePath: 'é.png' });
  });
});
