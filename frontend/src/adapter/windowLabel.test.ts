import { describe, expect, it } from 'vitest';
import { isAutomationWindow, windowLabelFrom } from './windowLabel';

describe('window label', () => {
  it.each([
    ['', 'main', false],
    ['?window=main', 'main', false],
    ['?window=automation', 'automation', true],
    ['?window=', 'main', false],
    ['?other=1&window=automation', 'automation', true],
    ['?window=Automation', 'Automation', false],
  ])('%s is %s', (search, label, automation) => {
    expect(windowLabelFrom(search)).toBe(label);
    expect(isAutomationWindow(windowLabelFrom(search))).toBe(automation);
  });
});
