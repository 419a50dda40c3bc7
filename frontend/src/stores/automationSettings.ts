/** What the file-manager actions and the automation window do, as stored in automation settings. */
export interface AutomationSettings {
  version: 1;
  explorer: { enabled: boolean; autoClose: boolean };
  syncedAt?: string;
}

export const DEFAULT_AUTOMATION_SETTINGS: AutomationSettings = {
  version: 1,
  explorer: { enabled: false, autoClose: true },
};

/** Reads the stored text: nothing, a non-object or a non-boolean field takes the default. */
export function automationSettingsFromText(text: string | null): AutomationSettings {
  let value: unknown = null;
  try {
    value = text === null ? null : JSON.parse(text);
  } catch {
    value = null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return DEFAULT_AUTOMATION_SETTINGS;
  const record = value as Record<string, unknown>;
  const explorer =
    typeof record.explorer === 'object' && record.explorer !== null && !Array.isArray(record.explorer)
      ? (record.explorer as Record<string, unknown>)
      : {};
  const settings: AutomationSettings = {
    version: 1,
    explorer: {
      enabled: typeof explorer.enabled === 'boolean' ? explorer.enabled : false,
      autoClose: typeof explorer.autoClose === 'boolean' ? explorer.autoClose : true,
    },
  };
  if (typeof record.syncedAt === 'string') settings.syncedAt = record.syncedAt;
  return settings;
}

/** The text written back: the settings with `syncedAt` now, two-space indented. */
export function automationSettingsText(settings: AutomationSettings, now: Date): string {
  return JSON.stringify({ ...settings, syncedAt: now.toISOString() }, null, 2);
}

/** The "Render with" summary of the collections. */
export function collectionsSummary(names: readonly string[]): string {
  if (names.length === 0) {
    return 'No collections yet: "Render with" stays hidden until you create one in Library › Mockup PSDs.';
  }
  return `${names.length} ${names.length === 1 ? 'collection' : 'collections'}: ${names.join(', ')}`;
}
