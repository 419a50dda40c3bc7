import { type RefObject, useEffect, useRef } from 'react';
import { layoutScale } from './layoutSpace';
import { applyBand, autoScrollStep, bandBox, bandMode, type Box, boxesTouch } from './rubberBand';

export interface RubberBandOptions {
  /** The scrolling area; items inside it carry `data-band-key`. */
  area: RefObject<HTMLElement | null>;
  disabled: boolean;
  /** Apply while dragging (true) or only on release, marking the items that would be dropped. */
  live: boolean;
  /** Whether a plain click on empty space clears the area's selection. */
  clearOnClick: boolean;
  selection(): Set<string>;
  apply(next: Set<string>): void;
  /**
   * Every item's key and rectangle in pointer coordinates, for areas that
   * draw only the items in view; by default the drawn `data-band-key` items.
   */
  itemBoxes?(): { key: string; box: Box }[];
}

const START_DISTANCE = 4;

function itemsIn(area: HTMLElement): { key: string; element: HTMLElement }[] {
  return Array.from(area.querySelectorAll<HTMLElement>('[data-band-key]')).map((element) => ({
    key: element.dataset.bandKey ?? '',
    element,
  }));
}

const toBox = (rect: DOMRect): Box => ({ left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom });

function boxesIn(area: HTMLElement, options: RubberBandOptions): { key: string; box: Box }[] {
  if (options.itemBoxes) return options.itemBoxes();
  return itemsIn(area).map((item) => ({ key: item.key, box: toBox(item.element.getBoundingClientRect()) }));
}

/**
 * Selection by dragging a box over empty space of an area: items whose
 * rectangles touch the box are selected (plain replaces, Shift adds, Ctrl
 * or Cmd toggles). Escape, pointer cancel or window blur restore the
 * selection as it was; the click that ends a band is swallowed.
 */
export function useRubberBand(options: RubberBandOptions): void {
  const latest = useRef(options);
  latest.current = options;

  useEffect(() => {
    const area = options.area.current;
    if (!area) return;

    const onPointerDown = (down: PointerEvent) => {
      const current = latest.current;
      if (current.disabled || down.button !== 0 || down.pointerType === 'touch') return;
      const target = down.target as HTMLElement;
      if (target.closest('[data-band-key], button, input, select, a, [role="menu"]')) return;
      const before = current.selection();
      const areaKeys = new Set(boxesIn(area, current).map((item) => item.key));
      const mode = bandMode(down);
      // Positions in the area's content, so scrolling while dragging keeps the start in place.
      const origin = { x: down.clientX, y: down.clientY + area.scrollTop * layoutScale() };
      let pointer = { x: down.clientX, y: down.clientY };
      let started = false;
      let frame = 0;
      let pending: Set<string> | null = null;
      const overlay = document.createElement('div');
      overlay.className = 'rubber-band';

      const update = () => {
        const areaRect = area.getBoundingClientRect();
        const start = { x: origin.x, y: origin.y - area.scrollTop * layoutScale() };
        const box = bandBox(start, pointer);
        const scale = layoutScale();
        overlay.style.left = `${(box.left - areaRect.left) / scale + area.scrollLeft}px`;
        overlay.style.top = `${(box.top - areaRect.top) / scale + area.scrollTop}px`;
        overlay.style.width = `${(box.right - box.left) / scale}px`;
        overlay.style.height = `${(box.bottom - box.top) / scale}px`;
        const touched = new Set(
          boxesIn(area, latest.current)
            .filter((item) => boxesTouch(box, item.box))
            .map((item) => item.key),
        );
        const next = applyBand(mode, before, areaKeys, touched);
        if (latest.current.live) latest.current.apply(next);
        else {
          pending = next;
          for (const item of itemsIn(area)) {
            item.element.toggleAttribute('data-band-drop', before.has(item.key) && !next.has(item.key));
          }
        }
      };

      const scroll = () => {
        const rect = area.getBoundingClientRect();
        const step = autoScrollStep(pointer.y, rect.top, rect.bottom);
        if (step !== 0) {
          area.scrollTop += step;
          update();
        }
        frame = requestAnimationFrame(scroll);
      };

      const finish = (commit: boolean) => {
        window.removeEventListener('pointermove', onMove);
        window.removeEventListener('pointerup', onUp);
        window.removeEventListener('pointercancel', onCancel);
        window.removeEventListener('keydown', onKey, true);
        window.removeEventListener('blur', onCancel);
        cancelAnimationFrame(frame);
        overlay.remove();
        for (const item of itemsIn(area)) item.element.removeAttribute('data-band-drop');
        if (!commit) {
          if (started && latest.current.live) latest.current.apply(before);
          return;
        }
        if (!started) {
          if (latest.current.clearOnClick && mode === 'replace') latest.current.apply(applyBand('replace', before, areaKeys, new Set()));
          return;
        }
        if (!latest.current.live && pending) latest.current.apply(pending);
        // The click that ends a band selects nothing.
        window.addEventListener('click', (click) => click.stopPropagation(), { capture: true, once: true });
      };

      const onMove = (move: PointerEvent) => {
        pointer = { x: move.clientX, y: move.clientY };
        if (!started) {
          if (Math.hypot(move.clientX - down.clientX, move.clientY - down.clientY) < START_DISTANCE) return;
          started = true;
          area.appendChild(overlay);
          frame = requestAnimationFrame(scroll);
        }
        update();
      };
      const onUp = () => finish(true);
      const onCancel = () => finish(false);
      const onKey = (key: KeyboardEvent) => {
        if (key.key !== 'Escape') return;
        key.stopPropagation();
        finish(false);
      };
      window.addEventListener('pointermove', onMove);
      window.addEventListener('pointerup', onUp);
      window.addEventListener('pointercancel', onCancel);
      window.addEventListener('keydown', onKey, true);
      window.addEventListener('blur', onCancel);
    };

    area.addEventListener('pointerdown', onPointerDown);
    return () => area.removeEventListener('pointerdown', onPointerDown);
  }, [options.area]);
}
