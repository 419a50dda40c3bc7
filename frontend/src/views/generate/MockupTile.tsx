import { memo, useEffect } from 'react';
import type { TemplateScanRecord } from '../../adapter/records';
import { requestThumbnail, useThumbnails } from '../../stores/library/thumbnails';
import type { MockupRow } from '../../stores/generate/mockupRows';
import { ItemActionsMenu } from '../shared/ItemActionsMenu';
import type { ItemMutation, ItemRoots } from '../shared/itemActions';
import { itemTooltip } from '../shared/tooltipPlacement';
import { factsLine, placementsText } from './itemFacts';

/** What a mockup tile does; the column hands every tile the same functions, so a tile redraws only when its row does. */
export interface MockupTileActions {
  toggle(path: string): void;
  pointerDown(path: string, event: React.PointerEvent): void;
  mutation(mutation: ItemMutation): void;
  error(message: string): void;
}

export function Thumbnail({ path, usable }: { path: string; usable: boolean }) {
  const thumbnail = useThumbnails((store) => store.thumbnails[path]);
  useEffect(() => {
    if (usable) requestThumbnail(path);
  }, [path, usable]);
  return (
    <span className="thumb checker">
      {thumbnail?.state === 'ready' ? (
        <img src={thumbnail.url} alt="" decoding="async" draggable={false} />
      ) : thumbnail?.state === 'error' ? (
        <span className="thumb-failed" title={thumbnail.message} aria-label="Thumbnail failed">
          !
        </span>
      ) : usable ? (
        <span className="spinner" aria-hidden="true" />
      ) : null}
    </span>
  );
}

export function statusLine(scan: TemplateScanRecord | undefined): { text: string; tone: 'muted' | 'danger' } {
  if (!scan) return { text: 'Scanning…', tone: 'muted' };
  if (scan.status !== 'usable') return { text: `Cannot render: ${scan.unsupportedReason ?? ''}`, tone: 'danger' };
  return { text: placementsText(scan.placements.map((placement) => placement.label)), tone: 'muted' };
}

interface MockupTileProps extends MockupRow {
  selected: boolean;
  busy: boolean;
  viewMode: 'grid' | 'list';
  roots: ItemRoots;
  actions: MockupTileActions;
}

/** One mockup of the library wall, with its actions menu. */
export const MockupTile = memo(function MockupTile(props: MockupTileProps) {
  const { path, name, setName, scan, temporary, selected, busy, viewMode, roots, actions } = props;
  const usable = scan?.status === 'usable';
  const status = statusLine(scan);
  return (
    <div className="tile-wrap" data-wall-item>
      <button
        type="button"
        className="tile mockup-tile"
        data-band-key={usable && !temporary ? path : undefined}
        data-drag-source
        onPointerDown={(event) => {
          if (!busy && usable && !temporary) actions.pointerDown(path, event);
        }}
        aria-pressed={selected}
        data-status={scan?.status ?? 'scanning'}
        disabled={busy || !usable}
        title={itemTooltip(name, setName)}
        onClick={() => actions.toggle(path)}
      >
        <Thumbnail path={path} usable={usable} />
        <span className="tile-text">
          <span className="tile-name">{name}</span>
          {viewMode === 'list' && (
            <span className="tile-sub">
              {factsLine({
                name,
                width: scan?.width,
                height: scan?.height,
                sizeBytes: props.sizeBytes,
                modifiedMs: props.modifiedMs,
                folder: setName,
                temporary,
              })}
            </span>
          )}
          <span className={`tile-sub ${status.tone === 'danger' ? 'danger' : ''}`}>
            {usable && viewMode === 'grid'
              ? `${setName} · ${placementsText(scan?.placements.map(() => '') ?? [])}`
              : status.text}
          </span>
        </span>
      </button>
      {!temporary && (
        <ItemActionsMenu
          item={{ kind: 'mockup', path, name }}
          roots={roots}
          onMutation={actions.mutation}
          onError={actions.error}
        />
      )}
    </div>
  );
});

/** One row of the selected mockups strip. */
export const SelectedMockupRow = memo(function SelectedMockupRow(props: MockupRow & { busy: boolean; actions: MockupTileActions }) {
  const { path, name, scan, temporary, busy, actions } = props;
  return (
    <button
      type="button"
      className="selected-row"
      data-wall-item
      data-band-key={path}
      disabled={busy}
      title={path}
      onClick={() => actions.toggle(path)}
    >
      <Thumbnail path={path} usable />
      <span className="tile-text">
        <span className="tile-name">
          {name} {temporary && <span className="badge">Temporary</span>}
        </span>
        <span className="tile-sub">{statusLine(scan).text}</span>
      </span>
    </button>
  );
});
