import { useEffect, useRef, useState } from 'react';
import { errorText } from '../../adapter/commands';
import { TrashIcon } from './icons';
import { deleteFailureText, sectionDeleteTexts } from './itemRules';

interface Target {
  path: string;
  name: string;
}

interface SectionDeleteProps {
  noun: string;
  all: readonly Target[];
  selected: readonly Target[];
  hidden: number;
  disabled?: boolean;
  remove(target: Target): Promise<void>;
  onDone(failure: string): void;
}

/** A section head's "Delete all" and delete-selected buttons, with the confirmation and item-by-item deletion. */
export function SectionDelete({ noun, all, selected, hidden, disabled, remove, onDone }: SectionDeleteProps) {
  const [asking, setAsking] = useState<'all' | 'selected' | null>(null);
  return (
    <>
      <button
        type="button"
        className="button small quiet danger"
        disabled={disabled || all.length === 0}
        onClick={() => setAsking('all')}
        title={`Delete every ${noun} of this section from disk`}
      >
        Delete all
      </button>
      <button
        type="button"
        className="button small quiet danger"
        disabled={disabled || selected.length === 0}
        aria-label={`Delete selected ${noun}s`}
        title={`Delete the selected ${noun}s from disk`}
        onClick={() => setAsking('selected')}
      >
        <TrashIcon />
      </button>
      {asking && (
        <ConfirmDelete
          noun={noun}
          targets={asking === 'all' ? all : selected}
          selection={asking === 'selected'}
          hidden={asking === 'all' ? hidden : 0}
          remove={remove}
          onClose={(failure) => {
            setAsking(null);
            onDone(failure);
          }}
        />
      )}
    </>
  );
}

function ConfirmDelete({
  noun,
  targets,
  selection,
  hidden,
  remove,
  onClose,
}: {
  noun: string;
  targets: readonly Target[];
  selection: boolean;
  hidden: number;
  remove(target: Target): Promise<void>;
  onClose(failure: string): void;
}) {
  const [deleting, setDeleting] = useState(false);
  const cancel = useRef<HTMLButtonElement>(null);
  useEffect(() => cancel.current?.focus(), []);
  const texts = sectionDeleteTexts(
    noun,
    targets.map((target) => target.name),
    { selection, hidden },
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
          if (event.key === 'Escape' && !deleting) onClose('');
        }}
      >
        <div className="dialog-head">
          <h2>{texts.title}</h2>
        </div>
        <p>{texts.scope}</p>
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
