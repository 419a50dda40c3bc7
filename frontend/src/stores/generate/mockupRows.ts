import type { TemplateScanRecord, TemplateSetDto } from '../../adapter/records';

/** A mockup as the Generate view lists it: a library PSD with its scan, or a temporary one. */
export interface MockupRow {
  path: string;
  name: string;
  setName: string;
  sizeBytes?: number;
  modifiedMs?: number;
  temporary: boolean;
  scan: TemplateScanRecord | undefined;
}

/**
 * The library's mockups in set order, those that cannot render after the
 * rest, then the temporary ones. A row's scan is the record in `scans`
 * itself, so a tile drawn from a row's fields redraws only when they change.
 */
export function mockupRows(
  sets: readonly TemplateSetDto[],
  scans: Readonly<Record<string, TemplateScanRecord>>,
  temporary: readonly TemplateScanRecord[],
): MockupRow[] {
  const listed = sets.flatMap((set) =>
    set.psdFiles.map((psd) => ({
      path: psd.path,
      name: psd.name,
      setName: set.name,
      sizeBytes: psd.sizeBytes,
      modifiedMs: psd.modifiedMs,
      temporary: false,
      scan: scans[psd.path],
    })),
  );
  const temporaryRows = temporary.map((scan) => ({
    path: scan.path,
    name: scan.name,
    setName: 'Temporary batch',
    temporary: true,
    scan,
  }));
  return [
    ...listed.filter((row) => row.scan?.status !== 'unsupported'),
    ...listed.filter((row) => row.scan?.status === 'unsupported'),
    ...temporaryRows,
  ];
}
