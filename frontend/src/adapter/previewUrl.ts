/**
 * The bridge address that shows a local image file (PNG, JPEG, WebP or SVG)
 * in the windows: `GET /files?path=…`, answered only for absolute paths of
 * regular image files, with the session the page already has.
 */
export function previewUrlForPath(path: string): string {
  return `/files?path=${encodeURIComponent(path)}`;
}
