import { useEffect, useRef } from 'react';
import { isTextField } from '../../app/textFields';

/** Whether a key event is the select-all key: Cmd+A on a Mac, Ctrl+A elsewhere, without Alt or Shift. */
export function isSelectAllKey(event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>, mac: boolean): boolean {
  if (event.key.toLowerCase() !== 'a' || event.altKey || event.shiftKey) return false;
  return mac ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
}

const onMac = () => /Mac/i.test(navigator.platform);

/** Runs `selectAll` on the select-all key while `active`, outside text fields, dialogs and menus. */
export function useSelectAllKey(active: boolean, selectAll: () => void): void {
  const latest = useRef(selectAll);
  latest.current = selectAll;
  useEffect(() => {
    if (!active) return;
    const onKey = (event: KeyboardEvent) => {
      if (!isSelectAllKey(event, onMac()) || isTextField(document.activeElement, { withLists: true })) return;
      if (document.querySelector('[role="dialog"], [role="menu"]')) return;
      event.preventDefault();
      latest.current();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [active]);
}
