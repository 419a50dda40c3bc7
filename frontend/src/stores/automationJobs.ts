import { create } from 'zustand';
import type { AutomationJobList, AutomationJobRecord } from '../adapter/records';

/** The automation runner's job list as this window last received it. */
export interface AutomationJobsState {
  list: AutomationJobList | null;
}

export const initialAutomationJobsState: AutomationJobsState = { list: null };

export const useAutomationJobs = create<AutomationJobsState>(() => initialAutomationJobsState);

export function jobsReceived(_state: AutomationJobsState, list: AutomationJobList): AutomationJobsState {
  return { list };
}

const SECTION_LABELS: Record<string, string> = {
  'mockup-images': 'Mockup images',
  'mockup-psds': 'Mockup PSDs',
  'design-images': 'Design images',
};

function fileName(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== '');
  return parts[parts.length - 1] ?? path;
}

function plural(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

/** The card's title. */
export function jobTitle(job: AutomationJobRecord): string {
  if (job.kind === 'import') {
    return job.libraryTarget ? `Add to library › ${SECTION_LABELS[job.libraryTarget]}` : 'Import into library';
  }
  const target = job.target;
  if (!target) return 'Render';
  if (target.collectionName) return `Render with ${target.collectionName} · ${target.formatName}`;
  return `Render · ${target.sets.map((set) => set.name).join(', ')} · ${target.formatName}`;
}

/** What the job was given, and how many files it makes once that is known. */
export function inputsText(job: AutomationJobRecord): string {
  const given =
    job.paths.length === 0
      ? 'No files'
      : job.paths.length === 1
        ? fileName(job.paths[0] ?? '')
        : `${job.paths.length} selected items`;
  if (job.total === null) return given;
  return `${given} · ${job.kind === 'import' ? plural(job.total, 'file', 'files') : plural(job.total, 'image', 'images')}`;
}

export type StatusPill = 'Waiting' | 'Rendering' | 'Cancelled' | 'Finished with errors' | 'Finished';

function hasProblems(job: AutomationJobRecord): boolean {
  return job.errorMessage !== null || job.failures.length > 0 || job.failedCount > 0;
}

export function statusPill(job: AutomationJobRecord): StatusPill {
  if (job.status === 'pending') return 'Waiting';
  if (job.status === 'running') return 'Rendering';
  if (job.status === 'cancelled') return 'Cancelled';
  return hasProblems(job) ? 'Finished with errors' : 'Finished';
}

/** The count line under the progress bar. */
export function countText(job: AutomationJobRecord): string {
  let text =
    job.total === null
      ? job.status === 'running'
        ? 'Preparing…'
        : ''
      : `${job.finishedCount} of ${job.total}`;
  if (job.failedCount > 0) text += ` · ${job.failedCount} failed`;
  if (job.presentCount > 0) text += ` · ${job.presentCount} already in library`;
  if (job.ignored.length > 0) text += ` · ${job.ignored.length} ignored`;
  return text;
}

/** The progress bar's fill, 0 to 100. */
export function progressPercent(job: AutomationJobRecord): number {
  if (job.status === 'done' && !hasProblems(job)) return 100;
  const total = job.total ?? 0;
  if (total === 0) return 0;
  const current = job.status === 'running' ? job.currentFilePercent / 100 : 0;
  return Math.round((Math.min(job.finishedCount + current, total) / total) * 100);
}

/** True while some job has not ended. */
export function jobsRemain(list: AutomationJobList | null): boolean {
  return list !== null && list.jobs.some((job) => job.status === 'pending' || job.status === 'running');
}
