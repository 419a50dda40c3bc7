import { describe, expect, it } from 'vitest';
import { askThumbnails, emptyThumbnailQueue, takeThumbnail, type ThumbnailQueue } from './thumbnailQueue';

type Ask = { paths: string[]; urgent: boolean };

function run(asks: Ask[]): { order: string[]; added: string[][] } {
  let queue: ThumbnailQueue = emptyThumbnailQueue;
  const added: string[][] = [];
  for (const ask of asks) {
    const result = askThumbnails(queue, ask.paths, ask.urgent);
    queue = result.queue;
    added.push(result.added);
  }
  const order: string[] = [];
  for (;;) {
    const taken = takeThumbnail(queue);
    if (taken.path === null) break;
    order.push(taken.path);
    queue = taken.queue;
  }
  return { order, added };
}

describe('thumbnail queue', () => {
  it.each<{ name: string; asks: Ask[]; order: string[]; added: string[][] }>([
    {
      name: 'urgent paths go before the background, each line in the order asked',
      asks: [
        { paths: ['a', 'b', 'c'], urgent: false },
        { paths: ['x', 'y'], urgent: true },
      ],
      order: ['x', 'y', 'a', 'b', 'c'],
      added: [['a', 'b', 'c'], ['x', 'y']],
    },
    {
      name: 'a waiting background path asked urgently moves up once',
      asks: [
        { paths: ['a', 'b', 'c'], urgent: false },
        { paths: ['c'], urgent: true },
      ],
      order: ['c', 'a', 'b'],
      added: [['a', 'b', 'c'], []],
    },
    {
      name: 'a path is made once however often it is asked for',
      asks: [
        { paths: ['a', 'a'], urgent: true },
        { paths: ['a', 'b'], urgent: false },
        { paths: ['a'], urgent: true },
      ],
      order: ['a', 'b'],
      added: [['a'], ['b'], []],
    },
    { name: 'nothing asked, nothing made', asks: [], order: [], added: [] },
  ])('$name', ({ asks, order, added }) => {
    expect(run(asks)).toEqual({ order, added });
  });

  it('does not make again a path that was already taken', () => {
    let queue = askThumbnails(emptyThumbnailQueue, ['a'], true).queue;
    queue = takeThumbnail(queue).queue;
    const again = askThumbnails(queue, ['a'], true);
    expect(again.added).toEqual([]);
    expect(takeThumbnail(again.queue).path).toBeNull();
  });
});
