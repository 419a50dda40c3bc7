export type LibraryFolder = 'Mockups' | 'Designs' | 'Mockup images';

/**
 * A fixed subfolder of the library root: the root without trailing
 * separators, the root's own separator, then the name. An empty root gives "".
 */
export function librarySubfolder(root: string, name: LibraryFolder): string {
  if (root === '') return '';
  const separator = root.includes('\\') && !root.includes('/') ? '\\' : '/';
  return `${root.replace(/[\\/]+$/, '')}${separator}${name}`;
}

/** The last segment of a path, whichever separator it uses. */
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  return parts[parts.length - 1] ?? '';
}

/** Everything before the last segment. */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut <= 0 ? '' : path.slice(0, cut);
}

/** Whether `path` lies inside `folder` (compared ignoring case and separators). */
export function isInsideFolder(path: string, folder: string): boolean {
  if (folder === '') return false;
  const norm = (text: string) => text.replace(/\\/g, '/').replace(/\/+$/, '').toLowerCase();
  return norm(path).startsWith(`${norm(folder)}/`);
}
