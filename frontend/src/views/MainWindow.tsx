import { useEffect } from 'react';
import { PRODUCT_NAME } from '../app/appInfo';
import { listenForZoomGestures } from '../stores/appearance';
import { startUpdateChecks } from '../stores/update';
import { useWindowStore } from '../stores/windowStore';
import { connectAutomationBridge } from '../app/automationBridge';
import { connectIntegrationUpkeep } from '../app/integrationUpkeep';
import { loadWorkspace } from '../app/loadWorkspace';
import { Rail } from './Rail';
import { AddToLibraryDialog } from './shared/AddToLibraryDialog';
import { FileBrowserDialog } from './shared/fileBrowser/FileBrowserDialog';
import { TooltipLayer } from './shared/TooltipLayer';
import { StatusBar } from './StatusBar';
import { TopBar } from './TopBar';
import { ViewHost } from './ViewHost';

export function MainWindow() {
  useEffect(() => {
    document.title = PRODUCT_NAME;
    void loadWorkspace();
    const stopAutomation = connectAutomationBridge();
    const stopIntegration = connectIntegrationUpkeep();
    const stopUpdates = startUpdateChecks();
    const stopZoom = listenForZoomGestures(() => useWindowStore.getState().view === 'creator');
    return () => {
      stopAutomation();
      stopIntegration();
      stopUpdates();
      stopZoom();
    };
  }, []);
  return (
    <>
      <div className="main-window">
        <TopBar />
        <Rail />
        <ViewHost />
        <StatusBar />
      </div>
      <AddToLibraryDialog />
      <FileBrowserDialog />
      <TooltipLayer />
    </>
  );
}
