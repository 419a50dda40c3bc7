import { describe, expect, it } from 'vitest';
import { checkEnded, checkStarted, INITIAL_UPDATE_STATE, type UpdateState, updateLabel } from './update';

const found = { version: '1.4.0', date: '2026-12-01', notes: '' };

describe('the update button', () => {
  it.each<[string, UpdateState, string]>([
    ['idle', INITIAL_UPDATE_STATE, 'Updates'],
    ['a manual check', { ...INITIAL_UPDATE_STATE, check: 'checking' }, 'Checking…'],
    ['nothing newer', { ...INITIAL_UPDATE_STATE, check: 'current' }, 'Up to date'],
    ['a failed check', { ...INITIAL_UPDATE_STATE, check: 'failed' }, 'Check failed'],
    ['an update', { ...INITIAL_UPDATE_STATE, update: found }, 'Update to v1.4.0'],
    ['a failed install', { ...INITIAL_UPDATE_STATE, update: found, install: 'failed' }, 'Retry update v1.4.0'],
    ['installing', { ...INITIAL_UPDATE_STATE, update: found, install: 'installing' }, 'Installing update…'],
  ])('%s', (_name, state, label) => {
    expect(updateLabel(state)).toBe(label);
  });

  it.each([
    ['manual, nothing newer', true, { found: null }, 'Up to date'],
    ['manual, unconfigured', true, { failed: 'Updates are not configured for this build.' }, 'Check failed'],
    ['automatic, nothing newer', false, { found: null }, 'Updates'],
    ['automatic, failed', false, { failed: 'offline' }, 'Updates'],
    ['automatic, found', false, { found }, 'Update to v1.4.0'],
  ] as const)('%s', (_name, manual, outcome, label) => {
    const started = checkStarted(INITIAL_UPDATE_STATE, manual);
    expect(updateLabel(started)).toBe(manual ? 'Checking…' : 'Updates');
    expect(updateLabel(checkEnded(started, manual, outcome))).toBe(label);
  });
});
