import type { JobList as JobListValue } from '../../stores/automationJobs';

/** One expandable list of a card: missing PSDs, ignored files or failures. */
export function JobList({ list }: { list: JobListValue }) {
  return (
    <details className="automation-list" data-list={list.kind}>
      <summary>{list.heading}</summary>
      <ul>
        {list.entries.map((entry, index) => (
          <li key={index}>{entry}</li>
        ))}
      </ul>
    </details>
  );
}
