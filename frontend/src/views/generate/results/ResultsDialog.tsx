import {
  useCallback,
  useEffect,
  useId,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
} from 'react';
import { errorText, invoke } from '../../../adapter/commands';
import {
  gridItems,
  itemImageUrl,
  PAUSED_LINE,
  progressRows,
  resultsCountText,
  stageLine,
  useRenderBatch,
  type BatchItem,
} from '../../../stores/renderBatch';
import { failureSummary } from './failureSummary';
import { FailureSummary } from './FailureSummary';
import { tileWidth, wrapIndex, ZOOM_DEFAULT, zoomForKey } from './gridZoom';
import { ResultTile } from './ResultTile';
import { useProgressiveCount } from '../../shared/useProgressiveCount';
import { ResultViewer, type ViewedImage } from './ResultViewer';
import './ResultsDialog.css';

export { ResultsButton } from './ResultsButton';

export interface ResultsDialogProps {
  open: boolean;
  onClose(): void;
  outputRoot: string;
}

export const CLEAR_ALL_HINT = 'Clears this list only. Your rendered files are not deleted.';

const FOCUSABLE =
  'button:not(:disabled), [href], input:not(:disabled), select, textarea, summary, [tabindex]:not([tabindex="-1"])';

function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
}

/** The staged batch's results: progress while it runs, the images, their failures. */
export function ResultsDialog({ open, onClose, outputRoot }: ResultsDialogProps) {
  return open ? <ResultsDialogContent onClose={onClose} outputRoot={outputRoot} /> : null;
}

function ResultsDialogContent({ onClose, outputRoot }: Omit<ResultsDialogProps, 'open'>) {
  const batch = useRenderBatch();
  const titleId = useId();
  const dialogRef = useRef<HTMLDivElement>(null);
  const [zoom, setZoom] = useState(ZOOM_DEFAULT);
  const [inspectedId, setInspectedId] = useState<string | null>(null);

  // Progress reports arrive many times a second; the grid only follows the items and their images.
  const { items, previews } = batch;
  const tiles = useMemo(() => gridItems({ items, previews }), [items, previews]);
  const drawnTiles = useProgressiveCount(tiles.length);
  const viewed = useMemo<ViewedImage[]>(
    () =>
      tiles.flatMap((item) => {
        const url = item.status === 'pending' ? null : itemImageUrl({ items, previews }, item);
        return url === null ? [] : [{ item, url }];
      }),
    [items, previews, tiles],
  );
  const viewedIndex = inspectedId === null ? -1 : viewed.findIndex((image) => image.item.id === inspectedId);
  const { results, designNames } = batch;
  const failures = useMemo(() => failureSummary(results ?? [], designNames), [results, designNames]);
  const stage = stageLine(batch);
  const rows = progressRows(batch);

  // Focus moves in on open and goes back where it was on close.
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    dialogRef.current?.focus();
    return () => before?.focus();
  }, []);

  // Closing the viewer puts focus back on the Inspect button of the image last shown.
  const lastInspected = useRef<string | null>(null);
  useEffect(() => {
    if (inspectedId !== null) {
      lastInspected.current = inspectedId;
      return;
    }
    const id = lastInspected.current;
    lastInspected.current = null;
    if (id === null) return;
    const tile = Array.from(dialogRef.current?.querySelectorAll<HTMLElement>('[data-item-id]') ?? []).find(
      (element) => element.dataset.itemId === id,
    );
    tile?.querySelector<HTMLElement>('.result-inspect')?.focus();
  }, [inspectedId]);

  const step = (delta: number) => {
    if (viewed.length === 0) return;
    const next = viewed[wrapIndex(Math.max(viewedIndex, 0), delta, viewed.length)];
    if (next) setInspectedId(next.item.id);
  };

  // The dialog's keys work wherever focus is while it is open; zoom and
  // viewer steps leave fields alone.
  const onDocumentKey = (event: globalThis.KeyboardEvent) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      if (viewedIndex >= 0) setInspectedId(null);
      else onClose();
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey || isTypingTarget(event.target)) return;
    if (viewedIndex >= 0 && (event.key === 'ArrowLeft' || event.key === 'ArrowRight')) {
      event.preventDefault();
      step(event.key === 'ArrowLeft' ? -1 : 1);
      return;
    }
    const next = zoomForKey(zoom, event.key);
    if (next === null) return;
    event.preventDefault();
    setZoom(next);
  };
  const documentKeyRef = useRef(onDocumentKey);
  useLayoutEffect(() => {
    documentKeyRef.current = onDocumentKey;
  });
  useEffect(() => {
    const listener = (event: globalThis.KeyboardEvent) => documentKeyRef.current(event);
    document.addEventListener('keydown', listener);
    return () => document.removeEventListener('keydown', listener);
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Tab') keepTabInside(event);
  };

  const keepTabInside = (event: KeyboardEvent<HTMLDivElement>) => {
    const dialog = dialogRef.current;
    if (!dialog) return;
    const focusable = Array.from(dialog.querySelectorAll<HTMLElement>(FOCUSABLE));
    const first = focusable[0];
    const last = focusable[focusable.length - 1];
    if (!first || !last) return;
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === dialog)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    }
  };

  const runShell = (action: Promise<unknown>) => {
    action.catch((error: unknown) => batch.showAlert(errorText(error)));
  };
  const onDelete = useCallback(
    (item: BatchItem) => {
      const { deleteItem, dropItem } = useRenderBatch.getState();
      if (item.status === 'written') void deleteItem(item.id, outputRoot);
      else void dropItem(item.id);
    },
    [outputRoot],
  );

  const gridStyle = { '--results-tile-size': `${tileWidth(zoom)}px` } as CSSProperties;
  return (
    <div
      className="dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={dialogRef}
        className="dialog results-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        tabIndex={-1}
        onKeyDown={onKeyDown}
      >
        <div className="dialog-head">
          <h2 id={titleId}>
            Results <span className="results-count">{resultsCountText(batch)}</span>
          </h2>
          <button
            type="button"
            className="button"
            disabled={outputRoot.trim() === ''}
            onClick={() => runShell(invoke('open_path', { path: outputRoot }))}
          >
            Open output folder
          </button>
          <button
            type="button"
            className="button"
            title={CLEAR_ALL_HINT}
            disabled={batch.running || batch.items.length === 0}
            onClick={() => {
              setInspectedId(null);
              void batch.clear();
            }}
          >
            Clear all
          </button>
        </div>

        {stage !== null && (
          <div className="results-run">
            <div className="results-run-head">
              <p className="results-stage">{stage}</p>
              <button
                type="button"
                className="button small"
                disabled={batch.cancelling}
                onClick={() => void (batch.paused ? batch.resume() : batch.pause())}
              >
                {batch.paused ? 'Resume' : 'Pause'}
              </button>
              <button
                type="button"
                className="button small"
                disabled={batch.cancelling}
                onClick={() => void batch.cancel()}
              >
                {batch.cancelling ? 'Cancelling…' : 'Cancel'}
              </button>
            </div>
            {batch.paused && <p className="note">{PAUSED_LINE}</p>}
            <ul className="results-progress">
              {rows.map((row) => (
                <li key={row.key}>
                  <span className="results-progress-text" title={row.text}>
                    {row.text}
                  </span>
                  <div
                    className="progress-bar"
                    role="progressbar"
                    aria-valuemin={0}
                    aria-valuemax={100}
                    aria-valuenow={row.percent}
                    aria-label={row.text}
                  >
                    <span style={{ width: `${row.percent}%` }} />
                  </div>
                </li>
              ))}
            </ul>
          </div>
        )}

        {batch.alert !== null && (
          <p className="alert" role="alert">
            {batch.alert}
          </p>
        )}
        {batch.error !== null && <p className="alert">{batch.error}</p>}

        <div className="results-body">
          {/* Under the viewer the grid is out of reach, so Tab stays in the viewer. */}
          <div className="results-scroll" inert={viewedIndex >= 0}>
            <ul className="results-grid" style={gridStyle}>
              {tiles.slice(0, drawnTiles).map((item) => (
                <ResultTile
                  key={item.id}
                  item={item}
                  url={itemImageUrl(batch, item)}
                  onInspect={setInspectedId}
                  onDelete={onDelete}
                />
              ))}
            </ul>
            {failures.length > 0 && <FailureSummary groups={failures} />}
          </div>
          {viewedIndex >= 0 && (
            <ResultViewer
              images={viewed}
              index={viewedIndex}
              onStep={step}
              onClose={() => setInspectedId(null)}
              onReveal={(path) => runShell(invoke('reveal_path', { path }))}
            />
          )}
        </div>

        <div className="dialog-foot">
          <p className="note results-hint">Press + or − to zoom, 0 to reset</p>
          <button type="button" className="button primary" onClick={onClose}>
            Done
          </button>
        </div>
      </div>
    </div>
  );
}
