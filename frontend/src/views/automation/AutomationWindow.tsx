import { useEffect, useRef } from 'react';
import { errorText, invoke } from '../../adapter/commands';
import { debugLog } from '../../adapter/debugLog';
import { onShellEvent } from '../../adapter/events';
import type { AutomationJobList } from '../../adapter/records';
import {
  AUTO_CLOSE_DELAY_MS,
  autoCloseChanged,
  autoCloseFromSettingsText,
  jobsReceived,
  shouldAutoClose,
  useAutomationJobs,
} from '../../stores/automationJobs';
import { AutomationFooter } from './AutomationFooter';
import { JobCard } from './JobCard';
import { useWindowHeight } from './useWindowHeight';
import './automation.css';

export const AUTOMATION_TITLE = 'Quillmere – Automation';

// Follows the runner's job list and reads the auto-close switch once.
function useAutomationFeed(): void {
  useEffect(() => {
    document.title = AUTOMATION_TITLE;
    const receive = (received: AutomationJobList) =>
      useAutomationJobs.setState((state) => jobsReceived(state, received));
    const unsubscribe = onShellEvent('automation-jobs-changed', (payload) =>
      receive(payload as unknown as AutomationJobList),
    );
    invoke('get_automation_jobs', {}).then(receive, (error: unknown) =>
      debugLog('automation.jobs.read-failed', { error: errorText(error) }),
    );
    invoke('read_automation_settings', {}).then(
      (text) => useAutomationJobs.setState((state) => autoCloseChanged(state, autoCloseFromSettingsText(text))),
      (error: unknown) => debugLog('automation.settings.read-failed', { error: errorText(error) }),
    );
    return unsubscribe;
  }, []);
}

// Closes the window a moment after a clean finish; new jobs in between call it off.
function useAutoClose(): void {
  const due = useAutomationJobs(shouldAutoClose);
  useEffect(() => {
    if (!due) return;
    const timer = window.setTimeout(() => {
      debugLog('automation.auto-close', null);
      invoke('close_automation_window', {}).catch((error: unknown) =>
        debugLog('automation.close.failed', { error: errorText(error) }),
      );
    }, AUTO_CLOSE_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [due]);
}

/**
 * The small window that shows the automation runner's jobs: the runner runs
 * them in the application; this window follows its job list, offers Cancel,
 * and closes itself after a clean finish.
 */
export function AutomationWindow() {
  const list = useAutomationJobs((state) => state.list);
  const frame = useRef<HTMLElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  useAutomationFeed();
  useAutoClose();
  useWindowHeight(frame, body, content);

  const jobs = list?.jobs ?? [];
  return (
    <main className="automation" ref={frame}>
      <header className="automation-head">
        <h1>{AUTOMATION_TITLE}</h1>
      </header>
      <div className="automation-body" ref={body}>
        <div className="automation-content" ref={content}>
          {jobs.length === 0 ? (
            <p className="automation-waiting">
              <span className="spinner" aria-hidden="true" />
              Collecting the selected files…
            </p>
          ) : (
            <ul className="automation-jobs">
              {jobs.map((job) => (
                <JobCard key={job.id} job={job} />
              ))}
            </ul>
          )}
        </div>
      </div>
      <AutomationFooter />
    </main>
  );
}
