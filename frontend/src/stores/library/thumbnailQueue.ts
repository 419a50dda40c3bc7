/**
 * The order thumbnails are made in. Tiles on screen ask first ("urgent");
 * every other usable mockup is asked for in the background so the wall is
 * ready when the user scrolls. A path is made once: asking again only moves
 * a waiting background path up to the urgent line.
 */
export interface ThumbnailQueue {
  urgent: string[];
  background: string[];
  /** Paths asked for already (waiting, being made or done) until the store is reset. */
  asked: ReadonlySet<string>;
}

export const emptyThumbnailQueue: ThumbnailQueue = { urgent: [], background: [], asked: new Set() };

/** The queue after asking for `paths`; `added` are the paths asked for the first time. */
export function askThumbnails(
  queue: ThumbnailQueue,
  paths: readonly string[],
  urgent: boolean,
): { queue: ThumbnailQueue; added: string[] } {
  const added = [...new Set(paths)].filter((path) => !queue.asked.has(path));
  const promoted = urgent ? new Set(paths.filter((path) => queue.background.includes(path))) : new Set<string>();
  if (added.length === 0 && promoted.size === 0) return { queue, added };
  const asked = new Set(queue.asked);
  for (const path of added) asked.add(path);
  const next: ThumbnailQueue = urgent
    ? {
        urgent: [...queue.urgent, ...added, ...paths.filter((path) => promoted.has(path))],
        background: queue.background.filter((path) => !promoted.has(path)),
        asked,
      }
    : { urgent: queue.urgent, background: [...queue.background, ...added], asked };
  return { queue: next, added };
}

/** The next path to make (urgent first, each line in the order asked), and the queue without it. */
export function takeThumbnail(queue: ThumbnailQueue): { path: string | null; queue: ThumbnailQueue } {
  const [first, ...rest] = queue.urgent;
  if (first !== undefined) return { path: first, queue: { ...queue, urgent: rest } };
  const [next, ...others] = queue.background;
  if (next !== undefined) return { path: next, queue: { ...queue, background: others } };
  return { path: null, queue };
}
