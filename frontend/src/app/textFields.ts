const NOT_TYPED_INTO = ['checkbox', 'radio', 'range', 'button'];

/**
 * Whether an element takes typed keys (so window-wide shortcuts leave them
 * alone): editable content, text areas, inputs other than switches, sliders
 * and buttons, and, where `withLists` is set, list boxes.
 */
export function isTextField(element: Element | null, { withLists = false } = {}): boolean {
  if (!(element instanceof HTMLElement)) return false;
  if (element.isContentEditable || element.tagName === 'TEXTAREA') return true;
  if (withLists && element.tagName === 'SELECT') return true;
  return element.tagName === 'INPUT' && !NOT_TYPED_INTO.includes((element as HTMLInputElement).type);
}
