import type { JsonValue } from './json';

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

/** Runs a command whose result is raw bytes. */
export async function invokeBytes(command: string, args: unknown): Promise<Uint8Array> {
  const response = await post(command, args);
  return new Uint8Array(await response.arrayBuffer());
}

/** The message of any thrown value, for one-line alerts. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
