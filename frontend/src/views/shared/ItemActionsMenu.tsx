import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../adapter/commands';
import {
  deleteItem,
  duplicateItem,
  type ItemMutation,
  type ItemRoots,
  type LibraryItem,
  openInWebEditor,
  openItem,
  renameItem,
  revealItem,
  showInLabel,
} from './itemActions';
import { checkRename, splitName } from './itemRules';
import { MoreIcon } from './icons';
import { layoutViewport, toLayoutPoint } from './layoutSpace';
import './itemActions.css';

interface MenuProps {
  item: LibraryItem;
  roots: ItemRoots;
  onMutation(mutation: ItemMutation): void;
  onError(message: string): void;
}

type Mode = 'menu' | 'rename' | 'confirm-delete';

/** The "⋯" button of a library item and its actions menu (also opened by right-click through `openAt`). */
export function ItemActionsMenu({ item, roots, onMutation, onError }: MenuProps) {
  const [open, setOpen] = useState<{ x: number; y: number } | null>(null);
  const button = useRef<HTMLButtonElement>(null);
  // A right-click anywhere on the item (the button's parent) opens the menu at the pointer.
  useEffect(() => {
    const host = button.current?.parentElement;
    if (!host) return;
    const onContextMenu = (event: MouseEvent) => {
      event.preventDefault();
      setOpen(toLayoutPoint(event.clientX, event.clientY));
    };
    host.addEventListener('contextmenu', onContextMenu);
    return () => host.removeEventListener('contextmenu', onContextMenu);
  }, []);
  return (
    <>
      <button
        type="button"
        ref={button}
        className="item-actions-button"
        aria-label={`Actions for ${item.name}`}
        aria-haspopup="menu"
        aria-expanded={open !== null}
        onClick={(event) => {
          event.stopPropagation();
          const rect = event.currentTarget.getBoundingClientRect();
          const corner = toLayoutPoint(rect.left, rect.bottom);
          setOpen({ x: corner.x, y: corner.y + 4 });
        }}
      >
        <MoreIcon />
      </button>
      {open && (
        <ItemMenu
          item={item}
          roots={roots}
          at={open}
          onClose={() => {
            setOpen(null);
            button.current?.focus();
          }}
          onMutation={onMutation}
          onError={onError}
        />
      )}
    </>
  );
}

function ItemMenu({ item, roots, at, onClose, onMutation, onError }: MenuProps & { at: { x: number; y: number }; onClose(): void }) {
  const [mode, setMode] = useState<Mode>('menu');
  const [name, setName] = useState(splitName(item.name).stem);
  const [fieldError, setFieldError] = useState('');
  const [working, setWorking] = useState(false);
  const menu = useRef<HTMLDivElement>(null);

  useEffect(() => {
    menu.current?.querySelector<HTMLElement>('[role="menuitem"], input, button')?.focus();
  }, [mode]);

  useEffect(() => {
    const onPointer = (event: PointerEvent) => {
      if (!menu.current?.contains(event.target as Node)) onClose();
    };
    window.addEventListener('pointerdown', onPointer);
    return () => window.removeEventListener('pointerdown', onPointer);
  }, [onClose]);

  const run = async (action: () => Promise<ItemMutation | void>) => {
    setWorking(true);
    try {
      const mutation = await action();
      if (mutation) onMutation(mutation);
      onClose();
    } catch (error) {
      onError(errorText(error));
      onClose();
    } finally {
      setWorking(false);
    }
  };

  const submitRename = () => {
    const checked = checkRename(item.kind, item.name, name);
    if ('error' in checked) {
      setFieldError(checked.error);
      return;
    }
    void run(() => renameItem(item, checked.name, roots));
  };

  const onKeyDown = (event: React.KeyboardEvent<HTMLDivElement>) => {
    event.stopPropagation();
    if (event.key === 'Escape') {
      onClose();
      return;
    }
    if (mode !== 'menu') return;
    const entries = Array.from(menu.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? []);
    const index = entries.indexOf(document.activeElement as HTMLElement);
    const target =
      event.key === 'ArrowDown'
        ? entries[(index + 1) % entries.length]
        : event.key === 'ArrowUp'
          ? entries[(index - 1 + entries.length) % entries.length]
          : event.key === 'Home'
            ? entries[0]
            : event.key === 'End'
              ? entries[entries.length - 1]
              : undefined;
    if (target) {
      event.preventDefault();
      target.focus();
    }
  };

  const limited = item.kind === 'generated' || item.kind === 'mockup-image';
  const viewport = layoutViewport();
  const left = Math.min(at.x, viewport.width - 240);
  const top = Math.min(at.y, viewport.height - 240);
  return (
    <div
      ref={menu}
      className="popover item-menu"
      role={mode === 'menu' ? 'menu' : 'dialog'}
      aria-label={`Actions for ${item.name}`}
      style={{ left, top }}
      onKeyDown={onKeyDown}
      onClick={(event) => event.stopPropagation()}
    >
      {mode === 'menu' && (
        <>
          <button type="button" role="menuitem" onClick={() => void run(() => openItem(item))}>
            Open
          </button>
          <button type="button" role="menuitem" onClick={() => void run(() => revealItem(item))}>
            {showInLabel()}
          </button>
          {item.kind === 'mockup' && (
            <button type="button" role="menuitem" onClick={() => void run(() => openInWebEditor(item))}>
              Open in Photopea
            </button>
          )}
          {!limited && (
            <button type="button" role="menuitem" onClick={() => setMode('rename')}>
              Rename
            </button>
          )}
          {!limited && (
            <button type="button" role="menuitem" onClick={() => void run(() => duplicateItem(item, roots))}>
              Duplicate
            </button>
          )}
          <button type="button" role="menuitem" className="danger" onClick={() => setMode('confirm-delete')}>
            Delete
          </button>
        </>
      )}
      {mode === 'rename' && (
        <form
          className="rename-form"
          onSubmit={(event) => {
            event.preventDefault();
            submitRename();
          }}
        >
          <label className="field-label">
            New name
            <span className="rename-field">
              <input
                className="field"
                value={name}
                onChange={(event) => {
                  setName(event.target.value);
                  setFieldError('');
                }}
              />
              <span className="note">{splitName(item.name).extension}</span>
            </span>
          </label>
          {fieldError !== '' && <p className="field-error">{fieldError}</p>}
          <div className="dialog-foot">
            <button type="button" className="button small" onClick={onClose}>
              Cancel
            </button>
            <button type="submit" className="button small primary" disabled={working}>
              Rename
            </button>
          </div>
        </form>
      )}
      {mode === 'confirm-delete' && (
        <div className="confirm-delete">
          <p>This deletes the file from your computer. It cannot be undone.</p>
          <div className="dialog-foot">
            <button type="button" className="button small" onClick={onClose}>
              Cancel
            </button>
            <button
              type="button"
              className="button small danger"
              disabled={working}
              onClick={() => void run(() => deleteItem(item, roots))}
            >
              {working ? 'Deleting…' : 'Delete'}
            </button>
          </div>
        </div>
      )}
    </div>
  );
}
