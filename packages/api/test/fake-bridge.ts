// A stand-in for the globals that Orvelin's page scripts create, so that the
// client can be run in node. It keeps a real callback table (ids, once, runCallback),
// records every call in its wire form (what JSON.stringify makes of the
// payload, as the bridge's encoder does), answers calls from per-command
// handlers, and keeps a small event registry so that listen, unlisten and
// event delivery behave as in a page.

export interface RecordedCall {
  cmd: string;
  /** The payload as it would travel: JSON text parsed back. */
  args: any;
  options: unknown;
}

/** Answers one call: returns the answer, or throws the error value (rejected unchanged). */
export type Handler = (args: any) => unknown;

interface Listener {
  event: string;
  target: unknown;
  handler: number;
}

function wireForm(payload: unknown): any {
  const text = JSON.stringify(payload, (_key, value) => {
    if (value !== null && typeof value === 'object' && '__BRIDGE_TO_IPC_KEY__' in value) {
      return value.__BRIDGE_TO_IPC_KEY__();
    }
    return value;
  });
  return text === undefined ? undefined : JSON.parse(text);
}

export class FakeBridge {
  readonly calls: RecordedCall[] = [];
  readonly callbacks = new Map<number, (data: unknown) => void>();
  /** Every call and every unregisterListener, in the order they happened. */
  readonly journal: string[] = [];
  readonly listeners = new Map<number, Listener>();
  readonly metadata = { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } };
  readonly #handlers = new Map<string, Handler>();
  #nextCallbackId = 100;
  #nextListenerId = 0;

  constructor() {
    this.handle('plugin:event|listen', (args) => {
      const id = this.#nextListenerId++;
      this.listeners.set(id, { event: args.event, target: args.target, handler: args.handler });
      return id;
    });
    this.handle('plugin:event|unlisten', (args) => {
      this.listeners.delete(args.eventId);
      return null;
    });
  }

  /** Puts the globals on `globalThis.window`, as the page scripts do. */
  install(): this {
    const bridge = this;
    const internals = {
      plugins: { path: { sep: '/', delimiter: ':' } },
      metadata: this.metadata,
      invoke: (cmd: string, payload: unknown = {}, options?: unknown) => bridge.invoke(cmd, payload, options),
      transformCallback: (callback?: (data: unknown) => void, once = false) => {
        const id = bridge.#nextCallbackId++;
        bridge.callbacks.set(id, (data) => {
          if (once) bridge.callbacks.delete(id);
          callback?.(data);
        });
        return id;
      },
      unregisterCallback: (id: number) => {
        bridge.callbacks.delete(id);
      },
      runCallback: (id: number, data: unknown) => bridge.runCallback(id, data),
    };
    (globalThis as any).window = {
      __BRIDGE_INTERNALS__: internals,
      __BRIDGE_EVENT_INTERNALS__: {
        unregisterListener: (event: string, eventId: number) => {
          bridge.journal.push(`unregisterListener ${event} ${eventId}`);
          const listener = bridge.listeners.get(eventId);
          if (listener) bridge.callbacks.delete(listener.handler);
        },
      },
      isNativeShell: true,
    };
    return this;
  }

  /** Removes the globals again. */
  static uninstall(): void {
    delete (globalThis as any).window;
  }

  /** Answers the calls of `cmd` with a handler. */
  handle(cmd: string, handler: Handler): this {
    this.#handlers.set(cmd, handler);
    return this;
  }

  /** Answers every call of `cmd` with this value. */
  answer(cmd: string, value: unknown): this {
    return this.handle(cmd, () => value);
  }

  /** Makes every call of `cmd` fail with this error value. */
  fail(cmd: string, error: unknown): this {
    return this.handle(cmd, () => {
      throw error;
    });
  }

  invoke(cmd: string, payload: unknown, options: unknown): Promise<unknown> {
    const args = wireForm(payload);
    this.calls.push({ cmd, args, options });
    this.journal.push(cmd);
    const handler = this.#handlers.get(cmd);
    // Answers come back later, as they do from the native side.
    return Promise.resolve().then(() => {
      if (!handler) throw `Command ${cmd} not found`;
      return handler(args);
    });
  }

  runCallback(id: number, data: unknown): void {
    this.callbacks.get(id)?.(data);
  }

  /** The calls of one command, oldest first. */
  callsOf(cmd: string): RecordedCall[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  /** The one call made; fails the test when there was not exactly one. */
  onlyCall(): RecordedCall {
    if (this.calls.length !== 1) {
      throw new Error(`expected one call, got ${JSON.stringify(this.calls.map((c) => c.cmd))}`);
    }
    return this.calls[0]!;
  }

  /** Sends a channel message, as the native side does: `{ message, index }`. */
  sendOnChannel(channel: string, message: unknown, index: number): void {
    this.runCallback(channelId(channel), { message, index });
  }

  /** Ends a channel, as the native side does: `{ end: true, index }`. */
  endChannel(channel: string, index: number): void {
    this.runCallback(channelId(channel), { end: true, index });
  }

  /**
   * Delivers an event to every page listener of the name whose target is one
   * of `kinds` (all when omitted), as the dispatch script does.
   */
  deliver(event: string, payload: unknown, kinds?: string[]): number {
    let delivered = 0;
    for (const [id, listener] of this.listeners) {
      const kind = (listener.target as { kind: string }).kind;
      if (listener.event !== event || (kinds && !kinds.includes(kind))) continue;
      this.runCallback(listener.handler, { event, payload, id });
      delivered += 1;
    }
    return delivered;
  }
}

/** The callback id in a channel reference `__CHANNEL__:<id>`. */
export function channelId(reference: string): number {
  const match = /^__CHANNEL__:(\d+)$/.exec(reference);
  if (!match) throw new Error(`not a channel reference: ${JSON.stringify(reference)}`);
  return Number(match[1]);
}

/** Lets pending promise reactions run. */
export function settle(): Promise<void> {
  return new Promise((resolve) => setImmediate(resolve));
}
