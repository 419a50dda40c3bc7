import { desktopPlatform } from '../../app/platform';
import { notifyChange } from '../../adapter/changeChannels';
import { errorText, invoke } from '../../adapter/commands';
import { debugLog } from '../../adapter/debugLog';
import { folderOf } from '../../adapter/libraryPaths';
import type { CollectionEditRequest } from '../../adapter/records';
import { relativeToFolder } from '../../stores/libraryView';
import { type ItemKind, ITEM_NOUNS } from './itemRules';

export type ItemMutation =
  | { type: 'rename'; path: string; newPath: string; name: string }
  | { type: 'duplicate'; path: string; newPath: string }
  | { type: 'delete'; path: string };

export interface LibraryItem {
  kind: ItemKind;
  path: string;
  name: string;
  /** For a rendered image: the saved output folder it was listed under. */
  root?: string;
}

/** The external web editor a PSD can be opened in: its start address, then "#" and the files to load. */
export const WEB_EDITOR_ADDRESS = 'https://www.photopea.com';

export function webEditorUrl(servedUrl: string): string {
  return `${WEB_EDITOR_ADDRESS}#${encodeURIComponent(JSON.stringify({ files: [servedUrl] }))}`;
}

/** "Show in Finder" on a Mac, "Show in Explorer" on Windows, "Show in Files" elsewhere. */
export function showInLabel(): string {
  const platform = desktopPlatform();
  return platform === 'mac' ? 'Show in Finder' : platform === 'windows' ? 'Show in Explorer' : 'Show in Files';
}

/** The folder argument the edit commands take for an item: the Mockups folder for PSDs, else the item's root. */
export interface ItemRoots {
  mockupsRoot: string;
  designsRoot: string;
  mockupImagesRoot: string;
}

/**
 * Keeps the collections pointing at a renamed mockup, or forgets a deleted
 * one. The file edit already happened, so a failure here is only logged.
 */
async function followInCollections(mockupsRoot: string, action: 'rename' | 'delete', paths: string[], newPath: string | null) {
  const relative = paths.map((path) => relativeToFolder(mockupsRoot, path)).filter((path) => path !== null);
  const renamedTo = newPath === null ? null : relativeToFolder(mockupsRoot, newPath);
  let edit: CollectionEditRequest;
  if (action === 'rename') {
    const oldPath = relative[0];
    if (oldPath === undefined || renamedTo === null) return;
    edit = { op: 'replacePath', oldPath, newPath: renamedTo };
  } else {
    if (relative.length === 0) return;
    edit = { op: 'removePaths', psds: relative };
  }
  try {
    const result = await invoke('edit_collections', { libraryRoot: folderOf(mockupsRoot), edit });
    if (result.changed) notifyChange('collections', action);
  } catch (error) {
    debugLog('library.collections.upkeep-failed', { op: edit.op, error: errorText(error) });
  }
}

function rootFor(item: LibraryItem, roots: ItemRoots): string {
  return item.kind === 'mockup' ? roots.mockupsRoot : item.kind === 'design' ? roots.designsRoot : roots.mockupImagesRoot;
}

export async function openItem(item: LibraryItem): Promise<void> {
  try {
    await invoke('open_path', { path: item.path });
  } catch (error) {
    throw new Error(`Could not open the ${ITEM_NOUNS[item.kind]}: ${errorText(error)}`);
  }
}

export async function revealItem(item: LibraryItem): Promise<void> {
  try {
    await invoke('reveal_path', { path: item.path });
  } catch (error) {
    throw new Error(`Could not show the ${ITEM_NOUNS[item.kind]} in its folder: ${errorText(error)}`);
  }
}

export async function openInWebEditor(item: LibraryItem): Promise<void> {
  try {
    const served = await invoke('serve_file_once', { path: item.path });
    await invoke('open_url', { url: webEditorUrl(served.url) });
  } catch (error) {
    throw new Error(`Could not open the ${ITEM_NOUNS[item.kind]} in Photopea: ${errorText(error)}`);
  }
}

export async function duplicateItem(item: LibraryItem, roots: ItemRoots): Promise<ItemMutation> {
  try {
    const root = rootFor(item, roots);
    const newPath =
      item.kind === 'mockup'
        ? await invoke('duplicate_library_mockup', { libraryRoot: root, path: item.path })
        : await invoke('duplicate_design_file', { root, path: item.path });
    notifyChange('library', 'duplicate');
    return { type: 'duplicate', path: item.path, newPath };
  } catch (error) {
    throw new Error(`Could not duplicate the ${ITEM_NOUNS[item.kind]}: ${errorText(error)}`);
  }
}

/** Renames to an already checked file name. */
export async function renameItem(item: LibraryItem, name: string, roots: ItemRoots): Promise<ItemMutation> {
  if (item.kind === 'generated' || item.kind === 'mockup-image') {
    throw new Error(
      `Could not rename ${item.name}: ${item.kind === 'generated' ? 'saved images' : 'mockup images'} keep their name`,
    );
  }
  try {
    const root = rootFor(item, roots);
    const newPath =
      item.kind === 'mockup'
        ? await invoke('rename_library_mockup', { libraryRoot: root, path: item.path, nextName: name })
        : await invoke('rename_design_file', { root, path: item.path, nextName: name });
    notifyChange('library', 'rename');
    if (item.kind === 'mockup') await followInCollections(roots.mockupsRoot, 'rename', [item.path], newPath);
    return { type: 'rename', path: item.path, newPath, name };
  } catch (error) {
    throw new Error(`Could not rename ${item.name}: ${errorText(error)}`);
  }
}

export async function deleteItem(item: LibraryItem, roots: ItemRoots): Promise<ItemMutation> {
  try {
    if (item.kind === 'mockup') await invoke('delete_library_mockup', { libraryRoot: roots.mockupsRoot, path: item.path });
    else if (item.kind === 'generated') await invoke('delete_generated_file', { root: item.root ?? folderOf(item.path), path: item.path });
    else await invoke('delete_design_file', { root: rootFor(item, roots), path: item.path });
    notifyChange(item.kind === 'generated' ? 'generated' : 'library', 'delete');
    if (item.kind === 'mockup') await followInCollections(roots.mockupsRoot, 'delete', [item.path], null);
    return { type: 'delete', path: item.path };
  } catch (error) {
    throw new Error(`Could not delete ${item.name}: ${errorText(error)}`);
  }
}
