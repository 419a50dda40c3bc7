export function previewUrlForPath(path: string): string {
  return `/files?path=${encodeURIComponent(path)}`;
}
