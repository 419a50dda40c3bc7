import { useEffect, useRef, useState } from 'react';
import { errorText, invoke } from '../../adapter/commands';
import type { GeneratedFile } from '../../adapter/records';
import { showInLabel } from '../shared/itemActions';
import { ConfirmCardDelete } from './ConfirmCardDelete';
import '../shared/itemActions.css';

/**
 * The "⋯" menu of a saved result: Open, Show in the file manager, Delete.
 * Deleting names the output root the file was listed under, which may lie
 * several folders above it.
 */
export function ResultActionsMenu({ file, onDeleted, onError }: { file: GeneratedFile; onDeleted(): void; onError(message: string): void }) {
  const [open, setOpen] = useState<{ x: number; y: number } | null>(null);
  const [confirming, setConfirming] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    menu.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const onPointer = (event: PointerEvent) => {
      if (!menu.current?.contains(event.target as Node)) setOpen(null);
    };
    window.addEventListener('pointerdown', onPointer);
    return () => window.removeEventListener('pointerdown', onPointer);
  }, [open]);

  const run = (command: 'open_path' | 'reveal_path', failure: string) => {
    setOpen(null);
    invoke(command, { path: file.path }).catch((error: unknown) => onError(`${failure}${errorText(error)}`));
  };
  return (
    <>
      <button
        type="button"
        className="item-actions-button"
        aria-label={`Actions for ${file.name}`}
        aria-haspopup="menu"
        aria-expanded={open !== null}
        onClick={(event) => {
          event.stopPropagation();
          const rect = event.currentTarget.getBoundingClientRect();
          setOpen({ x: Math.min(rect.left, window.innerWidth - 220), y: Math.min(rect.bottom + 4, window.innerHeight - 120) });
        }}
      >
        ⋯
      </button>
      {open && (
        <div
          ref={menu}
          className="popover item-menu"
          role="menu"
          aria-label={`Actions for ${file.name}`}
          style={{ left: open.x, top: open.y }}
          onClick={(event) => event.stopPropagation()}
          onKeyDown={(event) => {
            event.stopPropagation();
            if (event.key === 'Escape') setOpen(null);
          }}
        >
          <button type="button" role="menuitem" onClick={() => run('open_path', 'Could not open the image: ')}>
            Open
          </button>
          <button type="button" role="menuitem" onClick={() => run('reveal_path', 'Could not show the image in its folder: ')}>
            {showInLabel()}
          </button>
          <button
            type="button"
            role="menuitem"
            className="danger"
            onClick={() => {
              setOpen(null);
              setConfirming(true);
            }}
          >
            Delete
          </button>
        </div>
      )}
      {confirming && (
        <ConfirmCardDelete
          noun="result"
          targets={[file]}
          remove={async () => {
            try {
              await invoke('delete_generated_file', { root: file.root, path: file.path });
            } catch (error) {
              throw new Error(`Could not delete ${file.name}: ${errorText(error)}`);
            }
          }}
          onClose={(failure) => {
            setConfirming(false);
            if (failure !== '') onError(failure);
            else onDeleted();
          }}
        />
      )}
    </>
  );
}
