import { useEffect, useRef } from 'react';
import { fileSizeText } from '../generate/itemFacts';
import { closeImportDialog, importSummary, useLibraryImport } from '../../stores/libraryImport';

const FOLDER_NAMES = { mockups: 'Mockups', designs: 'Designs', 'mockup-images': 'Mockup images' } as const;

/** Progress and summary of an import into the library. */
export function AddToLibraryDialog() {
  const progress = useLibraryImport((store) => store.progress);
  const closeRef = useRef<HTMLButtonElement>(null);
  const finished = progress !== null && progress.phase !== 'importing';
  useEffect(() => {
    if (finished) closeRef.current?.focus();
  }, [finished]);
  if (!progress) return null;
  const item = progress.items[progress.current];
  const total = progress.items.length;
  return (
    <div className="dialog-backdrop">
      <div
        className="dialog import-dialog"
        role="dialog"
        aria-modal="true"
        aria-label="Add to library"
        onKeyDown={(event) => {
          if (event.key === 'Escape' && finished) closeImportDialog();
        }}
      >
        <div className="dialog-head">
          <h2>Add to library</h2>
        </div>
        {!finished ? (
          <>
            <p className="import-line">
              <span className="spinner" aria-hidden="true" /> Adding to library
            </p>
            <p className="note">
              {progress.processed} of {total} files copied.
            </p>
            <div className="progress-bar" role="progressbar" aria-valuenow={progress.processed} aria-valuemax={total}>
              <span style={{ width: `${(progress.processed / total) * 100}%` }} />
            </div>
            {item && (
              <p className="note">
                {item.name} · {fileSizeText(item.sizeBytes)} · Adding to {FOLDER_NAMES[item.library]}/{item.destinationSetName}
              </p>
            )}
          </>
        ) : (
          <>
            <h3>{progress.phase === 'complete' ? 'Added to library' : 'Finished with errors'}</h3>
            <p>{importSummary(progress)}</p>
            {progress.errors.length > 0 && (
              <ul className="import-lines danger">
                {progress.errors.map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
            )}
            {progress.skipped.length > 0 && (
              <ul className="import-lines">
                {progress.skipped.map((line) => (
                  <li key={line}>{line}</li>
                ))}
              </ul>
            )}
            <div className="dialog-foot">
              <button ref={closeRef} type="button" className="button primary" onClick={closeImportDialog}>
                Close
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
