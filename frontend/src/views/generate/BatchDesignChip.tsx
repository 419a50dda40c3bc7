import { memo, useState } from 'react';
import type { BatchDesign, PsdFileDto } from '../../adapter/records';
import { ItemActionsMenu } from '../shared/ItemActionsMenu';
import type { ItemMutation, ItemRoots } from '../shared/itemActions';
import { DesignImage, type PixelSize } from './DesignTile';
import { factsLine } from './itemFacts';

interface BatchDesignChipProps {
  design: BatchDesign;
  /** The design's library file and set, or null for a temporary design. */
  library: { file: PsdFileDto; setName: string } | null;
  busy: boolean;
  viewMode: 'grid' | 'list';
  roots: ItemRoots;
  click(id: string): void;
  mutation(mutation: ItemMutation): void;
  error(message: string): void;
}

/** One design of the batch strip: a chip in grid view, a row with the file's details in list view. */
export const BatchDesignChip = memo(function BatchDesignChip(props: BatchDesignChipProps) {
  const { design, library, busy, viewMode, roots } = props;
  const [size, setSize] = useState<PixelSize | null>(null);
  return (
    <span className="chip-wrap">
      <button
        type="button"
        className="chip"
        data-band-key={design.id}
        disabled={busy}
        title={design.path}
        onClick={() => props.click(design.id)}
      >
        <span className="chip-check" aria-hidden="true">
          ✓
        </span>
        <DesignImage path={design.path} name={design.name} onSize={setSize} />
        <span className="tile-text">
          <span className="chip-title">
            <span className="chip-name">{design.name}</span>
            {design.temporary && <span className="badge">Temporary</span>}
          </span>
          {viewMode === 'list' && (
            <span className="tile-sub">
              {factsLine({
                name: design.name,
                width: size?.width,
                height: size?.height,
                sizeBytes: library?.file.sizeBytes,
                modifiedMs: library?.file.modifiedMs,
                folder: library?.setName,
                temporary: design.temporary,
              })}
            </span>
          )}
          {viewMode === 'list' && <span className="tile-sub">{design.path}</span>}
        </span>
      </button>
      {library !== null && !busy && (
        <ItemActionsMenu
          item={{ kind: 'design', path: design.path, name: design.name }}
          roots={roots}
          onMutation={props.mutation}
          onError={props.error}
        />
      )}
    </span>
  );
});
