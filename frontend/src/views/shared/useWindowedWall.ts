import { type RefObject, useCallback, useLayoutEffect, useRef, useState } from 'react';
import { layoutScale } from './layoutSpace';
import type { Box } from './rubberBand';
import { gridGeometry, itemBox, listGeometry, type WallGeometry, type WallSlice, wallSlice } from './windowing';

export interface WindowedWallOptions {
  count: number;
  /** A grid of tiles at least `minTile` wide, or a list of full-width rows. */
  layout: 'grid' | 'list';
  minTile: number;
  /** A first guess at the row height, used until a row has been drawn and measured. */
  estimatedRowHeight: number;
}

export interface WindowedWall {
  slice: WallSlice;
  /** Item `index`'s rectangle in client (pointer) coordinates, drawn or not. */
  clientBox(index: number): Box;
}

function scrollParent(element: HTMLElement): HTMLElement | null {
  for (let node = element.parentElement; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if (overflowY === 'auto' || overflowY === 'scroll') return node;
  }
  return null;
}

const px = (value: string) => Number.parseFloat(value) || 0;

/**
 * Which items of a long wall to draw: those in or near its scrolling
 * ancestor's view. The drawn items are the wall's children and must all be
 * one row high; the wall gets `padTop`/`padBottom` as padding. The slice is
 * recomputed on scroll (once per frame) and when the wall or its view
 * resizes, and the component redraws only when the slice changes.
 */
export function useWindowedWall(wall: RefObject<HTMLElement | null>, options: WindowedWallOptions): WindowedWall {
  const { count, layout, minTile, estimatedRowHeight } = options;
  const [slice, setSlice] = useState<WallSlice>(() => ({
    start: 0,
    end: Math.min(count, 60),
    padTop: 0,
    padBottom: 0,
  }));
  const geometry = useRef<WallGeometry>(listGeometry(0, 0, estimatedRowHeight));

  const measure = useCallback((): { geometry: WallGeometry; viewTop: number; viewBottom: number } | null => {
    const element = wall.current;
    if (!element) return null;
    const scroller = scrollParent(element);
    const style = getComputedStyle(element);
    const gap = px(style.rowGap);
    const first = element.querySelector<HTMLElement>(':scope > [data-wall-item]');
    const rowHeight = first ? first.offsetHeight : estimatedRowHeight;
    const width = element.clientWidth - px(style.paddingLeft) - px(style.paddingRight);
    const next = layout === 'grid' ? gridGeometry(width, minTile, gap, rowHeight) : listGeometry(width, gap, rowHeight);
    const scale = layoutScale();
    const wallRect = element.getBoundingClientRect();
    // The top of the first row: the wall's content box, before the padding that stands for rows above.
    const firstRowTop = (wallRect.top - (scroller?.getBoundingClientRect().top ?? 0)) / scale + element.clientTop;
    const viewTop = -firstRowTop;
    const viewHeight = scroller ? scroller.clientHeight : window.innerHeight / scale;
    return { geometry: next, viewTop, viewBottom: viewTop + viewHeight };
  }, [wall, layout, minTile, estimatedRowHeight]);

  const update = useCallback(() => {
    const measured = measure();
    if (!measured) return;
    geometry.current = measured.geometry;
    const next = wallSlice(count, measured.geometry, measured.viewTop, measured.viewBottom);
    setSlice((current) =>
      current.start === next.start &&
      current.end === next.end &&
      current.padTop === next.padTop &&
      current.padBottom === next.padBottom
        ? current
        : next,
    );
  }, [measure, count]);

  // After every draw: the first row may have been measured anew (zoom, view mode, text).
  useLayoutEffect(() => {
    update();
  });

  useLayoutEffect(() => {
    const element = wall.current;
    if (!element) return;
    const scroller = scrollParent(element);
    let frame = 0;
    const schedule = () => {
      if (frame !== 0) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        update();
      });
    };
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener('scroll', schedule, { passive: true });
    const observer = new ResizeObserver(schedule);
    observer.observe(element);
    if (scroller) observer.observe(scroller);
    return () => {
      cancelAnimationFrame(frame);
      target.removeEventListener('scroll', schedule);
      observer.disconnect();
    };
  }, [wall, update]);

  const clientBox = useCallback(
    (index: number): Box => {
      const element = wall.current;
      if (!element) return { left: 0, top: 0, right: 0, bottom: 0 };
      const scale = layoutScale();
      const rect = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      const originX = rect.left + (element.clientLeft + px(style.paddingLeft)) * scale;
      const originY = rect.top + element.clientTop * scale;
      const box = itemBox(index, geometry.current);
      return {
        left: originX + box.left * scale,
        top: originY + box.top * scale,
        right: originX + box.right * scale,
        bottom: originY + box.bottom * scale,
      };
    },
    [wall],
  );

  const clamped = slice.end > count ? { ...slice, end: count } : slice;
  return { slice: clamped, clientBox };
}
