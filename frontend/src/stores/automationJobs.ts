import { create } from 'zustand';
import type { AutomationJobList, AutomationJobRecord } from '../adapter/records';
import {
  type AutomationSettings,
  automationSettingsFromText,
  automationSettingsText,
  DEFAULT_AUTOMATION_SETTINGS,
} from './automationSettings';

/** The automation runner's job list as this window last received it, and the window's own choices. */
export interface AutomationJobsState {
  list: AutomationJobList | null;
  /** Cancel was pressed here and the runner has not yet reported that it is cancelling. */
  cancelRequested: boolean;
  /** The stored "Auto-close on finish" switch. */
  autoClose: boolean;
}

export const initialAutomationJobsState: AutomationJobsState = {
  list: null,
  cancelRequested: false,
  autoClose: DEFAULT_AUTOMATION_SETTINGS.explorer.autoClose,
};

export const useAutomationJobs = create<AutomationJobsState>(() => initialAutomationJobsState);

/** A new job list: once the runner reports its own cancelling flag, that flag decides. */
export function jobsReceived(state: AutomationJobsState, list: AutomationJobList): AutomationJobsState {
  return { ...state, list, cancelRequested: state.cancelRequested && !list.cancelling };
}

export function cancelPressed(state: AutomationJobsState): AutomationJobsState {
  return { ...state, cancelRequested: true };
}

export function autoCloseChanged(state: AutomationJobsState, autoClose: boolean): AutomationJobsState {
  return { ...state, autoClose };
}

/** The switch as stored in the automation settings text (nothing or bad text gives the default). */
export function autoCloseFromSettingsText(text: string | null): boolean {
  return automationSettingsFromText(text).explorer.autoClose;
}

/** The settings text to write for a new switch value: the stored settings with only `autoClose` changed. */
export function settingsTextWithAutoClose(text: string | null, autoClose: boolean, now: Date): string {
  const stored: AutomationSettings = automationSettingsFromText(text);
  return automationSettingsText({ ...stored, explorer: { ...stored.explorer, autoClose } }, now);
}

/** True when the user pressed Cancel, here or as the runner reports it. */
export function userCancelled(state: AutomationJobsState): boolean {
  return state.cancelRequested || state.list?.cancelling === true;
}

const SECTION_LABELS: Record<string, string> = {
  'mockup-images': 'Mockup images',
  'mockup-psds': 'Mockup PSDs',
  'design-images': 'Design images',
};

function pathParts(path: string): string[] {
  return path.split(/[\\/]/).filter((part) => part !== '');
}

function fileName(path: string): string {
  const parts = pathParts(path);
  return parts[parts.length - 1] ?? path;
}

function counted(count: number, one: string, many: string): string {
  return `${count} ${count === 1 ? one : many}`;
}

function jobEnded(job: AutomationJobRecord): boolean {
  return job.status === 'done' || job.status === 'cancelled';
}

/** The card's title. */
export function jobTitle(job: AutomationJobRecord): string {
  if (job.kind === 'import') {
    const section = job.libraryTarget ? SECTION_LABELS[job.libraryTarget] : undefined;
    return section ? `Add to library › ${section}` : 'Import into library';
  }
  const target = job.target;
  if (!target) return 'Render';
  if (target.collectionName !== null) return `Render with ${target.collectionName} · ${target.formatName}`;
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
  const made = job.kind === 'import' ? counted(job.total, 'file', 'files') : counted(job.total, 'image', 'images');
  return `${given} · ${made}`;
}

export type StatusPill = 'Waiting' | 'Rendering' | 'Cancelled' | 'Finished with errors' | 'Finished';

/** A job-level error, a failed count or a listed failure. */
export function jobHasProblems(job: AutomationJobRecord): boolean {
  return job.errorMessage !== null || job.failures.length > 0 || job.failedCount > 0;
}

export function statusPill(job: AutomationJobRecord): StatusPill {
  if (job.status === 'pending') return 'Waiting';
  if (job.status === 'running') return 'Rendering';
  if (job.status === 'cancelled') return 'Cancelled';
  return jobHasProblems(job) ? 'Finished with errors' : 'Finished';
}

/** How the pill is coloured. */
export type PillTone = 'neutral' | 'active' | 'warning' | 'danger' | 'success';

export function pillTone(pill: StatusPill): PillTone {
  switch (pill) {
    case 'Waiting':
      return 'neutral';
    case 'Rendering':
      return 'active';
    case 'Cancelled':
      return 'warning';
    case 'Finished with errors':
      return 'danger';
    case 'Finished':
      return 'success';
  }
}

/** Whole seconds: "45s" under a minute, else "2m 05s". */
export function elapsedText(milliseconds: number): string {
  const seconds = Math.max(0, Math.floor(milliseconds / 1000));
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}m ${String(seconds % 60).padStart(2, '0')}s`;
}

/** The running time of a started job: up to `now` while it runs, else up to its end. */
export function jobElapsed(job: AutomationJobRecord, now: number): number | null {
  if (job.startedAt <= 0) return null;
  if (job.status === 'running') return now - job.startedAt;
  if (jobEnded(job) && job.finishedAt >= job.startedAt) return job.finishedAt - job.startedAt;
  return null;
}

export interface JobDetail {
  label: 'Collection' | 'Set' | 'Format' | 'Output' | 'Elapsed';
  value: string;
}

/** The card's labelled facts, in order; a fact not known yet is left out. */
export function jobDetails(job: AutomationJobRecord, now: number): JobDetail[] {
  const details: JobDetail[] = [];
  const target = job.target;
  if (target?.collectionName != null) details.push({ label: 'Collection', value: target.collectionName });
  else if (target && target.sets.length > 0)
    details.push({ label: 'Set', value: target.sets.map((set) => set.name).join(', ') });
  else if (job.kind === 'render' && job.collection !== null)
    details.push({ label: 'Collection', value: job.collection });
  if (target) {
    details.push({ label: 'Format', value: target.formatName });
    details.push({ label: 'Output', value: target.outputRoot });
  }
  const elapsed = jobElapsed(job, now);
  if (elapsed !== null) details.push({ label: 'Elapsed', value: elapsedText(elapsed) });
  return details;
}

/** The file being worked on, with its percent once above 0; nothing when no file is under way. */
export function currentFileText(job: AutomationJobRecord): string | null {
  if (job.status !== 'running' || job.currentFile === '') return null;
  return job.currentFilePercent > 0 ? `${job.currentFile} — ${job.currentFilePercent}%` : job.currentFile;
}

/** The count line under the progress bar. */
export function countText(job: AutomationJobRecord): string {
  const preparing = job.status === 'running' ? 'Preparing…' : '';
  let text = job.total === null ? preparing : `${job.finishedCount} of ${job.total}`;
  if (job.failedCount > 0) text += ` · ${job.failedCount} failed`;
  if (job.presentCount > 0) text += ` · ${job.presentCount} already in library`;
  if (job.ignored.length > 0) text += ` · ${job.ignored.length} ignored`;
  return text.startsWith(' · ') ? text.slice(3) : text;
}

/** The progress bar's fill, 0 to 100. */
export function progressPercent(job: AutomationJobRecord): number {
  if (job.status === 'done' && !jobHasProblems(job)) return 100;
  const total = job.total ?? 0;
  if (total === 0) return 0;
  const current = job.status === 'running' ? job.currentFilePercent / 100 : 0;
  return Math.round((Math.min(job.finishedCount + current, total) / total) * 100);
}

export interface JobList {
  kind: 'missing' | 'ignored' | 'failures';
  heading: string;
  entries: string[];
}

/** One listed problem: input, the template when known, then the message. */
export function entryText(inputPath: string, templatePath: string | null, message: string): string {
  return templatePath ? `${inputPath} → ${templatePath} — ${message}` : `${inputPath} — ${message}`;
}

/** The card's expandable lists that have entries: missing PSDs, ignored files, failures. */
export function jobLists(job: AutomationJobRecord): JobList[] {
  const lists: JobList[] = [];
  const missing = job.target?.missing ?? [];
  if (missing.length > 0) {
    const n = missing.length;
    lists.push({
      kind: 'missing',
      heading:
        `${counted(n, 'PSD', 'PSDs')} of this collection ${n === 1 ? 'is' : 'are'} ` +
        'no longer in the library (skipped)',
      entries: [...missing],
    });
  }
  if (job.ignored.length > 0) {
    const n = job.ignored.length;
    lists.push({
      kind: 'ignored',
      heading:
        `${counted(n, 'file', 'files')} in the selected folders ${n === 1 ? 'does' : 'do'} ` +
        'not belong in this section (ignored)',
      entries: job.ignored.map((file) => entryText(file.path, null, file.message)),
    });
  }
  if (job.failures.length > 0) {
    lists.push({
      kind: 'failures',
      heading: `${counted(job.failures.length, 'file', 'files')} failed`,
      entries: job.failures.map((failure) => entryText(failure.inputPath, failure.templatePath, failure.message)),
    });
  }
  return lists;
}

/** The folder "Show output folder" opens: the one holding the first output, once the job is done. */
export function outputFolder(job: AutomationJobRecord): string | null {
  if (job.status !== 'done') return null;
  const first = job.outputPaths[0];
  if (!first) return null;
  const cut = Math.max(first.lastIndexOf('/'), first.lastIndexOf('\\'));
  if (cut < 0) return null;
  return cut === 0 ? first.slice(0, 1) : first.slice(0, cut);
}

/** True while some job has not ended. */
export function jobsRemain(list: AutomationJobList | null): boolean {
  return list !== null && list.jobs.some((job) => !jobEnded(job));
}

/** The footer's one action: "Close" when nothing is left to run, else "Cancel". */
export function footerAction(list: AutomationJobList | null): 'Close' | 'Cancel' {
  return jobsRemain(list) ? 'Cancel' : 'Close';
}

/** How long the window waits after the last job before it closes itself. */
export const AUTO_CLOSE_DELAY_MS = 1400;

/**
 * The window closes itself when every job has ended without a failed count,
 * failure or error, the user did not cancel, and either every job came from
 * the command line or the switch is on.
 */
export function shouldAutoClose(state: AutomationJobsState): boolean {
  const jobs = state.list?.jobs ?? [];
  if (jobs.length === 0 || userCancelled(state)) return false;
  if (!jobs.every(jobEnded) || jobs.some(jobHasProblems)) return false;
  return state.autoClose || jobs.every((job) => job.source === 'cli');
}

/** The window's height for its content: at least 360, at most 2000 and the monitor's height less 96. */
export function windowHeightFor(contentHeight: number, monitorHeight: number): number {
  const highest = Math.max(360, Math.min(2000, monitorHeight - 96));
  return Math.min(highest, Math.max(360, Math.ceil(contentHeight)));
}
