/**
 * Paths: the user's and the application's directories, and path arithmetic
 * done by the native side with the system's rules.
 *
 * Paths are plain strings; nothing here touches the file system except
 * {@link resolve}, which reads the program's working directory.
 *
 * @example
 * ```ts
 * import { appDataDir, join } from '@orvelin/api/path';
 * const file = await join(await appDataDir(), 'drafts', 'today.json');
 * ```
 *
 * @module
 */

import { bridgeInternals, invoke } from './core.js';

/** The base directories, by the codes the bridge uses. */
export enum BaseDirectory {
  /** The user's music directory. */
  Audio = 1,
  /** The user's cache directory. */
  Cache = 2,
  /** The user's configuration directory. */
  Config = 3,
  /** The user's data directory. */
  Data = 4,
  /** The user's local data directory. */
  LocalData = 5,
  /** The user's documents directory. */
  Document = 6,
  /** The user's downloads directory. */
  Download = 7,
  /** The user's pictures directory. */
  Picture = 8,
  /** The user's public directory. */
  Public = 9,
  /** The user's videos directory. */
  Video = 10,
  /** The application's resource directory. */
  Resource = 11,
  /** The temporary directory. */
  Temp = 12,
  /** The application's configuration directory. */
  AppConfig = 13,
  /** The application's data directory. */
  AppData = 14,
  /** The application's local data directory. */
  AppLocalData = 15,
  /** The application's cache directory. */
  AppCache = 16,
  /** The application's log directory. */
  AppLog = 17,
  /** The user's desktop directory. */
  Desktop = 18,
  /** The user's executables directory. */
  Executable = 19,
  /** The user's fonts directory. */
  Font = 20,
  /** The user's home directory. */
  Home = 21,
  /** The user's runtime directory. */
  Runtime = 22,
  /** The user's templates directory. */
  Template = 23,
}

/**
 * A base directory, or `path` resolved against it. A directory that the
 * system does not have rejects with `"unknown path"`.
 *
 * Under {@link BaseDirectory.Resource} the result always stays inside the
 * resource directory: a leading `/` becomes `_root_` and each `..` becomes `_up_`.
 *
 * @param directory the base directory
 * @param path a path to append (an absolute one replaces the base directory,
 *   except under {@link BaseDirectory.Resource})
 */
export async function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', path === undefined ? { directory } : { directory, path });
}

/** The user's music directory. */
export function audioDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Audio);
}

/** The user's cache directory. */
export function cacheDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Cache);
}

/** The user's configuration directory. */
export function configDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Config);
}

/** The user's data directory. */
export function dataDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Data);
}

/** The user's local data directory. */
export function localDataDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.LocalData);
}

/** The user's documents directory. */
export function documentDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Document);
}

/** The user's downloads directory. */
export function downloadDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Download);
}

/** The user's pictures directory. */
export function pictureDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Picture);
}

/** The user's public directory. */
export function publicDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Public);
}

/** The user's videos directory. */
export function videoDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Video);
}

/** The application's resource directory (rejects with `"unknown path"` where it does not exist). */
export function resourceDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Resource);
}

/** A path inside the resource directory; `..` and a leading `/` cannot leave it. */
export function resolveResource(resourcePath: string): Promise<string> {
  return resolveDirectory(BaseDirectory.Resource, resourcePath);
}

/** The temporary directory. */
export function tempDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Temp);
}

/** The application's configuration directory. */
export function appConfigDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.AppConfig);
}

/** The application's data directory. */
export function appDataDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.AppData);
}

/** The application's local data directory. */
export function appLocalDataDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.AppLocalData);
}

/** The application's cache directory. */
export function appCacheDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.AppCache);
}

/** The application's log directory. */
export function appLogDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.AppLog);
}

/** The user's desktop directory. */
export function desktopDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Desktop);
}

/** The user's executables directory. */
export function executableDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Executable);
}

/** The user's fonts directory. */
export function fontDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Font);
}

/** The user's home directory. */
export function homeDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Home);
}

/** The user's runtime directory. */
export function runtimeDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Runtime);
}

/** The user's templates directory. */
export function templateDir(): Promise<string> {
  return resolveDirectory(BaseDirectory.Template);
}

/** The bridge's path constants, falling back to this system's own. */
function pathConstants(): { sep: string; delimiter: string } {
  let constants: { sep: string; delimiter: string } | undefined;
  try {
    constants = bridgeInternals().plugins.path;
  } catch {
    constants = undefined;
  }
  return constants ?? { sep: '/', delimiter: ':' };
}

/** The separator of path components, `/`. */
export function sep(): string {
  return pathConstants().sep;
}

/** The separator of paths in a list (as in `PATH`), `:`. */
export function delimiter(): string {
  return pathConstants().delimiter;
}

/**
 * An absolute path: the program's working directory with the paths applied
 * in order (an absolute one starts over), `.` and `..` resolved.
 */
export function resolve(...paths: string[]): Promise<string> {
  return invoke<string>('plugin:path|resolve', { paths });
}

/**
 * The path with `.` removed and each `..` applied to what precedes it
 * (leading `..` of a relative path are dropped); a trailing `/` is kept.
 */
export function normalize(path: string): Promise<string> {
  return invoke<string>('plugin:path|normalize', { path });
}

/**
 * The paths joined with `/` and normalized; `"."` when nothing remains. An
 * absolute path in the middle does not start over: `join('a', '/b')` is `a/b`.
 */
export function join(...paths: string[]): Promise<string> {
  return invoke<string>('plugin:path|join', { paths });
}

/** The path without its last component; rejects with `"path does not have a parent"` for `/` and `""`. */
export function dirname(path: string): Promise<string> {
  return invoke<string>('plugin:path|dirname', { path });
}

/**
 * The extension of the last component, without the dot; rejects with
 * `"path does not have an extension"` when it has none.
 */
export function extname(path: string): Promise<string> {
  return invoke<string>('plugin:path|extname', { path });
}

/**
 * The last component, with `ext` cut from its end when it ends with exactly
 * that text; rejects with `"path does not have a basename"` when there is none.
 */
export function basename(path: string, ext?: string): Promise<string> {
  return invoke<string>('plugin:path|basename', ext === undefined ? { path } : { path, ext });
}

/** Whether the path starts with `/`. */
export function isAbsolute(path: string): Promise<boolean> {
  return invoke<boolean>('plugin:path|is_absolute', { path });
}
