import { create } from 'zustand';
import { type GenerateState, initialGenerateState } from './generateState';

/** The Generate view's state; every change is one of the pure transitions in generateState. */
export const useGenerate = create<GenerateState>()(() => ({ ...initialGenerateState }));

export function applyGenerate(transition: (state: GenerateState) => GenerateState): void {
  useGenerate.setState((state) => transition(state), true);
}

export function setGenerateAlert(alert: string): void {
  useGenerate.setState({ alert });
}
