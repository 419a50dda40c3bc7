import type { JsonValue } from './json';

/** The settings record as the shell stores it. */
export interface QuillmereSettings {
  libraryRoot: string;
  settingsVersion?: number;
  outputRoot: string;
  defaultExportFormatId: string;
  exportDpi: JsonValue;
  defaultAlignment: string;
  renderConcurrency: JsonValue;
  previewQuality: string;
  mockupViewMode: string;
  designViewMode: string;
}

export interface CustomSize {
  width: number;
  height: number;
  fit: 'contain' | 'cover';
}

export interface ExportFormatPreset {
  id: string;
  name: string;
  extension: string;
  dpi: number;
  sizeMode: string;
  customSize: CustomSize | null;
  compression: string;
  pastingMode: string;
  alignment: string;
  alignmentOverride?: boolean;
  dpiOverride?: boolean;
}

export interface PsdFileDto {
  path: string;
  name: string;
  sizeBytes: number;
  modifiedMs: number;
}

export interface TemplateSetDto {
  path: string;
  name: string;
  psdFiles: PsdFileDto[];
}

export interface DesignSetDto {
  path: string;
  name: string;
  designFiles: PsdFileDto[];
}

export type LibraryImportTarget = 'mockups' | 'designs' | 'mockup-images';

export interface LibraryImportItemDto {
  sourcePath: string;
  name: string;
  library: LibraryImportTarget;
  destinationSetName: string;
  destinationSubfolder: string;
  sizeBytes: number;
}

export interface LibraryImportPlanDto {
  items: LibraryImportItemDto[];
  rejected: { path: string; error: string }[];
}

export interface GeneratedFile {
  path: string;
  name: string;
  folder: string;
  root: string;
  sizeBytes: number;
  modifiedMs: number;
}

export interface GeneratedListing {
  files: GeneratedFile[];
  roots: string[];
  warnings: string[];
}

export interface ServedFile {
  url: string;
  expiresInSeconds: number;
}

/** A collection as listed: sorted by name, then id, with its marker colour. */
export interface ListedCollection {
  id: string;
  name: string;
  psds: string[];
  colour: string;
}

export interface CollectionsListing {
  version: 1;
  collections: ListedCollection[];
}

/** One edit of the collections file; PSD paths are relative to the Mockups folder. */
export type CollectionEditRequest =
  | { op: 'create'; name: string; psds?: string[] }
  | { op: 'rename'; id: string; name: string }
  | { op: 'delete'; id: string }
  | { op: 'addPsds'; id: string; psds: string[] }
  | { op: 'removePsds'; id: string; psds: string[] }
  | { op: 'replacePath'; oldPath: string; newPath: string }
  | { op: 'removePaths'; psds: string[] };

export interface CollectionEditResult {
  message: string;
  changed: boolean;
  collections: ListedCollection[];
}

/** A design in a batch's placement slots. */
export interface BatchDesign {
  id: string;
  path: string;
  name: string;
  temporary?: boolean;
}

/** A selected usable mockup with what its scan said. */
export interface BatchMockup {
  path: string;
  name: string;
  setPath: string;
  placementIds: string[];
  width?: number;
  height?: number;
}

/** What a staged batch renders: slot N holds the designs of placement N. */
export interface BatchSelection {
  slots: BatchDesign[][];
  mockups: BatchMockup[];
  presetId: string;
}

export interface RenderJob {
  designId: string;
  primaryDesignPath: string;
  selectedTemplateSetPath: string;
  templatePaths: string[];
  placementInputs: Record<string, string>;
  exportFormatId: string;
}

export interface RenderedFileRecord {
  jobId: string;
  designId: string;
  templateSetPath: string;
  templatePath: string;
  outputPath: string;
  width: number;
  height: number;
}

export interface RenderJobResult {
  job: RenderJob;
  status: 'success' | 'failed';
  files: RenderedFileRecord[];
  error?: string;
  fileErrors?: { file: string; message: string }[];
}

export interface RenderProgress {
  designId: string;
  completedFiles: number;
  totalFiles: number;
  currentFile: string;
  percent: number;
  stage: string;
}

/** Payloads of the render-batch-* events. */
export interface RenderBatchPreview {
  itemId: string;
  designId: string;
  templateSetPath: string;
  templatePath: string;
  templateName: string;
  outputName: string;
  url: string;
  width: number;
  height: number;
}

export interface RenderBatchFinished {
  results?: RenderJobResult[];
  error?: string;
}
