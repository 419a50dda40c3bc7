import type { BatchSelection } from '../adapter/records';

/** The last part of a path, either separator; the path itself when it has no parts. */
export function fileNameOf(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  return parts[parts.length - 1] ?? path;
}

/** What a batch's names are looked up in: design id → name, from the selection that started it. */
export type DesignNames = Readonly<Record<string, string>>;

export function designNamesOf(selection: BatchSelection): DesignNames {
  const names: Record<string, string> = {};
  for (const slot of selection.slots) for (const design of slot) names[design.id] = design.name;
  return names;
}

/**
 * A job key's parts. Keys are "design id::set path", or that with "::" and
 * the JSON text of [PSD path, design ids…] after it.
 */
export function jobKeyParts(designId: string): { designId: string; setPath: string } {
  const first = designId.indexOf('::');
  if (first < 0) return { designId, setPath: '' };
  const rest = designId.slice(first + 2);
  const long = rest.indexOf('::[');
  return { designId: designId.slice(0, first), setPath: long < 0 ? rest : rest.slice(0, long) };
}

export interface JobNames {
  design: string;
  set: string;
}

/**
 * The names a job is shown by: its first design as the selection named it
 * (else the file name of `fallbackDesignPath`, else the id) and its set
 * folder's name.
 */
export function jobNames(jobKey: string, names: DesignNames, fallbackDesignPath = ''): JobNames {
  const parts = jobKeyParts(jobKey);
  const design = names[parts.designId] ?? (fallbackDesignPath !== '' ? fileNameOf(fallbackDesignPath) : parts.designId);
  return { design, set: fileNameOf(parts.setPath) };
}
