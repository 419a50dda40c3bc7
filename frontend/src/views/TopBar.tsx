import * as Tooltip from '@radix-ui/react-tooltip';
import { APP_VERSION, PRODUCT_NAME } from '../app/appInfo';

/** The brand mark and the slot the creator fills with its toolbar. */
export function TopBar() {
  return (
    <header className="top-bar">
      <Tooltip.Root>
        <Tooltip.Trigger asChild>
          <span className="brand" tabIndex={0} aria-label={PRODUCT_NAME}>
            <span className="brand-mark" aria-hidden="true">
              Q
            </span>
          </span>
        </Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content className="tooltip" side="bottom" sideOffset={6}>
            {`${PRODUCT_NAME} v${APP_VERSION}`}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
      <div className="toolbar-slot" id="toolbar-slot" />
    </header>
  );
}
