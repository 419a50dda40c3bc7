import type { BatchMockup, ExportFormatPreset } from '../../adapter/records';

/** Images a batch plans: per mockup, the product of its placements' slot sizes (exact, as a bigint). */
export function plannedImageCount(slotSizes: readonly number[], mockups: readonly BatchMockup[]): bigint {
  let total = 0n;
  for (const mockup of mockups) {
    if (mockup.placementIds.length === 0) continue;
    let product = 1n;
    mockup.placementIds.forEach((_, index) => {
      product *= BigInt(slotSizes[index] ?? 0);
    });
    total += product;
  }
  return total;
}

/** "~12 s", "~3 min", "~1.5 h" for a number of seconds. */
export function durationText(seconds: number): string {
  if (seconds < 60) return `~${Math.max(1, Math.round(seconds))} s`;
  const minutes = seconds / 60;
  if (minutes < 60) return `~${Math.round(minutes)} min`;
  return `~${Math.round(minutes / 6) / 10} h`;
}

const plural = (count: number | bigint, one: string, many: string) => `${count} ${count === 1 || count === 1n ? one : many}`;

/** The Render button's tooltip: designs per placement, mockups, images and, when there are images, a time. */
export function estimateText(
  slotSizes: readonly number[],
  mockups: readonly BatchMockup[],
  preset: ExportFormatPreset | undefined,
): string {
  const images = plannedImageCount(slotSizes, mockups);
  const parts: string[] = [];
  if (slotSizes.length > 1) parts.push(`${slotSizes.join(' × ')} designs per placement ·`);
  else parts.push(`${plural(slotSizes[0] ?? 0, 'design', 'designs')} ×`);
  parts.push(plural(mockups.length, 'mockup', 'mockups'));
  let imageText = `${plural(images, 'image', 'images')}`;
  if (images > 0n && mockups.length > 0) {
    const custom = preset?.sizeMode === 'custom' && preset.customSize ? preset.customSize : null;
    const pixels =
      mockups.reduce((sum, mockup) => sum + (custom ? custom.width * custom.height : (mockup.width ?? 0) * (mockup.height ?? 0)), 0) /
      mockups.length;
    const seconds = (pixels * Number(images)) / 1_000_000 / 1.2;
    imageText += ` · ${durationText(seconds)}`;
  }
  parts.push(imageText);
  return parts.join(' ');
}
