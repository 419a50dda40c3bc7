import { describe, expect, it } from 'vitest';
import { desktopPlatform } from '../app/platform';
import { integrationPill, integrationRowLabel, type IntegrationState } from './explorerIntegration';

const status = (installed: boolean) => ({
  installed,
  appExePath: '/opt/quillmere-desktop',
  cliExePath: '/opt/quillmere',
  registryRoots: ['/home/a/.local/share/nautilus/scripts/Open in Quillmere', '/home/a/.local/share/applications/x'],
  collectionCount: 0,
});

describe('the right-click actions row', () => {
  it.each<[string, IntegrationState, boolean, string, string]>([
    ['reading', { kind: 'checking' }, true, 'Checking…', 'Reading the current state'],
    [
      'installed, one entry per line',
      { kind: 'known', status: status(true) },
      true,
      'Installed',
      '/home/a/.local/share/nautilus/scripts/Open in Quillmere\n/home/a/.local/share/applications/x',
    ],
    [
      'switched on but stale',
      { kind: 'known', status: status(false) },
      true,
      'Needs repair',
      'Turned on, but the entries are missing or stale. They are rewritten on the next launch; toggle the switch to repair now.',
    ],
    ['switched off', { kind: 'known', status: status(false) }, false, 'Not installed', 'Turn the switch on to add the entries.'],
    ['unreadable', { kind: 'unavailable', message: 'HOME is unset' }, false, 'Unavailable', 'HOME is unset'],
  ])('%s', (_name, state, enabled, label, detail) => {
    expect(integrationPill(state, enabled)).toEqual({ label, detail });
  });

  it.each([
    ['MacIntel', 'mac', 'Finder right-click actions'],
    ['Win32', 'windows', 'Explorer right-click actions'],
    ['Linux x86_64', 'linux', 'File manager right-click actions'],
  ] as const)('names the file manager of %s', (platform, expected, label) => {
    expect(desktopPlatform(platform)).toBe(expected);
    expect(integrationRowLabel(desktopPlatform(platform))).toBe(label);
  });
});
