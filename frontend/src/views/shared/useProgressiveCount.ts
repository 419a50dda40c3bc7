import { useEffect, useState } from 'react';

/**
 * How many of `total` items to draw while a long list first opens: a
 * screenful at once, then more each frame, so the click that opened it is
 * answered by the next frame instead of after every item was built.
 */
export function useProgressiveCount(total: number, first = 24, step = 48): number {
  const [count, setCount] = useState(() => Math.min(total, first));
  useEffect(() => {
    if (count >= total) return;
    const frame = requestAnimationFrame(() => setCount((current) => Math.min(total, current + step)));
    return () => cancelAnimationFrame(frame);
  }, [count, total, step]);
  return Math.min(count, total);
}
