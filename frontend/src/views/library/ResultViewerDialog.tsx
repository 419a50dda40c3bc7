import { useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../../adapter/commands';
import { previewUrlForPath } from '../../adapter/previewUrl';
import type { GeneratedFile } from '../../adapter/records';
import { setLibraryAlert } from '../../stores/libraryView';

/** One saved result at full size; the arrow keys and buttons step through the files as shown. */
export function ResultViewerDialog({
  files,
  index,
  onIndex,
  onClose,
}: {
  files: readonly GeneratedFile[];
  index: number;
  onIndex(index: number): void;
  onClose(): void;
}) {
  const close = useRef<HTMLButtonElement>(null);
  const [failed, setFailed] = useState('');
  useEffect(() => close.current?.focus(), []);
  const file = files[index];
  if (!file) return null;
  const step = (delta: number) => onIndex((index + delta + files.length) % files.length);
  const title = `Preview ${file.name}`;
  return (
    <div className="dialog-backdrop" onClick={onClose}>
      <div
        className="dialog library-viewer"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        onClick={(event) => event.stopPropagation()}
        onKeyDown={(event) => {
          if (event.key === 'Escape') onClose();
          else if (event.key === 'ArrowLeft') step(-1);
          else if (event.key === 'ArrowRight') step(1);
          else return;
          event.preventDefault();
          event.stopPropagation();
        }}
      >
        <div className="dialog-head">
          <h2>{title}</h2>
          <span className="note">
            {index + 1} of {files.length}
          </span>
        </div>
        <div className="library-viewer-image checker">
          {failed === file.path ? (
            <p className="field-error">File unavailable. Refresh to check its folder.</p>
          ) : (
            <img src={previewUrlForPath(file.path)} alt={file.name} onError={() => setFailed(file.path)} />
          )}
        </div>
        <div className="dialog-foot">
          <button type="button" className="button" aria-label="Previous" disabled={files.length < 2} onClick={() => step(-1)}>
            ←
          </button>
          <button type="button" className="button" aria-label="Next" disabled={files.length < 2} onClick={() => step(1)}>
            →
          </button>
          <span className="library-spacer" />
          <button
            type="button"
            className="button"
            onClick={() =>
              invoke('reveal_path', { path: file.path }).catch((error: unknown) =>
                setLibraryAlert(`Could not show the image in its folder: ${errorText(error)}`),
              )
            }
          >
            Reveal in folder
          </button>
          <button ref={close} type="button" className="button primary" onClick={onClose}>
            Close
          </button>
        </div>
      </div>
    </div>
  );
}
