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
  /** False: a first start leaves the default library empty instead of writing the sample templates. */
  sampleTemplates?: boolean;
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

/** A point of a placement's target quad, in document pixels. */
export interface QuadPoint {
  x: number;
  y: number;
}

/** One place a design goes in a template: "placement-1", "placement-2" … in placement order. */
export interface TemplatePlacement {
  id: string;
  label: string;
  color: string;
  sourceLayerPath: string;
  targetQuad: QuadPoint[];
  opacity: number;
  blendMode: string;
  contentLinkedFileId?: string;
}

/** The scan record of one template (`scan_template`). */
export interface TemplateScanRecord {
  path: string;
  name: string;
  width: number;
  height: number;
  status: 'usable' | 'unsupported';
  /** Every reason the template cannot be rendered faithfully, joined by "; ". */
  unsupportedReason?: string;
  placements: TemplatePlacement[];
}

/** A cached JPEG thumbnail of a template (`template_thumbnail`). */
export interface TemplateThumbnail {
  path: string;
}

/** A placement's warp mesh: cols × rows points (3U + 1 by 3V + 1) in its unit square, row by row. */
export interface WarpMesh {
  cols: number;
  rows: number;
  points: QuadPoint[];
}

/** What `creator_displaced_mesh` displaces: a placement over the photo at `photoPath`. */
export interface DisplacementRequest {
  photoPath: string;
  targetQuad: QuadPoint[];
  warp?: WarpMesh | null;
  /** Percent, 0..200; 100 when absent. */
  strength?: number;
}

/** One entry of a file dialog's type list; extensions without the dot, any letter case. */
export interface FileDialogFilter {
  name: string;
  extensions: string[];
}

/** One entry of `list_folder`: links count as what they point at. */
export interface FolderEntry {
  name: string;
  path: string;
  kind: 'folder' | 'file';
  /** Bytes; files only. */
  size?: number;
  /** Milliseconds since the Unix epoch; 0 when unknown. */
  modified: number;
}

/** A folder as `list_folder` answers: folders first, then files, by name ignoring case; hidden entries left out. */
export interface FolderListing {
  path: string;
  /** null at the root. */
  parent: string | null;
  entries: FolderEntry[];
  /** More than 5000 entries: the rest were left out. */
  truncated: boolean;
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

/** A job request queued for the automation runner. */
export interface AutomationJobRequest {
  id: string;
  kind: 'render' | 'import';
  source: 'cli' | 'explorer';
  inputs: string[];
  collection: string | null;
  target: string | null;
  sets: string[] | null;
  formatId: string | null;
  outputRoot: string | null;
  error?: string;
}

/** One job of the automation runner, as its card shows it. */
export interface AutomationJobRecord {
  id: string;
  kind: 'import' | 'render';
  source: 'cli' | 'explorer';
  collection: string | null;
  libraryTarget: 'mockup-images' | 'mockup-psds' | 'design-images' | null;
  status: 'pending' | 'running' | 'done' | 'cancelled';
  paths: string[];
  target: {
    collectionId: string | null;
    collectionName: string | null;
    sets: { path: string; name: string; psdCount: number }[];
    missing: string[];
    formatId: string;
    formatName: string;
    outputRoot: string;
  } | null;
  total: number | null;
  finishedCount: number;
  succeededCount: number;
  failedCount: number;
  presentCount: number;
  ignored: { path: string; message: string }[];
  currentFile: string;
  currentFilePercent: number;
  failures: { inputPath: string; templatePath: string | null; message: string }[];
  files: { inputPath: string; templatePath: string; outputPath: string; ok: boolean; target: string; skipped: boolean }[];
  outputPaths: string[];
  errorCode: string | null;
  errorMessage: string | null;
  startedAt: number;
  finishedAt: number;
}

/** The runner's job list (`get_automation_jobs`, event "automation-jobs-changed"). */
export interface AutomationJobList {
  jobs: AutomationJobRecord[];
  cancelling: boolean;
}

/** The file manager's right-click actions: whether the installed set is current, and where it lives. */
export interface ExplorerIntegrationStatus {
  installed: boolean;
  appExePath: string;
  cliExePath: string;
  registryRoots: string[];
  collectionCount: number;
}

export interface AutomationFileLocations {
  directory: string;
  automationSettingsPath: string;
  jobsDirectory: string;
  cliDocsPath: string;
  cliExePath: string;
  appExePath: string;
}

