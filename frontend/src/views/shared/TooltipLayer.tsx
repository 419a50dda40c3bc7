import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { layoutScale, layoutViewport } from './layoutSpace';
import { tooltipPlacement } from './tooltipPlacement';

const DEFAULT_DELAY_MS = 100;

interface Shown {
  text: string;
  anchor: HTMLElement;
}

/**
 * The window's single tooltip. Any control with `data-tooltip` or `title` (and
 * optionally `data-tooltip-delay` in ms, 0 for at once) shows its text when
 * the pointer rests on it or the keyboard focuses it; pointer down, Escape,
 * scrolling, focus leaving and the window losing focus hide it.
 */
export function TooltipLayer() {
  const [shown, setShown] = useState<Shown | null>(null);
  const [position, setPosition] = useState<{ left: number; top: number } | null>(null);
  const tip = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let timer = 0;
    const hide = () => {
      window.clearTimeout(timer);
      setShown(null);
    };
    const showFor = (target: EventTarget | null) => {
      const anchor = target instanceof Element ? target.closest<HTMLElement>('[data-tooltip], [title]') : null;
      // Plain `title` attributes become this tooltip too (and never the browser's own).
      if (anchor?.hasAttribute('title')) {
        anchor.dataset.tooltip = anchor.getAttribute('title') ?? '';
        anchor.removeAttribute('title');
      }
      window.clearTimeout(timer);
      if (!anchor) {
        setShown(null);
        return;
      }
      const text = anchor.dataset.tooltip ?? '';
      const delay = Number(anchor.dataset.tooltipDelay ?? DEFAULT_DELAY_MS);
      if (text === '') return;
      timer = window.setTimeout(() => setShown({ text, anchor }), Number.isFinite(delay) ? delay : DEFAULT_DELAY_MS);
    };
    const onOver = (event: PointerEvent) => showFor(event.target);
    const onFocus = (event: FocusEvent) => {
      if (event.target instanceof HTMLElement && event.target.matches(':focus-visible')) showFor(event.target);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') hide();
    };
    document.addEventListener('pointerover', onOver);
    document.addEventListener('pointerdown', hide, true);
    document.addEventListener('focusin', onFocus);
    document.addEventListener('focusout', hide);
    document.addEventListener('scroll', hide, true);
    window.addEventListener('keydown', onKey);
    window.addEventListener('blur', hide);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener('pointerover', onOver);
      document.removeEventListener('pointerdown', hide, true);
      document.removeEventListener('focusin', onFocus);
      document.removeEventListener('focusout', hide);
      document.removeEventListener('scroll', hide, true);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('blur', hide);
    };
  }, []);

  useLayoutEffect(() => {
    if (!shown || !tip.current) {
      setPosition(null);
      return;
    }
    const scale = layoutScale();
    const rect = shown.anchor.getBoundingClientRect();
    const anchor = { left: rect.left / scale, top: rect.top / scale, width: rect.width / scale, height: rect.height / scale };
    const placed = tooltipPlacement(anchor, { width: tip.current.offsetWidth, height: tip.current.offsetHeight }, layoutViewport());
    setPosition({ left: placed.left, top: placed.top });
  }, [shown]);

  if (!shown || !shown.anchor.isConnected) return null;
  return (
    <div
      ref={tip}
      className="tooltip tooltip-layer"
      role="tooltip"
      style={position ?? { left: 0, top: 0, visibility: 'hidden' }}
    >
      {shown.text}
    </div>
  );
}
