import { showFileBrowser } from '../stores/fileBrowser';
import { CommandError, invoke } from './commands';
import type { FileDialogFilter } from './records';
import { currentWindowLabel } from './windowLabel';

const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'svg'];

/** The file and folder pickers the views use, each with its filter. */
export const PICKERS = {
  mockupPsds: { title: 'Add mockups', directory: false, multiple: true, filters: [{ name: 'Mockup PSDs', extensions: ['psd'] }] },
  importSources: {
    title: 'Add to library',
    directory: false,
    multiple: true,
    filters: [{ name: 'Mockup PSDs and images', extensions: ['psd', ...IMAGE_EXTENSIONS] }],
  },
  designFiles: { title: 'Add images', directory: false, multiple: true, filters: [{ name: 'Design images', extensions: IMAGE_EXTENSIONS }] },
  creatorPhoto: { title: 'Choose a photo', directory: false, multiple: false, filters: [{ name: 'Mockup image', extensions: ['png', 'jpg', 'jpeg', 'webp'] }] },
  creatorDesign: { title: 'Choose a design', directory: false, multiple: false, filters: [{ name: 'Design image', extensions: ['png', 'jpg', 'jpeg', 'webp'] }] },
  folder: { title: 'Choose a folder', directory: true, multiple: false, filters: [] },
} as const;

export type PickerKind = keyof typeof PICKERS;

/** The shell's answer to a file dialog asked for without an application window. */
export const NO_WINDOW_TEXT = 'File dialogs are available only in the application window.';

// Decided once: after the shell refuses native dialogs, every later picker
// opens the in-page file browser straight away.
let dialogsInPage = false;

/** The native dialog while the shell can show one, else the in-page browser with the same options. */
async function nativeOrInPage<T>(native: () => Promise<T>, inPage: () => Promise<T>): Promise<T> {
  if (dialogsInPage) return inPage();
  try {
    return await native();
  } catch (error) {
    if (!(error instanceof CommandError) || error.message !== NO_WINDOW_TEXT) throw error;
    dialogsInPage = true;
    return inPage();
  }
}

function copyFilters(filters: readonly { name: string; extensions: readonly string[] }[]): FileDialogFilter[] {
  return filters.map((filter) => ({ name: filter.name, extensions: [...filter.extensions] }));
}

/** Shows a picker in this window; resolves with the chosen paths (empty when cancelled). */
export async function pickPaths(kind: PickerKind, title?: string): Promise<string[]> {
  const picker = PICKERS[kind];
  const options = {
    title: title ?? picker.title,
    multiple: picker.multiple,
    filters: copyFilters(picker.filters),
  };
  return nativeOrInPage(
    () => invoke('show_open_dialog', { window: currentWindowLabel(), directory: picker.directory, ...options }),
    async () =>
      (await showFileBrowser({ mode: picker.directory ? 'folder' : 'open', defaultPath: '', ...options })) ?? [],
  );
}

export interface SaveOptions {
  title: string;
  /** The suggested path, or only a file name. */
  defaultPath: string;
  filters: readonly FileDialogFilter[];
}

/** Asks where to save; resolves with the chosen path, or null when cancelled. */
export async function pickSavePath(options: SaveOptions): Promise<string | null> {
  const filters = copyFilters(options.filters);
  return nativeOrInPage(
    () => invoke('show_save_dialog', { window: currentWindowLabel(), title: options.title, defaultPath: options.defaultPath, filters }),
    async () => {
      const chosen = await showFileBrowser({ mode: 'save', title: options.title, multiple: false, filters, defaultPath: options.defaultPath });
      return chosen?.[0] ?? null;
    },
  );
}

export const SUPPORTED_DESIGN_EXTENSIONS = IMAGE_EXTENSIONS;

/** Whether a path names a design image we can place (png, jpg, jpeg, webp, svg; any case). */
export function isDesignImagePath(path: string): boolean {
  const match = /\.([^./\\]+)$/.exec(path.trim());
  return match !== null && IMAGE_EXTENSIONS.includes((match[1] ?? '').toLowerCase());
}
