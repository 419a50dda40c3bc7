import { memo, type CSSProperties } from 'react';
import { ITEM_STATUS_LABELS, type BatchItem } from '../../../stores/renderBatch';
import { RenderingPlaceholder } from './RenderingPlaceholder';
import { TrashIcon } from '../../shared/icons';

interface ResultTileProps {
  item: BatchItem;
  url: string | null;
  onInspect(itemId: string): void;
  onDelete(item: BatchItem): void;
}

// The frame keeps the image's proportions before it loads, so nothing moves.
function frameStyle(item: BatchItem): CSSProperties {
  return item.size ? { aspectRatio: `${item.size.width} / ${item.size.height}` } : {};
}


/** One grid entry: the waiting pattern until the image exists, then the image and its actions. */
export const ResultTile = memo(function ResultTile({ item, url, onInspect, onDelete }: ResultTileProps) {
  if (item.status === 'pending' || url === null) {
    return (
      <li className="result-tile">
        <div className="result-frame result-frame-pending" style={frameStyle(item)}>
          <RenderingPlaceholder />
          <span className="result-pending-text">{`Rendering ${item.name}`}</span>
        </div>
      </li>
    );
  }
  const label = ITEM_STATUS_LABELS[item.status];
  const failed = item.status === 'failed';
  // Items waiting for the write stage can be dropped and written files deleted; an item being written waits.
  const deletable = item.status === 'preview' || item.status === 'queued' || item.status === 'written';
  return (
    <li className={`result-tile${failed ? ' result-tile-failed' : ''}`} data-item-id={item.id}>
      <div className="result-frame checker" style={frameStyle(item)}>
        <img src={url} alt={item.name} loading="lazy" decoding="async" />
      </div>
      <div className="result-meta">
        <span className="result-name" title={item.error ? `${item.name}\n${item.error}` : item.name}>
          {item.name}
        </span>
        <span className={failed ? 'result-status' : 'visually-hidden'}>{label}</span>
      </div>
      <div className="result-actions">
        <button type="button" className="button quiet small result-inspect" onClick={() => onInspect(item.id)}>
          Inspect
        </button>
        {!failed && (
          <button
            type="button"
            className="button quiet small"
            aria-label="Delete"
            title="Delete"
            disabled={!deletable}
            onClick={() => onDelete(item)}
          >
            <TrashIcon />
          </button>
        )}
      </div>
    </li>
  );
});
