import { isTextField } from '../app/textFields';
import { create } from 'zustand';

export type ThemeChoice = 'light' | 'dark' | 'system';

export const THEME_KEY = 'quillmere-theme';
export const ZOOM_KEY = 'quillmere-ui-zoom-v2';
const OLD_ZOOM_KEY = 'quillmere-ui-zoom';
export const DEFAULT_ZOOM = 0.75;
export const ZOOM_PRESETS = [50, 75, 90, 100, 110, 125, 150, 175, 200];
export const THEME_LABELS: Record<ThemeChoice, string> = { light: 'Light', dark: 'Dark', system: 'System' };

/** The interface zoom: 0.5 to 2.0, two decimals; anything not a number is the default. */
export function clampZoom(value: unknown): number {
  const number = typeof value === 'string' && value.trim() !== '' ? Number(value) : value;
  if (typeof number !== 'number' || !Number.isFinite(number)) return DEFAULT_ZOOM;
  return Math.round(Math.min(2, Math.max(0.5, number)) * 100) / 100;
}

/** The zoom after a Ctrl/Cmd wheel turn: 0.1 per 120 units (a line is 16, a page 400), up zooms in. */
export function zoomAfterWheel(zoom: number, deltaY: number, deltaMode: number): number {
  const unit = deltaMode === 1 ? 16 : deltaMode === 2 ? 400 : 1;
  return clampZoom(zoom - ((deltaY * unit) / 120) * 0.1);
}

/** The zoom a Ctrl/Cmd key asks for, or null when the key is not a zoom key. */
export function zoomForKey(zoom: number, key: string): number | null {
  if (key === '+' || key === '=' || key === 'add') return clampZoom(zoom + 0.1);
  if (key === '-' || key === '_' || key === 'subtract') return clampZoom(zoom - 0.1);
  if (key === '0') return DEFAULT_ZOOM;
  return null;
}

export function nextTheme(theme: ThemeChoice): ThemeChoice {
  return theme === 'light' ? 'dark' : theme === 'dark' ? 'system' : 'light';
}

function storedTheme(): ThemeChoice {
  const value = localStorage.getItem(THEME_KEY);
  return value === 'light' || value === 'dark' ? value : 'system';
}

interface Appearance {
  theme: ThemeChoice;
  zoom: number;
}

export const useAppearance = create<Appearance>()(() => ({ theme: 'system', zoom: DEFAULT_ZOOM }));

const systemDark = () => window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false;

function applyToDocument({ theme, zoom }: Appearance): void {
  const root = document.documentElement;
  root.dataset.theme = theme === 'system' ? (systemDark() ? 'dark' : 'light') : theme;
  root.style.zoom = zoom === 1 ? '' : String(zoom);
  // Viewport units are not zoomed: layouts divide by this to fill the window.
  root.style.setProperty('--ui-zoom', String(zoom));
  window.dispatchEvent(new Event('resize'));
}

/** Reads the stored theme and zoom and applies them before the first paint; follows the system's theme live. */
export function startAppearance(): void {
  localStorage.removeItem(OLD_ZOOM_KEY);
  const stored = localStorage.getItem(ZOOM_KEY);
  useAppearance.setState({ theme: storedTheme(), zoom: stored === null ? DEFAULT_ZOOM : clampZoom(stored) });
  applyToDocument(useAppearance.getState());
  useAppearance.subscribe(applyToDocument);
  window.matchMedia?.('(prefers-color-scheme: dark)').addEventListener('change', () => {
    if (useAppearance.getState().theme === 'system') applyToDocument(useAppearance.getState());
  });
}

export function setTheme(theme: ThemeChoice): void {
  if (theme === 'system') localStorage.removeItem(THEME_KEY);
  else localStorage.setItem(THEME_KEY, theme);
  useAppearance.setState({ theme });
}

export function setZoom(zoom: number): void {
  const value = clampZoom(zoom);
  localStorage.setItem(ZOOM_KEY, String(value));
  useAppearance.setState({ zoom: value });
}

/** Ctrl/Cmd with the wheel or the zoom keys scale the whole window (not in the creator, not in text fields). */
export function listenForZoomGestures(inCreator: () => boolean): () => void {
  const onWheel = (event: WheelEvent) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
    event.preventDefault();
    setZoom(zoomAfterWheel(useAppearance.getState().zoom, event.deltaY, event.deltaMode));
  };
  const onKey = (event: KeyboardEvent) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || isTextField(document.activeElement) || inCreator()) return;
    const zoom = zoomForKey(useAppearance.getState().zoom, event.key);
    if (zoom === null) return;
    event.preventDefault();
    setZoom(zoom);
  };
  window.addEventListener('wheel', onWheel, { passive: false });
  window.addEventListener('keydown', onKey);
  return () => {
    window.removeEventListener('wheel', onWheel);
    window.removeEventListener('keydown', onKey);
  };
}
