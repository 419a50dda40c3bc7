import { useEffect, useRef, useState } from 'react';
import { currentDotFrame, drawDotPattern, onDotFrame, prefersReducedMotion } from './dotPattern';

/** The animated background of a tile still rendering; a still frame when motion is reduced. */
export function RenderingPlaceholder() {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [unavailable, setUnavailable] = useState(false);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    let context: CanvasRenderingContext2D | null = null;
    try {
      context = canvas.getContext('2d');
    } catch {
      context = null;
    }
    if (!context) {
      setUnavailable(true);
      return;
    }
    const draw = (frame: number) => {
      const scale = window.devicePixelRatio || 1;
      const width = Math.max(1, Math.round(canvas.clientWidth * scale));
      const height = Math.max(1, Math.round(canvas.clientHeight * scale));
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      const colour = getComputedStyle(canvas).getPropertyValue('--color-border-strong').trim() || 'currentColor';
      drawDotPattern(context, width, height, scale, frame, colour);
    };
    draw(currentDotFrame());
    if (prefersReducedMotion()) return;
    return onDotFrame(draw);
  }, []);

  return (
    <>
      <canvas ref={canvasRef} className="rendering-placeholder-canvas" aria-hidden="true" />
      {unavailable && <span className="note rendering-placeholder-note">Background animation unavailable</span>}
    </>
  );
}
