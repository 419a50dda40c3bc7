import { baseName } from '../../adapter/libraryPaths';
import { addDesigns, setMockupsSelected } from '../../stores/generate/generateState';
import { applyGenerate } from '../../stores/generate/generateStore';
import { type DragLabel, usePointerDrag } from '../shared/usePointerDrag';
import { zoneOf } from './dropRouting';

interface TileDrag {
  kind: 'design' | 'mockup';
  path: string;
}

const KEY_SEPARATOR = '\n';

/**
 * Library tiles dragged with the pointer onto their selected list: a design
 * joins the batch, a mockup is selected. Keys are "design" or "mockup", a
 * line break, then the path.
 */
export function useTileDrag(slotCount: number, designFromPath: (path: string) => { id: string; path: string; name: string }) {
  const drag = usePointerDrag<TileDrag>({
    begin: (key) => {
      const [kind, path] = key.split(KEY_SEPARATOR);
      return (kind === 'design' || kind === 'mockup') && path ? { kind, path } : null;
    },
    targetAt: (x, y) => zoneOf(document.elementFromPoint(x, y)),
    label: (payload, zone) => {
      const wanted = payload.kind === 'design' ? 'selected-designs' : 'selected-mockups';
      return zone === wanted ? `Add ${baseName(payload.path)}` : baseName(payload.path);
    },
    drop: (payload, zone) => {
      if (payload.kind === 'design' && zone === 'selected-designs') {
        applyGenerate((state) => addDesigns(state, [designFromPath(payload.path)], slotCount));
      } else if (payload.kind === 'mockup' && zone === 'selected-mockups') {
        applyGenerate((state) => setMockupsSelected(state, [payload.path], true));
      }
    },
  });
  return {
    label: drag.label as DragLabel | null,
    onDesignPointerDown: (path: string, event: React.PointerEvent) =>
      drag.onPointerDown(`design${KEY_SEPARATOR}${path}`, event),
    onMockupPointerDown: (path: string, event: React.PointerEvent) =>
      drag.onPointerDown(`mockup${KEY_SEPARATOR}${path}`, event),
  };
}
