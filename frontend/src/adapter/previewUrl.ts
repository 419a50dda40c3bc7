/** The address under which the web view shows a local image file (served by the bridge). */
export function previewUrlForPath(path: string): string {
  return `/files?path=${encodeURIComponent(path)}`;
}
