/** The system the window runs on, as far as the interface words it ("Finder", "Explorer", "Files"). */
export type DesktopPlatform = 'mac' | 'windows' | 'linux';

export function desktopPlatform(platform: string = navigator.platform): DesktopPlatform {
  if (/Mac/i.test(platform)) return 'mac';
  if (/Win/i.test(platform)) return 'windows';
  return 'linux';
}
