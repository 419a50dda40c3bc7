import { useEffect, useState } from 'react';
import { gridItems, useRenderBatch } from '../../../stores/renderBatch';
import './ResultsDialog.css';

export interface ResultsButtonProps {
  onClick(): void;
  /** Each time this turns true the button pulses for 2 s (set it when the dialog closes on a list worth a look). */
  attention: boolean;
}

const PULSE_MS = 2000;

/** The toolbar's way back to the results: a spinner while the batch runs, and the image count. */
export function ResultsButton({ onClick, attention }: ResultsButtonProps) {
  const running = useRenderBatch((state) => state.running);
  const count = useRenderBatch((state) => gridItems(state).length);
  const [pulsing, setPulsing] = useState(false);

  useEffect(() => {
    if (!attention) return;
    setPulsing(true);
    const timer = setTimeout(() => setPulsing(false), PULSE_MS);
    return () => clearTimeout(timer);
  }, [attention]);

  return (
    <button
      type="button"
      className={`button results-button${pulsing ? ' results-button-attention' : ''}`}
      onClick={onClick}
    >
      {running && <span className="spinner" aria-hidden="true" />}
      Results
      {count > 0 && <span className="badge">{count}</span>}
    </button>
  );
}
