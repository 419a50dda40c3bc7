import { invoke } from './commands';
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

/** Shows a picker in this window; resolves with the chosen paths (empty when cancelled). */
export async function pickPaths(kind: PickerKind, title?: string): Promise<string[]> {
  const picker = PICKERS[kind];
  return invoke('show_open_dialog', {
    window: currentWindowLabel(),
    title: title ?? picker.title,
    directory: picker.directory,
    multiple: picker.multiple,
    filters: picker.filters.map((filter) => ({ name: filter.name, extensions: [...filter.extensions] })),
  });
}

export const SUPPORTED_DESIGN_EXTENSIONS = IMAGE_EXTENSIONS;

/** Whether a path names a design image we can place (png, jpg, jpeg, webp, svg; any case). */
export function isDesignImagePath(path: string): boolean {
  const match = /\.([^./\\]+)$/.exec(path.trim());
  return match !== null && IMAGE_EXTENSIONS.includes((match[1] ?? '').toLowerCase());
}
