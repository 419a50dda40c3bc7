/** The label of the window this page runs in ("main" or "automation"). */
export type WindowLabel = string;

/** The shell opens each window's page with `?window=<label>`; a page without one is the main window. */
export function windowLabelFrom(search: string): WindowLabel {
  const label = new URLSearchParams(search).get('window');
  return label && label.length > 0 ? label : 'main';
}

export function currentWindowLabel(): WindowLabel {
  return windowLabelFrom(window.location.search);
}

export function isAutomationWindow(label: WindowLabel): boolean {
  return label === 'automation';
}
