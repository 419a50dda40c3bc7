import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../adapter/commands';
import { deleteFailureText, sectionDeleteTexts } from '../shared/itemRules';

interface Target {
  path: string;
  name: string;
}

/** The confirmation a Delete key on a card opens: the card, or the selection it belongs to. */
export function ConfirmCardDelete({
  noun,
  targets,
  remove,
  onClose,
}: {
  noun: string;
  targets: readonly Target[];
  remove(target: Target): Promise<void>;
  onClose(failure: string): void;
}) {
  const [deleting, setDeleting] = useState(false);
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), []);
  const texts = sectionDeleteTexts(
    noun,
    targets.map((target) => target.name),
    { selection: true, hidden: 0 },
  );
  const run = async () => {
    setDeleting(true);
    const failures: string[] = [];
    for (const target of targets) {
      try {
        await remove(target);
      } catch (error) {
        failures.push(errorText(error));
      }
    }
    onClose(deleteFailureText(failures));
  };
  return (
    <div className="dialog-backdrop">
      <div
        className="dialog confirm-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-label={texts.title}
        onKeyDown={(event) => {
          event.stopPropagation();
          if (event.key === 'Escape' && !deleting) onClose('');
        }}
      >
        <div className="dialog-head">
          <h2>{texts.title}</h2>
        </div>
        <ul className="confirm-list">
          {texts.listed.map((name) => (
            <li key={name}>{name}</li>
          ))}
          {texts.more && <li className="note">{texts.more}</li>}
        </ul>
        <p className="field-error">{texts.warning}</p>
        <div className="dialog-foot">
          <button ref={cancel} type="button" className="button" disabled={deleting} onClick={() => onClose('')}>
            Cancel
          </button>
          <button type="button" className="button primary danger-fill" disabled={deleting} onClick={() => void run()}>
            {deleting ? 'Deleting…' : 'Delete'}
          </button>
        </div>
      </div>
    </div>
  );
}
