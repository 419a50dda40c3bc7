import type { FailureGroup } from './failureSummary';

/** The failed files under the grid, one block per distinct message. */
export function FailureSummary({ groups }: { groups: readonly FailureGroup[] }) {
  return (
    <section className="failure-summary" aria-label="Failures">
      {groups.map((group) => (
        <div className="failure-group" key={group.message}>
          <p className="failure-message">
            <span>{group.message}</span>
            {group.countText !== '' && <span className="failure-count">{group.countText}</span>}
          </p>
          <details className="failure-files">
            <summary>{group.heading}</summary>
            <ul>
              {group.files.map((file, index) => (
                <li key={index} title={file.full}>
                  {file.short}
                </li>
              ))}
            </ul>
          </details>
        </div>
      ))}
    </section>
  );
}
