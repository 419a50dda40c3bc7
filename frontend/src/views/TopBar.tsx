import { APP_VERSION, PRODUCT_NAME } from '../app/appInfo';

/** The brand mark and the slot the creator fills with its toolbar. */
export function TopBar() {
  return (
    <header className="top-bar">
      <span className="brand" tabIndex={0} aria-label={PRODUCT_NAME} data-tooltip={`${PRODUCT_NAME} v${APP_VERSION}`}>
        <span className="brand-mark" aria-hidden="true">
          Q
        </span>
      </span>
      <div className="toolbar-slot" id="toolbar-slot" />
    </header>
  );
}
