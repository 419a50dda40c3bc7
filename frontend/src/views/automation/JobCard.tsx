import { invoke, errorText } from '../../adapter/commands';
import { debugLog } from '../../adapter/debugLog';
import type { AutomationJobRecord } from '../../adapter/records';
import {
  countText,
  currentFileText,
  inputsText,
  jobDetails,
  jobLists,
  jobTitle,
  outputFolder,
  pillTone,
  progressPercent,
  statusPill,
} from '../../stores/automationJobs';
import { JobList } from './JobList';
import { useNow } from './useNow';

function showFolder(folder: string): void {
  invoke('open_path', { path: folder }).catch((error: unknown) =>
    debugLog('automation.output-folder.failed', { path: folder, error: errorText(error) }),
  );
}

/** One job: title and status, its facts, the progress, what went wrong and where the output went. */
export function JobCard({ job }: { job: AutomationJobRecord }) {
  const now = useNow(job.status === 'running');
  const pill = statusPill(job);
  const percent = progressPercent(job);
  const current = currentFileText(job);
  const count = countText(job);
  const folder = outputFolder(job);
  const title = jobTitle(job);
  return (
    <li className="automation-job" data-status={job.status} aria-label={title}>
      <div className="automation-job-head">
        <div className="automation-job-heading">
          <h2>{title}</h2>
          <div className="automation-job-inputs">{inputsText(job)}</div>
        </div>
        <span className="automation-pill" data-tone={pillTone(pill)}>
          {pill}
        </span>
      </div>
      <dl className="automation-details">
        {jobDetails(job, now).map((detail) => (
          <div key={detail.label}>
            <dt>{detail.label}</dt>
            <dd title={detail.value}>{detail.value}</dd>
          </div>
        ))}
      </dl>
      <div
        className="progress-bar automation-bar"
        data-tone={pillTone(pill)}
        role="progressbar"
        aria-label={`${title}: progress`}
        aria-valuenow={percent}
        aria-valuemin={0}
        aria-valuemax={100}
      >
        <span style={{ width: `${percent}%` }} />
      </div>
      {(current !== null || count !== '') && (
        <div className="automation-job-progress">
          {current !== null && <span className="automation-current">{current}</span>}
          <span className="automation-count">{count}</span>
        </div>
      )}
      {jobLists(job).map((list) => (
        <JobList key={list.kind} list={list} />
      ))}
      {job.errorMessage !== null && (
        <div className="automation-job-error" data-tone={pillTone(pill)} role="alert">
          {job.errorMessage}
        </div>
      )}
      {folder !== null && (
        <div className="automation-job-actions">
          <button type="button" className="button small" onClick={() => showFolder(folder)}>
            Show output folder
          </button>
        </div>
      )}
    </li>
  );
}
