/**
 * Events between the page and the native side: listen to the window events
 * that Orvelin sends (`bridge://resize`, ...) and to events that pages emit.
 *
 * @example
 * ```ts
 * import { listen, BridgeEvent } from '@orvelin/api/event';
 * const unlisten = await listen(BridgeEvent.WINDOW_RESIZED, (event) => {
 *   console.log(event.payload.width, event.payload.height);
 * });
 * // later
 * await unlisten();
 * ```
 *
 * @module
 */

import { bridgeEventInternals, invoke, transformCallback, unregisterCallback } from './core.js';
import type { PositionValue, SizeValue } from './dpi.js';

/**
 * Which listeners an event is for (as an emit target) or which emits a
 * listener hears (as a listener target), by `kind`:
 *
 * - `Any`: every listener, every emit;
 * - `AnyLabel`: anything with that label (window, web view or both);
 * - `App`: the application;
 * - `Window`, `Webview`, `WebviewWindow`: that kind with that label.
 *
 * Listeners of every kind also receive emits that name no target.
 */
export type EventTarget =
  | { kind: 'Any' }
  | { kind: 'AnyLabel'; label: string }
  | { kind: 'App' }
  | { kind: 'Window'; label: string }
  | { kind: 'Webview'; label: string }
  | { kind: 'WebviewWindow'; label: string };

/** An event as a listener receives it. */
export interface Event<T> {
  /** The event name. */
  event: string;
  /** The listener id this delivery is for (the id `listen` registered). */
  id: number;
  /** The payload (null when the emit had none). */
  payload: T;
}

/** A listener's handler. */
export type EventCallback<T> = (event: Event<T>) => void;

/**
 * Ends a subscription: removes the handler from the page and tells the
 * native side to stop sending. Calling it again does nothing.
 */
export type UnlistenFn = () => Promise<void>;

/** Options of {@link listen} and {@link once}. */
export interface Options {
  /**
   * The emits to hear: a target, or a label (short for `{ kind: 'AnyLabel', label }`).
   * Default: `{ kind: 'Any' }`, every emit of the name.
   */
  target?: string | EventTarget;
}

/** The names of the events that Orvelin itself sends. */
export const BridgeEvent = {
  /** The window's inner size changed; payload `{ width, height }` in physical pixels. */
  WINDOW_RESIZED: 'bridge://resize',
  /** The window moved; payload `{ x, y }`, the new outer position in physical pixels. */
  WINDOW_MOVED: 'bridge://move',
  /**
   * The user asked to close the window; payload null. A listener whose
   * target is this window (`Window` or `WebviewWindow` with its label) keeps
   * the window open, and pages are not allowed to close windows: use
   * `getCurrentWindow().onCloseRequested`, which only observes.
   */
  WINDOW_CLOSE_REQUESTED: 'bridge://close-requested',
  /** The window was destroyed; payload null. */
  WINDOW_DESTROYED: 'bridge://destroyed',
  /** The window gained focus; payload null. */
  WINDOW_FOCUS: 'bridge://focus',
  /** The window lost focus; payload null. */
  WINDOW_BLUR: 'bridge://blur',
  /** The window's scale factor changed; payload `{ scaleFactor, size }`. */
  WINDOW_SCALE_FACTOR_CHANGED: 'bridge://scale-change',
  /** The system appearance changed; payload `"light"` or `"dark"`. */
  WINDOW_THEME_CHANGED: 'bridge://theme-changed',
  /** A window was created; payload `{ label }`. */
  WINDOW_CREATED: 'bridge://window-created',
  /** A web view was created; payload `{ label }`. */
  WEBVIEW_CREATED: 'bridge://webview-created',
  /** Files are dragged into the window; payload `{ paths, position }`. */
  DRAG_ENTER: 'bridge://drag-enter',
  /** A drag moves over the window; payload `{ position }`. */
  DRAG_OVER: 'bridge://drag-over',
  /** Files were dropped on the window; payload `{ paths, position }`. */
  DRAG_DROP: 'bridge://drag-drop',
  /** The drag left the window or was cancelled; payload null. */
  DRAG_LEAVE: 'bridge://drag-leave',
} as const;

/** One of the names in {@link BridgeEvent}. */
export type BridgeEventName = (typeof BridgeEvent)[keyof typeof BridgeEvent];

/** The payload of `bridge://scale-change`. */
export interface ScaleChangePayload {
  scaleFactor: number;
  size: SizeValue;
}

/** The payload of `bridge://drag-enter` and `bridge://drag-drop`. */
export interface DragPayload {
  /** Absolute paths of the dragged files. */
  paths: string[];
  /** The pointer, in physical pixels (fractional). */
  position: PositionValue;
}

/** The payload of each built-in event, by name. */
export interface BridgeEventPayloads {
  'bridge://resize': SizeValue;
  'bridge://move': PositionValue;
  'bridge://close-requested': null;
  'bridge://destroyed': null;
  'bridge://focus': null;
  'bridge://blur': null;
  'bridge://scale-change': ScaleChangePayload;
  'bridge://theme-changed': 'light' | 'dark';
  'bridge://window-created': { label: string };
  'bridge://webview-created': { label: string };
  'bridge://drag-enter': DragPayload;
  'bridge://drag-over': { position: PositionValue };
  'bridge://drag-drop': DragPayload;
  'bridge://drag-leave': null;
}

/** The target a label or target option stands for; no option means every emit. */
export function toEventTarget(target: string | EventTarget | undefined): EventTarget {
  if (target === undefined) return { kind: 'Any' };
  if (typeof target === 'string') return { kind: 'AnyLabel', label: target };
  return target;
}

/**
 * Stops one native subscription by its listener id: drops the page callback
 * (`__BRIDGE_EVENT_INTERNALS__.unregisterListener`), then asks the native side
 * to stop sending (`plugin:event|unlisten`).
 */
export async function unlisten(event: string, eventId: number): Promise<void> {
  bridgeEventInternals()?.unregisterListener(event, eventId);
  await invoke<null>('plugin:event|unlisten', { event, eventId });
}

/**
 * Listens to an event. Resolves, once the native side has registered the
 * listener, with the function that ends the subscription.
 *
 * Event names are letters, digits, `-`, `/`, `:` and `_`; any other name
 * rejects with the bridge's error text.
 *
 * @param event the event name, for example {@link BridgeEvent.WINDOW_RESIZED}
 * @param handler called with every event that reaches this listener
 * @param options which emits to hear (default: all of this name)
 */
export function listen<K extends BridgeEventName>(
  event: K,
  handler: EventCallback<BridgeEventPayloads[K]>,
  options?: Options,
): Promise<UnlistenFn>;
export function listen<T>(event: string, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>;
export async function listen<T>(event: string, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn> {
  const target = toEventTarget(options?.target);
  const handlerId = transformCallback<Event<T>>(handler);
  let eventId: number;
  try {
    eventId = await invoke<number>('plugin:event|listen', { event, target, handler: handlerId });
  } catch (error) {
    // Nothing was registered natively: the page callback would only leak.
    unregisterCallback(handlerId);
    throw error;
  }
  let stopped = false;
  return async () => {
    if (stopped) return;
    stopped = true;
    await unlisten(event, eventId);
  };
}

/**
 * Listens to the first event of a name only: the handler runs once and the
 * subscription then ends by itself.
 *
 * @param event the event name
 * @param handler called with the first event
 * @param options which emits to hear (default: all of this name)
 */
export function once<K extends BridgeEventName>(
  event: K,
  handler: EventCallback<BridgeEventPayloads[K]>,
  options?: Options,
): Promise<UnlistenFn>;
export function once<T>(event: string, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn>;
export async function once<T>(event: string, handler: EventCallback<T>, options?: Options): Promise<UnlistenFn> {
  let fired = false;
  let stop: UnlistenFn | undefined;
  const stopQuietly = (fn: UnlistenFn) => {
    // Nothing useful can be done about a failed unlisten here: the handler
    // ignores later events anyway.
    fn().catch(() => {});
  };
  stop = await listen<T>(
    event,
    (received) => {
      if (fired) return;
      fired = true;
      // The event can arrive before the answer of the listen call; the
      // subscription is then ended as soon as that answer is in.
      if (stop) stopQuietly(stop);
      handler(received);
    },
    options,
  );
  if (fired) stopQuietly(stop);
  return stop;
}

/**
 * Sends an event to every listener of its name, in every page and window.
 *
 * @param event the event name
 * @param payload any JSON value (absent: null)
 */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke<null>('plugin:event|emit', { event, payload });
}

/**
 * Sends an event to the listeners that a target selects (and to listeners
 * of kind `Any`).
 *
 * @param target a target, or a label (short for `{ kind: 'AnyLabel', label }`)
 * @param event the event name
 * @param payload any JSON value (absent: null)
 */
export async function emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void> {
  await invoke<null>('plugin:event|emit_to', { target: toEventTarget(target), event, payload });
}
