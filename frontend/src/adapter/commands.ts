import type { JsonValue } from './json';
import type {
  AutomationFileLocations,
  ExplorerIntegrationStatus,
  AutomationJobList,
  AutomationJobRequest,
  BatchSelection,
  CollectionEditRequest,
  CollectionEditResult,
  CollectionsListing,
  DesignSetDto,
  ExportFormatPreset,
  FileDialogFilter,
  FolderListing,
  GeneratedListing,
  LibraryImportItemDto,
  LibraryImportPlanDto,
  LibraryImportTarget,
  PsdFileDto,
  QuillmereSettings,
  ServedFile,
  TemplateScanRecord,
  TemplateSetDto,
  TemplateThumbnail,
  DisplacementRequest,
  WarpMesh,
} from './records';

type NoArgs = Record<string, never>;

/**
 * Every shell command the front end calls: argument object and result.
 * Keys are the shell's argument names, exactly.
 */
export interface CommandMap {
  open_url: { args: { url: string }; result: null };
  open_path: { args: { path: string }; result: null };
  reveal_path: { args: { path: string }; result: null };
  append_debug_log: { args: { event: string; payload: JsonValue }; result: null };
  detect_render_concurrency: { args: NoArgs; result: number };
  close_automation_window: { args: NoArgs; result: null };
  open_main_window_from_popup: { args: NoArgs; result: null };
  resize_automation_window: { args: { height: number }; result: null };

  read_settings: { args: NoArgs; result: QuillmereSettings | null };
  write_settings: { args: { settings: QuillmereSettings }; result: null };
  default_library_root: { args: NoArgs; result: string };
  read_export_formats: { args: NoArgs; result: ExportFormatPreset[] | null };
  write_export_formats: { args: { presets: ExportFormatPreset[] }; result: string | null };
  load_settings: { args: NoArgs; result: QuillmereSettings };
  save_settings: { args: { settings: QuillmereSettings }; result: QuillmereSettings };
  load_export_presets: { args: NoArgs; result: ExportFormatPreset[] };
  save_export_preset: { args: { preset: ExportFormatPreset }; result: ExportFormatPreset[] };

  start_render_batch: {
    args: { window: string; selection: BatchSelection; preset: ExportFormatPreset | null };
    result: { plannedImages: string };
  };
  pause_render_batch: { args: { window: string }; result: boolean };
  resume_render_batch: { args: { window: string }; result: boolean };
  cancel_render_batch: { args: { window: string }; result: boolean };
  drop_render_item: { args: { window: string; itemId: string }; result: null };
  release_render_previews: { args: { window: string }; result: null };

  list_template_sets: { args: { libraryRoot: string }; result: TemplateSetDto[] };
  list_design_sets: { args: { designRoot: string }; result: DesignSetDto[] };
  list_psd_files: { args: { folderPath: string }; result: PsdFileDto[] };
  file_exists: { args: { path: string }; result: boolean };

  prepare_library_import: { args: { libraryRoot: string; sourcePaths: string[] }; result: LibraryImportPlanDto };
  prepare_library_import_to: {
    args: { libraryRoot: string; sourcePaths: string[]; imageDestination: LibraryImportTarget };
    result: LibraryImportPlanDto;
  };
  import_library_item: { args: { libraryRoot: string; item: LibraryImportItemDto }; result: string };
  import_template_set: { args: { libraryRoot: string; sourcePath: string }; result: TemplateSetDto };
  store_mockup_image_bytes: { args: { libraryRoot: string; name: string; bytes: number[] }; result: string };

  rename_library_mockup: { args: { libraryRoot: string; path: string; nextName: string }; result: string };
  duplicate_library_mockup: { args: { libraryRoot: string; path: string }; result: string };
  delete_library_mockup: { args: { libraryRoot: string; path: string }; result: null };
  rename_design_file: { args: { root: string; path: string; nextName: string }; result: string };
  duplicate_design_file: { args: { root: string; path: string }; result: string };
  delete_design_file: { args: { root: string; path: string }; result: null };

  read_library_collections: { args: { libraryRoot: string }; result: string | null };
  write_library_collections: { args: { libraryRoot: string; json: string }; result: string | null };
  load_collections: { args: { libraryRoot: string }; result: CollectionsListing };
  edit_collections: { args: { libraryRoot: string; edit: CollectionEditRequest }; result: CollectionEditResult };
  read_library_scan_cache: { args: NoArgs; result: JsonValue };
  write_library_scan_cache: { args: { cache: JsonValue }; result: null };
  thumbnail_cache_path: { args: { psdPath: string; rendererRevision: string }; result: string | null };
  store_template_thumbnail: {
    args: { psdPath: string; rendererRevision: string; bytes: number[] };
    result: string;
  };

  write_rendered_file: { args: { outputRoot: string; relativePath: string; bytes: number[] }; result: string };
  delete_rendered_file: { args: { outputRoot: string; path: string }; result: null };
  write_file_at_path: { args: { path: string; bytes: number[] }; result: string };
  remember_generated_root: { args: { outputRoot: string }; result: null };
  list_generated_files: { args: { outputRoot: string }; result: GeneratedListing };
  delete_generated_file: { args: { root: string; path: string }; result: null };
  serve_file_once: { args: { path: string }; result: ServedFile };

  scan_template: { args: { path: string }; result: TemplateScanRecord };
  template_thumbnail: { args: { psdPath: string }; result: TemplateThumbnail };
  /** The displaced copy's 73 × 73 mesh, or null at strength 0. */
  creator_displaced_mesh: { args: { request: DisplacementRequest }; result: { warp: WarpMesh | null } };
  /** The chosen absolute paths; [] when cancelled. */
  show_open_dialog: {
    args: { window: string; title: string; directory: boolean; multiple: boolean; filters: FileDialogFilter[] };
    result: string[];
  };
  /** The chosen path, or null when cancelled. */
  show_save_dialog: {
    args: { window: string; title: string; defaultPath: string; filters: FileDialogFilter[] };
    result: string | null;
  };

  /** One folder's entries; an empty path lists the home folder. */
  list_folder: { args: { path: string }; result: FolderListing };

  take_automation_jobs: { args: NoArgs; result: AutomationJobRequest[] };
  take_pending_open_paths: { args: NoArgs; result: string[] };
  resolve_automation_input_paths: {
    args: { paths: string[]; recursive: boolean; kind: 'designs' | 'library' };
    result: string[];
  };
  append_automation_progress: { args: { jobId: string; line: string }; result: null };
  finish_automation_job: { args: { jobId: string; ok: boolean }; result: null };
  is_automation_job_cancelled: { args: { jobId: string }; result: boolean };
  read_automation_settings: { args: NoArgs; result: string | null };
  write_automation_settings: { args: { json: string }; result: null };
  get_automation_file_locations: { args: NoArgs; result: AutomationFileLocations };
  get_explorer_integration_status: { args: NoArgs; result: ExplorerIntegrationStatus };
  check_for_update: { args: { automatic: boolean }; result: { version: string; date: string; notes: string } | null };
  install_update: { args: NoArgs; result: null };
  restart_application: { args: NoArgs; result: null };
  install_explorer_integration: { args: NoArgs; result: ExplorerIntegrationStatus };
  uninstall_explorer_integration: { args: NoArgs; result: ExplorerIntegrationStatus };
  read_cli_docs: { args: NoArgs; result: string };
  get_automation_jobs: { args: NoArgs; result: AutomationJobList };
  cancel_automation_jobs: { args: NoArgs; result: null };
}

export type CommandName = keyof CommandMap;

/** A command that failed: `message` is the shell's error text, unchanged. */
export class CommandError extends Error {
  readonly command: string;
  constructor(command: string, message: string) {
    super(message);
    this.name = 'CommandError';
    this.command = command;
  }
}

async function post(command: string, args: unknown): Promise<Response> {
  let response: Response;
  try {
    response = await fetch(`/api/${command}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
      credentials: 'same-origin',
    });
  } catch (error) {
    throw new CommandError(command, `The shell cannot be reached: ${String(error)}`);
  }
  if (!response.ok) throw new CommandError(command, await response.text());
  return response;
}

/** Runs a shell command and resolves with its JSON result. */
export async function invoke<K extends CommandName>(
  command: K,
  args: CommandMap[K]['args'],
): Promise<CommandMap[K]['result']> {
  const response = await post(command, args);
  return (await response.json()) as CommandMap[K]['result'];
}

/** Reads a whole file as bytes (`read_binary_file`, answered as a binary body). */
export async function readBinaryFile(path: string): Promise<Uint8Array> {
  const response = await post('read_binary_file', { path });
  return new Uint8Array(await response.arrayBuffer());
}

/** The framed body of `write_rendered_file_raw`. */
export function encodeRenderedFrame(outputRoot: string, relativePath: string, bytes: Uint8Array): Uint8Array<ArrayBuffer> {
  const header = new TextEncoder().encode(JSON.stringify({ outputRoot, relativePath }));
  const frame = new Uint8Array(4 + header.length + bytes.length);
  new DataView(frame.buffer).setUint32(0, header.length, true);
  frame.set(header, 4);
  frame.set(bytes, 4 + header.length);
  return frame;
}

/**
 * Writes rendered bytes under an output root without JSON-encoding them
 * (`write_rendered_file_raw`): a little-endian u32 header length, the JSON
 * header, then the bytes. Resolves with the path actually written.
 */
export async function writeRenderedFileRaw(outputRoot: string, relativePath: string, bytes: Uint8Array): Promise<string> {
  const frame = encodeRenderedFrame(outputRoot, relativePath, bytes);
  let response: Response;
  try {
    response = await fetch('/api/write_rendered_file_raw', {
      method: 'POST',
      headers: { 'Content-Type': 'application/octet-stream' },
      body: frame,
      credentials: 'same-origin',
    });
  } catch (error) {
    throw new CommandError('write_rendered_file_raw', `The shell cannot be reached: ${String(error)}`);
  }
  if (!response.ok) throw new CommandError('write_rendered_file_raw', await response.text());
  return (await response.json()) as string;
}

/** The message of any thrown value, for one-line alerts. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
