/**
 * Windows: what a page may ask about its window (title, size, position,
 * state, theme, monitors) and typed helpers for the window events.
 *
 * Pages may query windows but not change them: the commands that would move,
 * resize, hide or close a window are refused by Orvelin's permissions. The
 * one action allowed is {@link Window.toggleMaximize}.
 *
 * @example
 * ```ts
 * import { getCurrentWindow } from '@orvelin/api/window';
 * const win = getCurrentWindow();
 * const size = await win.innerSize();
 * await win.onResized(({ payload }) => console.log(payload.width, payload.height));
 * ```
 *
 * @module
 */

import { bridgeInternals, invoke } from './core.js';
import { PhysicalPosition, PhysicalSize, type PositionValue, type SizeValue } from './dpi.js';
import {
  BridgeEvent,
  emit,
  emitTo,
  listen,
  once,
  type DragPayload,
  type Event,
  type EventCallback,
  type EventTarget,
  type ScaleChangePayload,
  type UnlistenFn,
} from './event.js';

/** The appearance of a window. */
export type Theme = 'light' | 'dark';

/** A display, in physical pixels. */
export interface Monitor {
  /** The display's name (its model where the system reports one). */
  name: string | null;
  /** The display's size. */
  size: PhysicalSize;
  /** The display's top-left corner on the desktop. */
  position: PhysicalPosition;
  /** The part of the display that panels and docks leave free. */
  workArea: { position: PhysicalPosition; size: PhysicalSize };
  /** The display's scale factor. */
  scaleFactor: number;
}

/** A monitor as the bridge answers it. */
interface MonitorValue {
  name: string | null;
  size: SizeValue;
  position: PositionValue;
  workArea: { position: PositionValue; size: SizeValue };
  scaleFactor: number;
}

function toSize(value: SizeValue): PhysicalSize {
  return new PhysicalSize(value.width, value.height);
}

function toPosition(value: PositionValue): PhysicalPosition {
  return new PhysicalPosition(value.x, value.y);
}

function toMonitor(value: MonitorValue | null): Monitor | null {
  if (value === null) return null;
  return {
    name: value.name,
    size: toSize(value.size),
    position: toPosition(value.position),
    workArea: { position: toPosition(value.workArea.position), size: toSize(value.workArea.size) },
    scaleFactor: value.scaleFactor,
  };
}

/** The scale factor and new inner size after the window moved to a display of another scale. */
export interface ScaleFactorChanged {
  scaleFactor: number;
  size: PhysicalSize;
}

/** One step of a file drag over the window, in physical pixels. */
export type DragDropEvent =
  | { type: 'enter'; paths: string[]; position: PhysicalPosition }
  | { type: 'over'; position: PhysicalPosition }
  | { type: 'drop'; paths: string[]; position: PhysicalPosition }
  | { type: 'leave' };

/** The label of the window the page runs in. */
function currentWindowLabel(): string {
  return bridgeInternals().metadata.currentWindow.label;
}

/** Listens to several events with one handler each and ends them all together. */
async function listenAll(subscriptions: Array<Promise<UnlistenFn>>): Promise<UnlistenFn> {
  const settled = await Promise.allSettled(subscriptions);
  const stops = settled.flatMap((result) => (result.status === 'fulfilled' ? [result.value] : []));
  const failure = settled.find((result): result is PromiseRejectedResult => result.status === 'rejected');
  const stopAll: UnlistenFn = async () => {
    await Promise.all(stops.map((stop) => stop()));
  };
  if (failure) {
    // Half a subscription is no use to the caller: undo what did register.
    await stopAll().catch(() => {});
    throw failure.reason;
  }
  return stopAll;
}

/**
 * The drag-and-drop events of one label as one stream of {@link DragDropEvent}s.
 * Drag events are sent to every listener of the window's label.
 */
export function listenDragDrop(
  target: EventTarget,
  handler: EventCallback<DragDropEvent>,
): Promise<UnlistenFn> {
  const options = { target };
  const forward = <T>(make: (payload: T) => DragDropEvent) => (event: Event<T>) =>
    handler({ event: event.event, id: event.id, payload: make(event.payload) });
  return listenAll([
    listen<DragPayload>(
      BridgeEvent.DRAG_ENTER,
      forward<DragPayload>((p) => ({ type: 'enter', paths: p.paths, position: toPosition(p.position) })),
      options,
    ),
    listen<{ position: PositionValue }>(
      BridgeEvent.DRAG_OVER,
      forward<{ position: PositionValue }>((p) => ({ type: 'over', position: toPosition(p.position) })),
      options,
    ),
    listen<DragPayload>(
      BridgeEvent.DRAG_DROP,
      forward<DragPayload>((p) => ({ type: 'drop', paths: p.paths, position: toPosition(p.position) })),
      options,
    ),
    listen<null>(BridgeEvent.DRAG_LEAVE, forward<null>(() => ({ type: 'leave' })), options),
  ]);
}

/**
 * A window, named by its label. The page's own window is
 * {@link getCurrentWindow}; in Orvelin it is labelled `main`.
 *
 * Every query asks the native side at the time of the call. A label that
 * names no window makes the queries reject with `"window not found"`.
 */
export class Window {
  /** The window's label. */
  readonly label: string;

  /** @param label the label of an existing window */
  constructor(label: string) {
    this.label = label;
  }

  /** The window the page runs in. */
  static getCurrent(): Window {
    return getCurrentWindow();
  }

  /** Every window of the application. */
  static getAll(): Promise<Window[]> {
    return getAllWindows();
  }

  /** The window with this label, or null when there is none. */
  static async getByLabel(label: string): Promise<Window | null> {
    const windows = await getAllWindows();
    return windows.find((window) => window.label === label) ?? null;
  }

  #query<T>(command: string): Promise<T> {
    return invoke<T>(`plugin:window|${command}`, { label: this.label });
  }

  /** The listener target of this window's own events. */
  #target(): EventTarget {
    return { kind: 'Window', label: this.label };
  }

  /** The window's title. */
  title(): Promise<string> {
    return this.#query('title');
  }

  /** The scale factor of the display the window is on. */
  scaleFactor(): Promise<number> {
    return this.#query('scale_factor');
  }

  /** The top-left corner of the content area on the desktop. */
  async innerPosition(): Promise<PhysicalPosition> {
    return toPosition(await this.#query<PositionValue>('inner_position'));
  }

  /** The top-left corner of the whole window, frame included. */
  async outerPosition(): Promise<PhysicalPosition> {
    return toPosition(await this.#query<PositionValue>('outer_position'));
  }

  /** The size of the content area. */
  async innerSize(): Promise<PhysicalSize> {
    return toSize(await this.#query<SizeValue>('inner_size'));
  }

  /** The size of the whole window, title bar and frame included. */
  async outerSize(): Promise<PhysicalSize> {
    return toSize(await this.#query<SizeValue>('outer_size'));
  }

  /** Whether the window is fullscreen. */
  isFullscreen(): Promise<boolean> {
    return this.#query('is_fullscreen');
  }

  /** Whether the window is minimized. */
  isMinimized(): Promise<boolean> {
    return this.#query('is_minimized');
  }

  /** Whether the window is maximized. */
  isMaximized(): Promise<boolean> {
    return this.#query('is_maximized');
  }

  /** Whether the window has the keyboard focus. */
  isFocused(): Promise<boolean> {
    return this.#query('is_focused');
  }

  /** Whether the window has its title bar and border. */
  isDecorated(): Promise<boolean> {
    return this.#query('is_decorated');
  }

  /** Whether the user may resize the window. */
  isResizable(): Promise<boolean> {
    return this.#query('is_resizable');
  }

  /** Whether the window can be maximized. */
  isMaximizable(): Promise<boolean> {
    return this.#query('is_maximizable');
  }

  /** Whether the window can be minimized. */
  isMinimizable(): Promise<boolean> {
    return this.#query('is_minimizable');
  }

  /** Whether the window can be closed by the user. */
  isClosable(): Promise<boolean> {
    return this.#query('is_closable');
  }

  /** Whether the window is shown. */
  isVisible(): Promise<boolean> {
    return this.#query('is_visible');
  }

  /** Whether the window accepts user input. */
  isEnabled(): Promise<boolean> {
    return this.#query('is_enabled');
  }

  /** Whether the window stays above other windows. */
  isAlwaysOnTop(): Promise<boolean> {
    return this.#query('is_always_on_top');
  }

  /** The window's appearance. */
  theme(): Promise<Theme> {
    return this.#query('theme');
  }

  /** The display the window is on, or null. */
  async currentMonitor(): Promise<Monitor | null> {
    return toMonitor(await this.#query<MonitorValue | null>('current_monitor'));
  }

  /** The primary display. */
  async primaryMonitor(): Promise<Monitor | null> {
    return toMonitor(await this.#query<MonitorValue | null>('primary_monitor'));
  }

  /** Every display, in the system's order. */
  async availableMonitors(): Promise<Monitor[]> {
    const monitors = await this.#query<MonitorValue[]>('available_monitors');
    return monitors.map((monitor) => toMonitor(monitor) as Monitor);
  }

  /**
   * Maximizes the window, or restores it when it is maximized; nothing
   * happens when the window is not resizable. (This is what double-clicking a
   * `data-bridge-drag-region` element does.)
   */
  async toggleMaximize(): Promise<void> {
    await this.#query<null>('internal_toggle_maximize');
  }

  /**
   * Listens to an event emitted to this window (and to emits without target).
   * Do not listen to `bridge://close-requested` this way: such a listener keeps
   * the window open. Use {@link Window.onCloseRequested}.
   */
  listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
    return listen<T>(event, handler, { target: this.#target() });
  }

  /** Like {@link Window.listen}, for the first event only. */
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

  /** Calls the handler with the new inner size whenever the window is resized. */
  onResized(handler: EventCallback<PhysicalSize>): Promise<UnlistenFn> {
    return this.listen<SizeValue>(BridgeEvent.WINDOW_RESIZED, (event) =>
      handler({ ...event, payload: toSize(event.payload) }),
    );
  }

  /** Calls the handler with the new outer position whenever the window moves. */
  onMoved(handler: EventCallback<PhysicalPosition>): Promise<UnlistenFn> {
    return this.listen<PositionValue>(BridgeEvent.WINDOW_MOVED, (event) =>
      handler({ ...event, payload: toPosition(event.payload) }),
    );
  }

  /** Calls the handler with true when the window gains focus and false when it loses it. */
  onFocusChanged(handler: EventCallback<boolean>): Promise<UnlistenFn> {
    return listenAll([
      this.listen<null>(BridgeEvent.WINDOW_FOCUS, (event) => handler({ ...event, payload: true })),
      this.listen<null>(BridgeEvent.WINDOW_BLUR, (event) => handler({ ...event, payload: false })),
    ]);
  }

  /**
   * Tells the page that the user asked to close a window; the window then
   * closes as usual. (Pages may not close windows, so a page that kept one
   * open could never let it go: this helper only observes.)
   */
  onCloseRequested(handler: EventCallback<null>): Promise<UnlistenFn> {
    // A listener aimed at this window would hold it open; one of kind Any hears
    // the request without holding anything.
    return listen<null>(BridgeEvent.WINDOW_CLOSE_REQUESTED, handler, { target: { kind: 'Any' } });
  }

  /** Calls the handler when the window's scale factor changes. */
  onScaleChanged(handler: EventCallback<ScaleFactorChanged>): Promise<UnlistenFn> {
    return this.listen<ScaleChangePayload>(BridgeEvent.WINDOW_SCALE_FACTOR_CHANGED, (event) =>
      handler({
        ...event,
        payload: { scaleFactor: event.payload.scaleFactor, size: toSize(event.payload.size) },
      }),
    );
  }

  /** Calls the handler with the new appearance when the system theme changes. */
  onThemeChanged(handler: EventCallback<Theme>): Promise<UnlistenFn> {
    return this.listen<Theme>(BridgeEvent.WINDOW_THEME_CHANGED, handler);
  }

  /** Calls the handler for each step of a file drag over the window. */
  onDragDropEvent(handler: EventCallback<DragDropEvent>): Promise<UnlistenFn> {
    return listenDragDrop(this.#target(), handler);
  }
}

/** The window the page runs in. */
export function getCurrentWindow(): Window {
  return new Window(currentWindowLabel());
}

/** Every window of the application (in Orvelin: the one window `main`). */
export async function getAllWindows(): Promise<Window[]> {
  const labels = await invoke<string[]>('plugin:window|get_all_windows');
  return labels.map((label) => new Window(label));
}

/** The display the page's window is on, or null. */
export async function currentMonitor(): Promise<Monitor | null> {
  return getCurrentWindow().currentMonitor();
}

/** The primary display. */
export async function primaryMonitor(): Promise<Monitor | null> {
  return getCurrentWindow().primaryMonitor();
}

/** Every display, in the system's order. */
export async function availableMonitors(): Promise<Monitor[]> {
  return getCurrentWindow().availableMonitors();
}

/**
 * The first display that contains a desktop point, or null.
 *
 * @param x distance from the left of the desktop
 * @param y distance from the top of the desktop
 */
export async function monitorFromPoint(x: number, y: number): Promise<Monitor | null> {
  return toMonitor(await invoke<MonitorValue | null>('plugin:window|monitor_from_point', { x, y }));
}

/** Where the mouse pointer is on the desktop, in physical pixels (fractional). */
export async function cursorPosition(): Promise<PhysicalPosition> {
  return toPosition(await invoke<PositionValue>('plugin:window|cursor_position'));
}
