/**
 * The typed client of the Orvelin desktop page bridge.
 *
 * Each module is available on its own (`@orvelin/api/window`, ...) and as a
 * namespace here; the most used names are also exported directly.
 *
 * @example
 * ```ts
 * import { app, window as appWindow, isNativeShell } from '@orvelin/api';
 * if (isNativeShell()) {
 *   console.log(await app.getName(), await appWindow.getCurrentWindow().innerSize());
 * }
 * ```
 *
 * @module
 */

export * as app from './app.js';
export * as core from './core.js';
export * as dpi from './dpi.js';
export * as event from './event.js';
export * as image from './image.js';
export * as menu from './menu.js';
export * as path from './path.js';
export * as webview from './webview.js';
export * as window from './window.js';

export { Channel, Resource, invoke, isNativeShell, transformCallback } from './core.js';
export type { InvokeArgs, InvokeOptions } from './core.js';
export { LogicalPosition, LogicalSize, PhysicalPosition, PhysicalSize } from './dpi.js';
export { BridgeEvent, emit, emitTo, listen, once } from './event.js';
export type { Event, EventCallback, EventTarget, UnlistenFn } from './event.js';
export { getCurrentWindow, getAllWindows } from './window.js';
export { getCurrentWebview, getAllWebviews } from './webview.js';
