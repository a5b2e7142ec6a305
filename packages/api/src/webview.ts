/**
 * Web views: the page's own web view, its place in its window and the events
 * aimed at it.
 *
 * @example
 * ```ts
 * import { getCurrentWebview } from '@orvelin/api/webview';
 * const size = await getCurrentWebview().size();
 * ```
 *
 * @module
 */

import { bridgeInternals, invoke } from './core.js';
import { PhysicalPosition, PhysicalSize, type PositionValue, type SizeValue } from './dpi.js';
import { emit, emitTo, listen, once, type EventCallback, type EventTarget, type UnlistenFn } from './event.js';
import { Window, listenDragDrop, type DragDropEvent } from './window.js';

/** A web view as the bridge lists it. */
interface WebviewValue {
  window_label: string;
  label: string;
}

/**
 * A web view, named by its label, inside the window named by `windowLabel`.
 * In Orvelin the one web view `main` fills the content area of the window `main`.
 *
 * A label that names no web view makes the queries reject with `"webview not found"`.
 */
export class Webview {
  /** The web view's label. */
  readonly label: string;
  /** The label of the window that holds the web view. */
  readonly windowLabel: string;

  /**
   * @param label the label of an existing web view
   * @param windowLabel the label of its window
   */
  constructor(label: string, windowLabel: string) {
    this.label = label;
    this.windowLabel = windowLabel;
  }

  /** The web view the page runs in. */
  static getCurrent(): Webview {
    return getCurrentWebview();
  }

  /** Every web view of the application. */
  static getAll(): Promise<Webview[]> {
    return getAllWebviews();
  }

  /** The window that holds this web view. */
  window(): Window {
    return new Window(this.windowLabel);
  }

  #target(): EventTarget {
    return { kind: 'Webview', label: this.label };
  }

  /** The web view's top-left corner within its window's content area. */
  async position(): Promise<PhysicalPosition> {
    const value = await invoke<PositionValue>('plugin:webview|webview_position', { label: this.label });
    return new PhysicalPosition(value.x, value.y);
  }

  /** The web view's size. */
  async size(): Promise<PhysicalSize> {
    const value = await invoke<SizeValue>('plugin:webview|webview_size', { label: this.label });
    return new PhysicalSize(value.width, value.height);
  }

  /**
   * Listens to an event emitted to this web view (and to emits without
   * target). Window events are sent to windows, not to web views: use the
   * window's helpers for them.
   */
  listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
    return listen<T>(event, handler, { target: this.#target() });
  }

  /** Like {@link Webview.listen}, for the first event only. */
  once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
    return once<T>(event, handler, { target: this.#target() });
  }

  /** Sends an event to every listener of its name. */
  emit(event: string, payload?: unknown): Promise<void> {
    return emit(event, payload);
  }

  /** Sends an event to the listeners that a target selects. */
  emitTo(target: string | EventTarget, event: string, payload?: unknown): Promise<void> {
    return emitTo(target, event, payload);
  }

  /** Calls the handler for each step of a file drag over the web view's window. */
  onDragDropEvent(handler: EventCallback<DragDropEvent>): Promise<UnlistenFn> {
    return listenDragDrop(this.#target(), handler);
  }
}

/** The web view the page runs in. */
export function getCurrentWebview(): Webview {
  const metadata = bridgeInternals().metadata;
  return new Webview(metadata.currentWebview.label, metadata.currentWindow.label);
}

/** Every web view of the application. */
export async function getAllWebviews(): Promise<Webview[]> {
  const webviews = await invoke<WebviewValue[]>('plugin:webview|get_all_webviews');
  return webviews.map((webview) => new Webview(webview.label, webview.window_label));
}
