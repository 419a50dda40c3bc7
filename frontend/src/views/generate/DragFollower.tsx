import { toLayoutPoint } from '../shared/layoutSpace';
import type { DragLabel } from '../shared/usePointerDrag';

/** The label that follows the pointer while something is dragged. */
export function DragFollower({ label }: { label: DragLabel | null }) {
  if (!label) return null;
  const at = toLayoutPoint(label.x, label.y);
  return (
    <div className="drag-follower" style={{ left: at.x + 14, top: at.y + 10 }} role="status">
      {label.text}
    </div>
  );
}
