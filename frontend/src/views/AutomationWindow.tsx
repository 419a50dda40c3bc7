import { useEffect } from 'react';

export const AUTOMATION_TITLE = 'Quillmere – Automation';

/** The small window that runs automation jobs. */
export function AutomationWindow() {
  useEffect(() => {
    document.title = AUTOMATION_TITLE;
  }, []);
  return (
    <main className="automation-window">
      <h1>{AUTOMATION_TITLE}</h1>
    </main>
  );
}
