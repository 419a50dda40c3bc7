import { useEffect } from 'react';
import { invoke } from '../adapter/commands';
import { onShellEvent } from '../adapter/events';
import type { AutomationJobList, AutomationJobRecord } from '../adapter/records';
import {
  countText,
  inputsText,
  jobsReceived,
  jobsRemain,
  jobTitle,
  progressPercent,
  statusPill,
  useAutomationJobs,
} from '../stores/automationJobs';

export const AUTOMATION_TITLE = 'Quillmere – Automation';

function JobCard({ job }: { job: AutomationJobRecord }) {
  const percent = progressPercent(job);
  const current = job.status === 'running' && job.currentFile !== '' ? job.currentFile : null;
  return (
    <li className="automation-job" data-status={job.status}>
      <div className="automation-job-head">
        <strong>{jobTitle(job)}</strong>
        <span className="automation-pill">{statusPill(job)}</span>
      </div>
      <div className="automation-job-inputs">{inputsText(job)}</div>
      <div className="automation-bar" role="progressbar" aria-valuenow={percent} aria-valuemin={0} aria-valuemax={100}>
        <div style={{ width: `${percent}%` }} />
      </div>
      <div className="automation-job-count">
        {current && (
          <span>
            {current}
            {job.currentFilePercent > 0 ? ` — ${job.currentFilePercent}%` : ''}{' '}
          </span>
        )}
        {countText(job)}
      </div>
      {job.errorMessage && <div className="automation-job-error">{job.errorMessage}</div>}
    </li>
  );
}

/**
 * The small window that shows the automation runner's jobs: the runner runs
 * them in the application; this window follows its job list.
 */
export function AutomationWindow() {
  const list = useAutomationJobs((state) => state.list);
  useEffect(() => {
    document.title = AUTOMATION_TITLE;
    const receive = (received: AutomationJobList) =>
      useAutomationJobs.setState((state) => jobsReceived(state, received));
    const unsubscribe = onShellEvent('automation-jobs-changed', (payload) =>
      receive(payload as unknown as AutomationJobList),
    );
    invoke('get_automation_jobs', {}).then(receive, () => {});
    return unsubscribe;
  }, []);

  const running = jobsRemain(list);
  return (
    <main className="automation-window">
      <h1>{AUTOMATION_TITLE}</h1>
      {list === null || list.jobs.length === 0 ? (
        <p className="automation-waiting">Collecting the selected files…</p>
      ) : (
        <ul className="automation-jobs">
          {list.jobs.map((job) => (
            <JobCard key={job.id} job={job} />
          ))}
        </ul>
      )}
      <footer className="automation-footer">
        {running ? (
          <button type="button" disabled={list?.cancelling} onClick={() => invoke('cancel_automation_jobs', {})}>
            Cancel
          </button>
        ) : (
          <button type="button" onClick={() => invoke('close_automation_window', {})}>
            Close
          </button>
        )}
      </footer>
    </main>
  );
}
