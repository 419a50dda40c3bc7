import type { RenderJobResult } from '../../../adapter/records';
import { fileNameOf, jobNames, type DesignNames } from '../../../stores/batchJobNames';
import { NO_REPORTED_REASON } from '../../../stores/renderBatch';

/**
 * `text` cut to at most `max` characters by keeping its head and tail
 * around a "…"; the head gets the extra character when the kept count is
 * odd. Characters are code points, so no surrogate pair is split.
 */
export function middleTruncate(text: string, max: number): string {
  const characters = Array.from(text);
  if (characters.length <= max) return text;
  if (max <= 1) return '…'.slice(0, Math.max(0, max));
  const kept = max - 1;
  const head = Math.ceil(kept / 2);
  const tail = kept - head;
  return `${characters.slice(0, head).join('')}…${tail > 0 ? characters.slice(-tail).join('') : ''}`;
}

const PART_LIMIT = 40;

export interface AffectedFile {
  /** Design, set and PSD each cut to 40 characters. */
  short: string;
  /** The whole line, for the tooltip. */
  full: string;
}

export interface FailureGroup {
  message: string;
  /** "3 files" when more than one file failed this way, else empty. */
  countText: string;
  heading: 'Affected file' | 'Affected files';
  files: AffectedFile[];
}

function affectedFile(design: string, set: string, psd: string | null): AffectedFile {
  const cut = (part: string) => middleTruncate(part, PART_LIMIT);
  return {
    short: `${cut(design)} → ${cut(set)}${psd !== null ? ` · ${cut(psd)}` : ''}`,
    full: `${design} → ${set}${psd !== null ? ` · ${psd}` : ''}`,
  };
}

/**
 * The failed jobs' errors grouped by message, in order of first appearance:
 * each file error of a job, or without any, the job's own error.
 */
export function failureSummary(results: readonly RenderJobResult[], designNames: DesignNames): FailureGroup[] {
  const groups = new Map<string, AffectedFile[]>();
  const add = (message: string | undefined, file: AffectedFile) => {
    const key = (message ?? '').trim() || NO_REPORTED_REASON;
    const files = groups.get(key);
    if (files) files.push(file);
    else groups.set(key, [file]);
  };
  for (const result of results) {
    if (result.status !== 'failed') continue;
    const design = jobNames(result.job.designId, designNames, result.job.primaryDesignPath).design;
    const set = fileNameOf(result.job.selectedTemplateSetPath);
    const fileErrors = result.fileErrors ?? [];
    if (fileErrors.length === 0) add(result.error, affectedFile(design, set, null));
    for (const failure of fileErrors) add(failure.message, affectedFile(design, set, failure.file || null));
  }
  return Array.from(groups, ([message, files]) => ({
    message,
    countText: files.length > 1 ? `${files.length} files` : '',
    heading: files.length > 1 ? 'Affected files' : 'Affected file',
    files,
  }));
}
