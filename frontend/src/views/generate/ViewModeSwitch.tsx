import type { ViewMode } from '../../stores/generate/generateState';

export function ViewModeSwitch({ value, onChange }: { value: ViewMode; onChange(mode: ViewMode): void }) {
  return (
    <div className="segmented" role="group" aria-label="View">
      <button type="button" className="button small" aria-pressed={value === 'grid'} onClick={() => onChange('grid')}>
        Grid
      </button>
      <button type="button" className="button small" aria-pressed={value === 'list'} onClick={() => onChange('list')}>
        List
      </button>
    </div>
  );
}
