// Line icons of the file browser, drawn with the text colour.
const common = {
  width: 14,
  height: 14,
  viewBox: '0 0 16 16',
  fill: 'none',
  stroke: 'currentColor',
  strokeWidth: 1.5,
  strokeLinecap: 'round' as const,
  strokeLinejoin: 'round' as const,
  'aria-hidden': true,
};

export function FolderIcon() {
  return (
    <svg {...common}>
      <path d="M1.75 4.25v8h12.5v-6.5h-6.5l-1.5-1.5h-4.5z" />
    </svg>
  );
}

export function FileIcon() {
  return (
    <svg {...common}>
      <path d="M3.5 1.75h6l3 3v9.5h-9zM9.5 1.75v3h3" />
    </svg>
  );
}

export function BackIcon() {
  return (
    <svg {...common}>
      <path d="M10 3 5 8l5 5" />
    </svg>
  );
}

export function ForwardIcon() {
  return (
    <svg {...common}>
      <path d="m6 3 5 5-5 5" />
    </svg>
  );
}

export function UpIcon() {
  return (
    <svg {...common}>
      <path d="M8 13V3M3.5 7.5 8 3l4.5 4.5" />
    </svg>
  );
}

export function HomeIcon() {
  return (
    <svg {...common}>
      <path d="M2.5 7.5 8 2.75l5.5 4.75M4 6.5v7h8v-7M6.75 13.5v-3.5h2.5v3.5" />
    </svg>
  );
}
