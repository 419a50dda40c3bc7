import { useEffect, useRef } from 'react';
import type { BatchItem } from '../../../stores/renderBatch';

export interface ViewedImage {
  item: BatchItem;
  url: string;
}

interface ResultViewerProps {
  images: readonly ViewedImage[];
  index: number;
  onStep(delta: number): void;
  onClose(): void;
  onReveal(path: string): void;
}

/**
 * One result at full size over the grid. Left and Right step through the
 * list and focus goes back to the tile on close: the dialog handles both.
 */
export function ResultViewer({ images, index, onStep, onClose, onReveal }: ResultViewerProps) {
  const closeRef = useRef<HTMLButtonElement>(null);
  useEffect(() => closeRef.current?.focus(), []);

  const image = images[index];
  if (!image) return null;
  const { item, url } = image;
  const written = item.status === 'written' && item.outputPath !== null;
  return (
    <div className="result-viewer" role="group" aria-label={item.name}>
      <div className="result-viewer-bar">
        <span className="result-viewer-name" title={item.name}>
          {item.name}
        </span>
        <span className="result-viewer-position" aria-live="polite">{`${index + 1} of ${images.length}`}</span>
        <button type="button" className="button small" onClick={() => onStep(-1)}>
          Previous
        </button>
        <button type="button" className="button small" onClick={() => onStep(1)}>
          Next
        </button>
        <button type="button" className="button small" ref={closeRef} onClick={onClose}>
          Close
        </button>
      </div>
      <div className="result-viewer-image checker">
        <img src={url} alt={item.name} />
      </div>
      <div className="result-viewer-foot">
        {written ? (
          <button type="button" className="button small" onClick={() => onReveal(item.outputPath ?? '')}>
            Reveal in folder
          </button>
        ) : (
          <p className="note">Full-size render — not saved to your output folder yet.</p>
        )}
      </div>
    </div>
  );
}
