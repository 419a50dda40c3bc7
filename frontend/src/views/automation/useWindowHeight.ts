import { type RefObject, useEffect } from 'react';
import { errorText, invoke } from '../../adapter/commands';
import { debugLog } from '../../adapter/debugLog';
import { useAppearance } from '../../stores/appearance';
import { windowHeightFor } from '../../stores/automationJobs';

/**
 * Asks the shell for a window as tall as the content: the window minus the
 * scrolling body's visible height plus the height of everything inside it,
 * in window pixels (the interface zoom applied).
 */
export function useWindowHeight(
  frameRef: RefObject<HTMLElement | null>,
  bodyRef: RefObject<HTMLElement | null>,
  contentRef: RefObject<HTMLElement | null>,
): void {
  const zoom = useAppearance((state) => state.zoom);
  useEffect(() => {
    const frame = frameRef.current;
    const scroller = bodyRef.current;
    const inner = contentRef.current;
    if (!frame || !scroller || !inner) return;
    let asked: number | null = null;
    const fit = () => {
      const natural = (frame.offsetHeight - scroller.clientHeight + inner.offsetHeight) * zoom;
      const height = windowHeightFor(natural, globalThis.screen?.height ?? 0);
      if (height === asked) return;
      asked = height;
      debugLog('automation.resize', { height });
      invoke('resize_automation_window', { height }).catch((error: unknown) =>
        debugLog('automation.resize.failed', { height, error: errorText(error) }),
      );
    };
    const observer = new ResizeObserver(fit);
    observer.observe(frame);
    observer.observe(inner);
    return () => observer.disconnect();
  }, [frameRef, bodyRef, contentRef, zoom]);
}
