/** File sizes as the lists show them: bytes below 1 KiB, else KB, MB or GB with one decimal (1024-based). */
export function fileSizeText(bytes: number): string {
  if (!Number.isFinite(bytes) || bytes < 0) return '';
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KB', 'MB', 'GB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return `${value.toFixed(1)} ${units[unit]}`;
}

const two = (value: number) => String(value).padStart(2, '0');

/** "Modified YYYY-MM-DD HH:MM" in local time. */
export function modifiedText(ms: number): string {
  if (!Number.isFinite(ms) || ms <= 0) return '';
  const date = new Date(ms);
  return `Modified ${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())} ${two(date.getHours())}:${two(date.getMinutes())}`;
}

/** The facts line of a list row: extension, pixel size, file size, date, folder, temporary note. */
export function factsLine(item: {
  name: string;
  width?: number;
  height?: number;
  sizeBytes?: number;
  modifiedMs?: number;
  folder?: string;
  temporary?: boolean;
}): string {
  const facts: string[] = [];
  const extension = /\.([^.]+)$/.exec(item.name)?.[1];
  if (extension) facts.push(extension.toUpperCase());
  if (item.width && item.height) facts.push(`${item.width} × ${item.height} px`);
  if (item.sizeBytes !== undefined) facts.push(fileSizeText(item.sizeBytes));
  if (item.modifiedMs !== undefined) facts.push(modifiedText(item.modifiedMs));
  if (item.folder) facts.push(`Folder ${item.folder}`);
  if (item.temporary) facts.push('Temporary, not in the library');
  return facts.filter((fact) => fact !== '').join(' · ');
}

/** "1 smart object", "3 smart objects", with the labels when there are any. */
export function placementsText(labels: readonly string[]): string {
  const count = `${labels.length} ${labels.length === 1 ? 'smart object' : 'smart objects'}`;
  const named = labels.filter((label) => label.trim() !== '');
  return named.length > 0 ? `${count}: ${named.join(', ')}` : count;
}
