/**
 * Facts about the application: its name, version and identifier.
 *
 * @example
 * ```ts
 * import { getName, getVersion } from '@orvelin/api/app';
 * document.title = `${await getName()} ${await getVersion()}`;
 * ```
 *
 * @module
 */

import { invoke } from './core.js';

/**
 * How the running program was installed: `"deb"` from the Debian package,
 * `"app"` for a plain build; the other codes name package types of other
 * systems.
 */
export type BundleType = 'app' | 'deb' | 'rpm' | 'appimage' | 'msi' | 'nsis';

/** The application's name, `"Orvelin"`. */
export function getName(): Promise<string> {
  return invoke<string>('plugin:app|name');
}

/** The application's version, for example `"0.34.24"`. */
export function getVersion(): Promise<string> {
  return invoke<string>('plugin:app|version');
}

/** The version of the native window shell under the bridge. */
export function getBridgeVersion(): Promise<string> {
  return invoke<string>('plugin:app|bridge_version');
}

/** The application identifier, for example `"io.qel.orvelin"`. */
export function getIdentifier(): Promise<string> {
  return invoke<string>('plugin:app|identifier');
}

/** How the running program was installed. */
export function getBundleType(): Promise<BundleType> {
  return invoke<BundleType>('plugin:app|bundle_type');
}

/** Whether the application can have more than one window. */
export function supportsMultipleWindows(): Promise<boolean> {
  return invoke<boolean>('plugin:app|supports_multiple_windows');
}
