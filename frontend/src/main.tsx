// The tokens and shared building blocks come first, so views' own styles can refine them.
import './theme/tokens.css';
import './theme/components.css';
import './styles.css';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { debugLog, installDebugLogHook } from './adapter/debugLog';
import { startAppearance } from './stores/appearance';
import { currentWindowLabel, isAutomationWindow } from './adapter/windowLabel';
import { AutomationWindow } from './views/automation/AutomationWindow';
import { MainWindow } from './views/MainWindow';

// Start-up of either window: the debug-log hook first, then the interface
// chosen by the window's label.
installDebugLogHook();
startAppearance();
const label = currentWindowLabel();
const automation = isAutomationWindow(label);
document.documentElement.dataset.window = automation ? 'automation' : 'main';
debugLog('app.start', { window: label });

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(<StrictMode>{automation ? <AutomationWindow /> : <MainWindow />}</StrictMode>);
}
