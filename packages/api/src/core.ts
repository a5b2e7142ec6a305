/**
 * The call path of the page bridge: {@link invoke}, channels, callbacks and
 * the {@link Resource} base class of everything that lives in a native
 * resource table.
 *
 * Every function here reads the bridge globals at the moment it is called,
 * never at import time, so this module can be imported by code that also runs
 * in an ordinary browser tab (check {@link isNativeShell} first).
 *
 * @module
 */

/** Headers that a call may carry: a `Headers` object, pairs or a plain record. */
export type InvokeHeaders = Headers | Array<[string, string]> | Record<string, string>;

/** Options of a bridge call. */
export interface InvokeOptions {
  /** Extra request headers of the call. */
  headers: InvokeHeaders;
}

/**
 * The payload of a call. An object travels as JSON and its members are the
 * command's named arguments; an array or binary value travels as raw bytes
 * (no built-in command reads those).
 */
export type InvokeArgs = Record<string, unknown> | number[] | ArrayBuffer | Uint8Array;

/** The members of `window.__BRIDGE_INTERNALS__` that this client relies on. */
export interface BridgeInternals {
  invoke<T>(cmd: string, payload?: InvokeArgs, options?: InvokeOptions): Promise<T>;
  transformCallback<T>(callback?: (response: T) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  runCallback(id: number, data: unknown): void;
  metadata: {
    currentWindow: { label: string };
    currentWebview: { label: string };
  };
  plugins: { path?: { sep: string; delimiter: string } };
}

/** The members of `window.__BRIDGE_EVENT_INTERNALS__`. */
export interface BridgeEventInternals {
  unregisterListener(event: string, eventId: number): void;
}

/** The globals that the bridge places into every page. */
export interface BridgeGlobals {
  __BRIDGE_INTERNALS__?: BridgeInternals;
  __BRIDGE_EVENT_INTERNALS__?: BridgeEventInternals;
  isNativeShell?: boolean;
}

/**
 * The text of the error that calls made outside the desktop wrapper reject
 * with (an `Error` whose `message` is this text).
 */
export const NO_BRIDGE_MESSAGE =
  'the Orvelin page bridge is not available: this page is not running inside Orvelin desktop';

/** The prefix of a channel reference, `__CHANNEL__:<callback id>`. */
export const CHANNEL_PREFIX = '__CHANNEL__:';

/**
 * The member name that the bridge's payload encoder calls to turn an object
 * into its wire value.
 */
export const SERIALIZE_TO_IPC_KEY = '__BRIDGE_TO_IPC_KEY__';

function globals(): BridgeGlobals | undefined {
  return (globalThis as { window?: BridgeGlobals }).window;
}

/**
 * `window.__BRIDGE_INTERNALS__`.
 *
 * @throws Error with {@link NO_BRIDGE_MESSAGE} when the page runs outside the wrapper.
 */
export function bridgeInternals(): BridgeInternals {
  const internals = globals()?.__BRIDGE_INTERNALS__;
  if (!internals || typeof internals.invoke !== 'function') {
    throw new Error(NO_BRIDGE_MESSAGE);
  }
  return internals;
}

/** `window.__BRIDGE_EVENT_INTERNALS__`, or undefined outside the wrapper. */
export function bridgeEventInternals(): BridgeEventInternals | undefined {
  return globals()?.__BRIDGE_EVENT_INTERNALS__;
}

/** True when the page runs inside Orvelin desktop, whose bridge scripts set `window.isNativeShell`. */
export function isNativeShell(): boolean {
  return globals()?.isNativeShell === true;
}

/**
 * Calls a native command and resolves with its answer.
 *
 * A refused or failed call rejects with the bridge's error value exactly as
 * the bridge gave it: for the built-in commands a string such as
 * `"Command plugin:window|set_title not allowed by ACL"`. Outside the wrapper
 * the promise rejects with an `Error` carrying {@link NO_BRIDGE_MESSAGE}.
 *
 * @example
 * ```ts
 * const size = await invoke<{ width: number; height: number }>('plugin:window|inner_size');
 * ```
 *
 * @param cmd the command key, `plugin:<group>|<command>`
 * @param args the command's named arguments
 * @param options extra headers of the call
 */
export function invoke<T>(cmd: string, args: InvokeArgs = {}, options?: InvokeOptions): Promise<T> {
  let internals: BridgeInternals;
  try {
    internals = bridgeInternals();
  } catch (error) {
    return Promise.reject(error);
  }
  return internals.invoke<T>(cmd, args, options);
}

/**
 * Registers a function in the page's callback table and returns its id, the
 * number that native code uses to call it.
 *
 * @param callback called with the data of each call
 * @param once when true, the id is removed before its first call
 */
export function transformCallback<T = unknown>(callback?: (response: T) => void, once = false): number {
  return bridgeInternals().transformCallback<T>(callback, once);
}

/** Removes a callback id made by {@link transformCallback}; unknown ids are ignored. */
export function unregisterCallback(id: number): void {
  globals()?.__BRIDGE_INTERNALS__?.unregisterCallback(id);
}

/** What native code sends to a channel's callback: a message, or the end of the stream. */
export type ChannelMessage<T> = { message: T; index: number } | { end: true; index: number };

/**
 * A stream of messages from native code to the page.
 *
 * Pass the channel as a command argument: it travels as the text
 * `__CHANNEL__:<id>`. Native code numbers the messages it sends from 0; they
 * may reach the page out of order, and the channel hands them to
 * {@link Channel.onmessage} strictly by that number. After the end message,
 * once every earlier message has been handed over, the channel removes its
 * callback from the page.
 *
 * @example
 * ```ts
 * const channel = new Channel<string>((id) => console.log('chosen', id));
 * await invoke('plugin:menu|new', { kind: 'MenuItem', options: { text: 'Hi' }, handler: channel });
 * ```
 */
export class Channel<T = unknown> {
  /** The callback id that names this channel. */
  readonly id: number;
  #onmessage: (response: T) => void;
  #nextIndex = 0;
  #pending = new Map<number, T>();
  #endIndex: number | undefined;
  #closed = false;

  /** @param onmessage the handler of each message, in order (can be set later) */
  constructor(onmessage?: (response: T) => void) {
    this.#onmessage = onmessage ?? (() => {});
    this.id = transformCallback<ChannelMessage<T>>((raw) => this.#receive(raw));
  }

  /** The handler of each message, called in the order native code sent them. */
  get onmessage(): (response: T) => void {
    return this.#onmessage;
  }

  set onmessage(handler: (response: T) => void) {
    this.#onmessage = handler;
  }

  /** True once the end of the stream has been handed over. */
  get closed(): boolean {
    return this.#closed;
  }

  #receive(raw: ChannelMessage<T>): void {
    if (this.#closed || typeof raw !== 'object' || raw === null) return;
    const index = raw.index;
    // Anything before the next expected index was delivered already; a
    // repeated index must not be handed over twice.
    if (!Number.isSafeInteger(index) || index < this.#nextIndex) return;
    if ('end' in raw && raw.end === true) {
      this.#endIndex = index;
    } else if ('message' in raw) {
      this.#pending.set(index, raw.message);
    } else {
      return;
    }
    this.#drain();
  }

  #drain(): void {
    while (this.#pending.has(this.#nextIndex)) {
      const message = this.#pending.get(this.#nextIndex) as T;
      this.#pending.delete(this.#nextIndex);
      this.#nextIndex += 1;
      // A throwing handler must not hold back the messages queued behind it.
      try {
        this.#onmessage(message);
      } catch (error) {
        console.error(error);
      }
    }
    if (this.#endIndex !== undefined && this.#endIndex <= this.#nextIndex) {
      this.#closed = true;
      this.#pending.clear();
      unregisterCallback(this.id);
    }
  }

  /** The wire form, `__CHANNEL__:<id>`. */
  toJSON(): string {
    return `${CHANNEL_PREFIX}${this.id}`;
  }

  /** The wire form, for the bridge's payload encoder. */
  [SERIALIZE_TO_IPC_KEY](): string {
    return this.toJSON();
  }
}

/**
 * A native object that the page names by a resource id (images, menus, menu
 * items). It stays alive on the native side until {@link Resource.close} is
 * called or the application exits.
 */
export class Resource {
  readonly #rid: number;

  /** @param rid the resource id that native code answered */
  constructor(rid: number) {
    this.#rid = rid;
  }

  /** The resource id. */
  get rid(): number {
    return this.#rid;
  }

  /**
   * Removes the resource from the native table. A menu or item that is still
   * shown stays shown; the id is invalid afterwards.
   */
  async close(): Promise<void> {
    await invoke<null>('plugin:resources|close', { rid: this.#rid });
  }
}
