export type ItemKind = 'mockup' | 'design' | 'mockup-image' | 'generated';

export const ITEM_NOUNS: Record<ItemKind, string> = {
  mockup: 'mockup',
  design: 'design',
  'mockup-image': 'mockup image',
  generated: 'image',
};

export const ITEM_EXTENSIONS: Record<ItemKind, readonly string[]> = {
  mockup: ['.psd'],
  design: ['.png', '.jpg', '.jpeg', '.webp', '.svg'],
  'mockup-image': ['.png', '.jpg', '.jpeg', '.webp', '.svg'],
  generated: ['.png', '.jpg', '.jpeg', '.webp'],
};

const FORBIDDEN = ['\\', '/', ':', '*', '?', '"', '<', '>', '|'];

/** A file name split into the part a user edits and its extension. */
export function splitName(name: string): { stem: string; extension: string } {
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? { stem: name, extension: '' } : { stem: name.slice(0, dot), extension: name.slice(dot) };
}

/**
 * Checks a new name typed for an item; returns the file name to give it, or
 * the message that refuses it. Rules in order: empty, forbidden characters,
 * "." or "..", the item's own ending removed, another allowed ending refused,
 * nothing left, unchanged.
 */
export function checkRename(kind: ItemKind, currentName: string, typed: string): { name: string } | { error: string } {
  let text = typed.trim();
  if (text === '') return { error: 'Enter a name.' };
  if (FORBIDDEN.some((character) => text.includes(character))) {
    return { error: `A name cannot contain ${FORBIDDEN.join(' ')}` };
  }
  if (text === '.' || text === '..') return { error: 'Enter a real name.' };
  const own = splitName(currentName).extension;
  const ownLower = own.toLowerCase();
  if (ownLower !== '' && text.toLowerCase().endsWith(ownLower)) text = text.slice(0, text.length - own.length);
  else {
    const other = ITEM_EXTENSIONS[kind].find((extension) => extension !== ownLower && text.toLowerCase().endsWith(extension));
    if (other && kind !== 'mockup') return { error: `Keep the ${own} ending.` };
  }
  text = text.trim();
  if (text === '') return { error: 'Enter a name.' };
  const name = `${text}${own}`;
  if (name === currentName) return { error: 'That is already the name.' };
  return { name };
}

const plural = (count: number, noun: string) => `${noun}${count === 1 ? '' : 's'}`;

/** The texts of a section-wide delete confirmation. */
export function sectionDeleteTexts(
  noun: string,
  names: readonly string[],
  options: { selection: boolean; hidden: number },
): { title: string; scope: string; listed: string[]; more: string | null; warning: string } {
  const count = names.length;
  const title = options.selection
    ? `Delete ${count} ${plural(count, noun)}?`
    : count === 1
      ? `Delete the only ${noun}?`
      : `Delete all ${count} ${plural(count, noun)}?`;
  const scope = options.selection
    ? `The ${plural(count, noun)} you selected.`
    : options.hidden > 0
      ? `Every ${noun} in this section, including the ${options.hidden} hidden by your search or filters.`
      : `Every ${noun} in this section.`;
  const listed = names.slice(0, 8);
  const more = count > 8 ? `…and ${count - 8} more` : null;
  const warning = `${count} ${count === 1 ? 'file' : 'files'} will be deleted from your computer. It cannot be undone.`;
  return { title, scope, listed, more, warning };
}

/** The alert after a section delete: the first failure, and how many more there were. */
export function deleteFailureText(failures: readonly string[]): string {
  if (failures.length === 0) return '';
  return failures.length > 1 ? `${failures[0]} (and ${failures.length - 1} more)` : (failures[0] ?? '');
}
