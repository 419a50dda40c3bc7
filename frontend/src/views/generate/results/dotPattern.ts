/** Frames per second of the placeholders' pattern. */
export const DOT_FRAMES_PER_SECOND = 12;

const DOT_SPACING = 12;
const DOT_RADIUS = 1.6;

/**
 * One frame of the waiting pattern: a grid of dots whose opacity travels
 * diagonally as a wave. Sizes are in canvas pixels; `scale` is the device
 * pixel ratio the canvas was sized with.
 */
export function drawDotPattern(
  context: CanvasRenderingContext2D,
  width: number,
  height: number,
  scale: number,
  frame: number,
  colour: string,
): void {
  context.clearRect(0, 0, width, height);
  context.fillStyle = colour;
  const spacing = DOT_SPACING * scale;
  const radius = DOT_RADIUS * scale;
  for (let row = 0; row * spacing < height + spacing; ++row) {
    for (let column = 0; column * spacing < width + spacing; ++column) {
      const wave = 0.5 + 0.5 * Math.sin((row + column) * 0.55 - frame * 0.45);
      context.globalAlpha = 0.15 + 0.85 * wave;
      context.beginPath();
      context.arc(column * spacing + spacing / 2, row * spacing + spacing / 2, radius, 0, Math.PI * 2);
      context.fill();
    }
  }
  context.globalAlpha = 1;
}

type Tick = (frame: number) => void;

// Every placeholder draws on one shared timer, which runs only while some
// placeholder listens and the document is visible.
const ticks = new Set<Tick>();
let timer: ReturnType<typeof setInterval> | null = null;
let frame = 0;

function updateTimer(): void {
  const wanted = ticks.size > 0 && document.visibilityState !== 'hidden';
  if (wanted && timer === null) {
    timer = setInterval(() => {
      frame += 1;
      ticks.forEach((tick) => tick(frame));
    }, 1000 / DOT_FRAMES_PER_SECOND);
  } else if (!wanted && timer !== null) {
    clearInterval(timer);
    timer = null;
  }
}

let watchingVisibility = false;

/** Calls `tick` on every frame until the returned operation is called. */
export function onDotFrame(tick: Tick): () => void {
  if (!watchingVisibility) {
    document.addEventListener('visibilitychange', updateTimer);
    watchingVisibility = true;
  }
  ticks.add(tick);
  updateTimer();
  return () => {
    ticks.delete(tick);
    updateTimer();
  };
}

export function currentDotFrame(): number {
  return frame;
}

export function prefersReducedMotion(): boolean {
  return typeof window.matchMedia === 'function' && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}
