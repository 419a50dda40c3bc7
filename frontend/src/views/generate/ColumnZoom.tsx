import { clampColumnZoom } from '../../stores/generate/generateState';

/** A column's zoom control: 50 % to 250 % in steps of 10 %. */
export function ColumnZoom({ label, value, onChange }: { label: string; value: number; onChange(value: number): void }) {
  return (
    <label className="column-zoom">
      <span>{label}</span>
      <input
        type="range"
        min={50}
        max={250}
        step={10}
        value={Math.round(value * 100)}
        aria-label={`${label} zoom`}
        onChange={(event) => onChange(clampColumnZoom(Number(event.target.value) / 100))}
      />
      <span className="column-zoom-value">{Math.round(value * 100)} %</span>
    </label>
  );
}

/** Ctrl or Alt with the wheel over a column zooms it by 10 % a notch. */
export function wheelZoom(event: React.WheelEvent, value: number, onChange: (value: number) => void): void {
  if (!event.ctrlKey && !event.altKey) return;
  event.preventDefault();
  onChange(clampColumnZoom(value + (event.deltaY < 0 ? 0.1 : -0.1)));
}
