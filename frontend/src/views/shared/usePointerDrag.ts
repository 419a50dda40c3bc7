import { useEffect, useRef, useState } from 'react';

/** How far the pointer moves before a press on an item becomes a drag. */
const DRAG_DISTANCE = 6;

export interface DragLabel {
  text: string;
  x: number;
  y: number;
}

export interface PointerDragOptions<T> {
  /** What a press on the item with this key drags, once the pointer moved far enough (null: nothing). */
  begin(key: string): T | null;
  /** The drop target under a point, or null. */
  targetAt(x: number, y: number): string | null;
  /** The text that follows the pointer. */
  label(payload: T, target: string | null): string;
  drop(payload: T, target: string): void;
}

/**
 * Dragging items with the pointer onto targets: a press (primary button,
 * not on a control) that moves more than 6 px starts a drag; a label follows
 * the pointer; releasing over a target drops there. Escape, pointer cancel or
 * leaving the window abort, and the click that ends a drag does nothing.
 */
export function usePointerDrag<T>(options: PointerDragOptions<T>): {
  onPointerDown(key: string, event: React.PointerEvent): void;
  label: DragLabel | null;
} {
  const [label, setLabel] = useState<DragLabel | null>(null);
  const latest = useRef(options);
  latest.current = options;
  const cleanup = useRef<(() => void) | null>(null);
  useEffect(() => () => cleanup.current?.(), []);

  const onPointerDown = (key: string, down: React.PointerEvent) => {
    if (down.button !== 0 || (down.target as HTMLElement).closest('button:not([data-drag-source]), input, select, a')) return;
    const start = { x: down.clientX, y: down.clientY };
    let payload: T | null = null;
    const labelAt = (x: number, y: number): DragLabel | null =>
      payload === null ? null : { text: latest.current.label(payload, latest.current.targetAt(x, y)), x, y };
    const finish = (commitAt: { x: number; y: number } | null) => {
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onCancel);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', onCancel);
      cleanup.current = null;
      setLabel(null);
      if (payload === null || !commitAt) return;
      // The click that ends a drag does nothing (it follows the release at once, or never).
      const swallow = (click: MouseEvent) => click.stopPropagation();
      window.addEventListener('click', swallow, { capture: true, once: true });
      setTimeout(() => window.removeEventListener('click', swallow, { capture: true }), 0);
      const target = latest.current.targetAt(commitAt.x, commitAt.y);
      if (target !== null) latest.current.drop(payload, target);
    };
    const onMove = (move: PointerEvent) => {
      if (payload === null) {
        if (Math.hypot(move.clientX - start.x, move.clientY - start.y) <= DRAG_DISTANCE) return;
        payload = latest.current.begin(key);
        if (payload === null) {
          finish(null);
          return;
        }
      }
      setLabel(labelAt(move.clientX, move.clientY));
    };
    const onUp = (up: PointerEvent) => finish({ x: up.clientX, y: up.clientY });
    const onCancel = () => finish(null);
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || payload === null) return;
      event.stopPropagation();
      finish(null);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', onCancel);
    cleanup.current = () => finish(null);
  };

  return { onPointerDown, label };
}
