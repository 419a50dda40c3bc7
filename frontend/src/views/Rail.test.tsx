import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { initialWindowState, useWindowStore } from '../stores/windowStore';
import { Rail } from './Rail';
import { StatusBar } from './StatusBar';

beforeEach(() => useWindowStore.setState(initialWindowState));
afterEach(cleanup);

describe('navigation rail', () => {
  it('lists the views and the library sections', () => {
    render(<Rail />);
    const labels = screen.getAllByRole('button').map((button) => button.textContent);
    expect(labels).toEqual([
      'Generate',
      'Create PSD mockup',
      'Library',
      'Designs',
      'Mockups PSDs',
      'Mockup images',
      'Results',
      'Updates',
      'System',
      'Settings',
    ]);
  });

  it('moves between library sections with the keyboard', () => {
    render(<Rail />);
    fireEvent.click(screen.getByText('Designs'));
    fireEvent.keyDown(screen.getByText('Designs'), { key: 'ArrowDown' });
    expect(useWindowStore.getState().librarySection).toBe('mockups');
    expect(document.activeElement?.textContent).toBe('Mockups PSDs');
    fireEvent.keyDown(screen.getByText('Mockups PSDs'), { key: 'End' });
    expect(useWindowStore.getState().librarySection).toBe('generated');
    expect(screen.getByText('Results').getAttribute('aria-current')).toBe('page');
  });

  it('shows a view when its entry is clicked', () => {
    render(<Rail />);
    fireEvent.click(screen.getByText('Settings'));
    expect(useWindowStore.getState().view).toBe('settings');
    expect(screen.getByText('Settings').getAttribute('aria-current')).toBe('page');
  });
});

describe('status bar', () => {
  it('shows the output folder, the version and an offline bridge', () => {
    render(<StatusBar />);
    expect(screen.getByText('Output: not set')).toBeTruthy();
    expect(screen.getByText('v0.1.86')).toBeTruthy();
    expect(screen.queryByText('Native bridge: offline')).toBeNull();
    act(() => useWindowStore.getState().workspaceFailed('Unknown command'));
    expect(screen.getByText('Native bridge: offline')).toBeTruthy();
  });
});
