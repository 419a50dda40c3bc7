import { memo, useState } from 'react';
import { previewUrlForPath } from '../../adapter/previewUrl';
import { ItemActionsMenu } from '../shared/ItemActionsMenu';
import type { ItemMutation, ItemRoots } from '../shared/itemActions';
import { itemTooltip } from '../shared/tooltipPlacement';
import { factsLine } from './itemFacts';

/** What a library design tile does; the column hands every tile the same functions, so a tile redraws only when its facts do. */
export interface DesignTileActions {
  click(path: string): void;
  pointerDown(path: string, event: React.PointerEvent): void;
  mutation(mutation: ItemMutation): void;
  error(message: string): void;
}

export interface PixelSize {
  width: number;
  height: number;
}

/** A design's preview; `onSize` hears the image's pixel size once it has loaded (list rows show it). */
export function DesignImage({ path, name, onSize }: { path: string; name: string; onSize?(size: PixelSize): void }) {
  return (
    <span className="thumb checker">
      <img
        src={previewUrlForPath(path)}
        alt=""
        loading="lazy"
        decoding="async"
        draggable={false}
        title={name}
        onLoad={(event) => onSize?.({ width: event.currentTarget.naturalWidth, height: event.currentTarget.naturalHeight })}
      />
    </span>
  );
}


interface DesignTileProps {
  path: string;
  name: string;
  setName: string;
  sizeBytes: number;
  modifiedMs: number;
  /** The design's id in the batch (the key the rubber band selects by). */
  id: string;
  selected: boolean;
  inBatch: boolean;
  busy: boolean;
  viewMode: 'grid' | 'list';
  roots: ItemRoots;
  actions: DesignTileActions;
}

/** One design of the library wall, with its actions menu. */
export const DesignTile = memo(function DesignTile(props: DesignTileProps) {
  const { path, name, setName, id, selected, inBatch, busy, viewMode, roots, actions } = props;
  const [size, setSize] = useState<PixelSize | null>(null);
  return (
    <div className="tile-wrap" data-wall-item>
      <button
        type="button"
        className="tile"
        data-band-key={id}
        data-drag-source
        onPointerDown={(event) => {
          if (!busy) actions.pointerDown(path, event);
        }}
        aria-pressed={selected}
        data-in-batch={inBatch}
        disabled={busy}
        title={itemTooltip(name, setName)}
        onClick={() => actions.click(path)}
      >
        <DesignImage path={path} name={name} onSize={setSize} />
        <span className="tile-text">
          <span className="tile-name">{name}</span>
          <span className="tile-sub">
            {viewMode === 'list'
              ? factsLine({
                  name,
                  width: size?.width,
                  height: size?.height,
                  sizeBytes: props.sizeBytes,
                  modifiedMs: props.modifiedMs,
                  folder: setName,
                })
              : setName}
          </span>
        </span>
      </button>
      <ItemActionsMenu
        item={{ kind: 'design', path, name }}
        roots={roots}
        onMutation={actions.mutation}
        onError={actions.error}
      />
    </div>
  );
});
