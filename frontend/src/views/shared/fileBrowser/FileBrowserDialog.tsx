import { useEffect, useRef, type FormEvent, type KeyboardEvent } from 'react';
import {
  applyToBrowser,
  backTarget,
  browseTo,
  cancelReplace,
  carryOut,
  choose,
  chooseFilter,
  editFileName,
  editPath,
  finishFileBrowser,
  forwardTarget,
  replaceQuestion,
  useFileBrowser,
  type BrowserMode,
  type BrowserState,
} from '../../../stores/fileBrowser';
import { FileBrowserList } from './FileBrowserList';
import { BackIcon, ForwardIcon, HomeIcon, UpIcon } from '../icons';
import './fileBrowser.css';

const CHOOSE_LABELS: Record<BrowserMode, string> = { open: 'Open', folder: 'Choose folder', save: 'Save' };

const FOCUSABLE = 'button:not(:disabled), input:not(:disabled), select:not(:disabled), [tabindex="0"]';

/** Keeps Tab and Shift+Tab on the dialog's own controls. */
function keepTabInside(dialog: HTMLElement, event: KeyboardEvent): void {
  const focusable = Array.from(dialog.querySelectorAll<HTMLElement>(FOCUSABLE));
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  if (!first || !last) return;
  const active = document.activeElement;
  if (event.shiftKey && (active === first || !dialog.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !dialog.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

/**
 * The file dialog drawn in the page, for windows the shell cannot show native
 * dialogs in. Mounted once by the main window; shown while a picker waits.
 */
export function FileBrowserDialog() {
  const browser = useFileBrowser((store) => store.browser);
  return browser ? <FileBrowserPanel browser={browser} /> : null;
}

function FileBrowserPanel({ browser }: { browser: BrowserState }) {
  const dialogRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const nameRef = useRef<HTMLInputElement>(null);
  const replaceRef = useRef<HTMLButtonElement>(null);
  const { request, listing } = browser;
  const saving = request.mode === 'save';

  useEffect(() => {
    if (saving) {
      nameRef.current?.focus();
      nameRef.current?.select();
    } else {
      listRef.current?.focus();
    }
  }, [saving]);

  useEffect(() => {
    if (browser.confirmReplace) replaceRef.current?.focus();
  }, [browser.confirmReplace]);

  const back = backTarget(browser);
  const forward = forwardTarget(browser);
  const choice = choose(browser);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Tab' && dialogRef.current) keepTabInside(dialogRef.current, event);
    else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      if (browser.confirmReplace) applyToBrowser(cancelReplace);
      else finishFileBrowser(null);
    } else if (event.altKey && event.key === 'ArrowLeft' && back !== null) {
      event.preventDefault();
      void browseTo(back, 'back');
    } else if (event.altKey && event.key === 'ArrowRight' && forward !== null) {
      event.preventDefault();
      void browseTo(forward, 'forward');
    } else if (event.altKey && event.key === 'ArrowUp' && listing?.parent) {
      event.preventDefault();
      void browseTo(listing.parent);
    }
  };

  const onPathSubmit = (event: FormEvent) => {
    event.preventDefault();
    void browseTo(browser.pathText.trim());
  };

  const onChoose = (event: FormEvent) => {
    event.preventDefault();
    carryOut(choose(browser));
  };

  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) event.preventDefault(); // focus stays in the dialog
      }}
    >
      <div
        ref={dialogRef}
        className="dialog file-browser"
        role="dialog"
        aria-modal="true"
        aria-labelledby="file-browser-title"
        data-mode={request.mode}
        onKeyDown={onKeyDown}
      >
        <div className="dialog-head">
          <h2 id="file-browser-title">{request.title}</h2>
        </div>
        <div className="file-browser-bar">
          <button
            type="button"
            className="button quiet small"
            aria-label="Back"
            data-tooltip="Back"
            disabled={back === null}
            onClick={() => back !== null && void browseTo(back, 'back')}
          >
            <BackIcon />
          </button>
          <button
            type="button"
            className="button quiet small"
            aria-label="Forward"
            data-tooltip="Forward"
            disabled={forward === null}
            onClick={() => forward !== null && void browseTo(forward, 'forward')}
          >
            <ForwardIcon />
          </button>
          <button
            type="button"
            className="button small"
            disabled={!listing?.parent}
            onClick={() => listing?.parent && void browseTo(listing.parent)}
          >
            <UpIcon /> Up
          </button>
          <button type="button" className="button small" onClick={() => void browseTo('')}>
            <HomeIcon /> Home
          </button>
          <form className="file-browser-path" onSubmit={onPathSubmit}>
            <input
              className="field"
              aria-label="Folder path"
              spellCheck={false}
              value={browser.pathText}
              onChange={(event) => applyToBrowser((state) => editPath(state, event.target.value))}
            />
            {browser.loading && <span className="spinner" aria-label="Loading" />}
          </form>
        </div>
        {browser.error && (
          <p className="alert file-browser-alert" role="alert">
            {browser.error}
          </p>
        )}
        <FileBrowserList browser={browser} listRef={listRef} />
        {listing?.truncated && <p className="note">Showing the first 5000 entries of this folder.</p>}
        {browser.confirmReplace && (
          <div className="file-browser-confirm" role="alert">
            <span>{replaceQuestion(browser.confirmReplace)}</span>
            <button type="button" className="button small" onClick={() => applyToBrowser(cancelReplace)}>
              Cancel
            </button>
            <button ref={replaceRef} type="button" className="button small primary" onClick={() => carryOut(choose(browser))}>
              Replace
            </button>
          </div>
        )}
        <form className="file-browser-foot" onSubmit={onChoose}>
          {saving && (
            <label className="field-label file-browser-name-field">
              Name
              <input
                ref={nameRef}
                className="field"
                spellCheck={false}
                value={browser.fileName}
                onChange={(event) => applyToBrowser((state) => editFileName(state, event.target.value))}
              />
            </label>
          )}
          {request.mode !== 'folder' && request.filters.length > 0 && (
            <label className="field-label file-browser-filter">
              Show
              <select
                className="field"
                value={browser.filterIndex}
                onChange={(event) => applyToBrowser((state) => chooseFilter(state, Number(event.target.value)))}
              >
                {request.filters.map((filter, index) => (
                  <option key={filter.name} value={index}>
                    {filter.name}
                  </option>
                ))}
              </select>
            </label>
          )}
          <div className="file-browser-actions">
            <button type="button" className="button" onClick={() => finishFileBrowser(null)}>
              Cancel
            </button>
            <button type="submit" className="button primary" disabled={!saving && choice.kind === 'nothing'}>
              {CHOOSE_LABELS[request.mode]}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
