import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import { BridgeEvent, emit, emitTo, listen, once, type Event, type EventTarget } from '@orvelin/api/event';

import { FakeBridge, settle } from './fake-bridge.js';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = new FakeBridge().install();
});

afterEach(() => {
  FakeBridge.uninstall();
});

describe('listen', () => {
  const targets: Array<[string, string | EventTarget | undefined, EventTarget]> = [
    ['no target: every emit', undefined, { kind: 'Any' }],
    ['a label', 'main', { kind: 'AnyLabel', label: 'main' }],
    ['a target object', { kind: 'WebviewWindow', label: 'main' }, { kind: 'WebviewWindow', label: 'main' }],
    ['the application', { kind: 'App' }, { kind: 'App' }],
  ];
  for (const [name, option, expected] of targets) {
    test(`registers the page handler and the listener (${name})`, async () => {
      await listen('doc-saved', () => {}, option === undefined ? {} : { target: option });
      const { args } = bridge.onlyCall();
      assert.deepEqual(Object.keys(args).sort(), ['event', 'handler', 'target']);
      assert.equal(args.event, 'doc-saved');
      assert.deepEqual(args.target, expected);
      assert.equal(typeof args.handler, 'number');
      assert.equal(bridge.callbacks.has(args.handler), true, 'the handler id names a registered callback');
    });
  }

  test('delivers every event to the handler with its name, payload and listener id', async () => {
    const received: Array<Event<{ width: number; height: number }>> = [];
    await listen(BridgeEvent.WINDOW_RESIZED, (event) => received.push(event));
    bridge.deliver('bridge://resize', { width: 1000, height: 700 });
    bridge.deliver('bridge://resize', { width: 900, height: 640 });
    assert.deepEqual(received, [
      { event: 'bridge://resize', payload: { width: 1000, height: 700 }, id: 0 },
      { event: 'bridge://resize', payload: { width: 900, height: 640 }, id: 0 },
    ]);
  });

  test('unlisten drops the page callback, then stops the native side; a second call does nothing', async () => {
    const received: unknown[] = [];
    const unlisten = await listen('tick', (event) => received.push(event.payload));
    const handler = bridge.onlyCall().args.handler;
    bridge.journal.length = 0;

    await unlisten();
    assert.deepEqual(bridge.journal, ['unregisterListener tick 0', 'plugin:event|unlisten']);
    assert.deepEqual(bridge.callsOf('plugin:event|unlisten')[0]!.args, { event: 'tick', eventId: 0 });
    assert.equal(bridge.callbacks.has(handler), false);
    assert.equal(bridge.deliver('tick', 1), 0, 'no native registration is left');

    await unlisten();
    assert.equal(bridge.callsOf('plugin:event|unlisten').length, 1);
    assert.deepEqual(received, []);
  });

  test('a refused listen rejects with the text unchanged and leaves no callback behind', async () => {
    const text =
      'invalid args `event` for command `listen`: only alphanumeric, \'-\', \'/\', \':\', \'_\' permitted for event names: "a b"';
    bridge.fail('plugin:event|listen', text);
    const before = bridge.callbacks.size;
    await assert.rejects(listen('a b', () => {}), (error) => error === text);
    assert.equal(bridge.callbacks.size, before);
  });

  test('an unlisten the native side refuses rejects with its text', async () => {
    const unlisten = await listen('tick', () => {});
    bridge.fail('plugin:event|unlisten', 'Command plugin:event|unlisten not allowed by ACL');
    await assert.rejects(unlisten(), (error) => error === 'Command plugin:event|unlisten not allowed by ACL');
  });
});

describe('once', () => {
  test('hands over the first event only and then ends the subscription', async () => {
    const received: unknown[] = [];
    await once('ready', (event) => received.push(event.payload));
    bridge.deliver('ready', 1);
    bridge.deliver('ready', 2);
    await settle();
    assert.deepEqual(received, [1]);
    assert.equal(bridge.listeners.size, 0);
    assert.deepEqual(bridge.journal.slice(-2), ['unregisterListener ready 0', 'plugin:event|unlisten']);
  });

  test('an event that arrives before the listen answer still ends the subscription', async () => {
    const received: unknown[] = [];
    // The native side registers the listener and an emit reaches the page
    // before the answer of the listen call does.
    bridge.handle('plugin:event|listen', (args) => {
      bridge.listeners.set(7, { event: args.event, target: args.target, handler: args.handler });
      bridge.deliver('ready', 'early');
      bridge.deliver('ready', 'second');
      return 7;
    });
    await once('ready', (event) => received.push(event.payload));
    await settle();
    assert.deepEqual(received, ['early']);
    assert.deepEqual(bridge.callsOf('plugin:event|unlisten').map((call) => call.args), [{ event: 'ready', eventId: 7 }]);
  });
});

describe('emit and emitTo', () => {
  // [what the page calls, the command, its arguments on the wire]
  const cases: Array<[string, () => Promise<void>, string, unknown]> = [
    ['emit with payload', () => emit('saved', { n: 1 }), 'plugin:event|emit', { event: 'saved', payload: { n: 1 } }],
    ['emit without payload', () => emit('saved'), 'plugin:event|emit', { event: 'saved' }],
    [
      'emitTo a label',
      () => emitTo('main', 'saved', [1, 2]),
      'plugin:event|emit_to',
      { target: { kind: 'AnyLabel', label: 'main' }, event: 'saved', payload: [1, 2] },
    ],
    [
      'emitTo a target',
      () => emitTo({ kind: 'Window', label: 'main' }, 'saved', 'x'),
      'plugin:event|emit_to',
      { target: { kind: 'Window', label: 'main' }, event: 'saved', payload: 'x' },
    ],
    [
      'emitTo the application',
      () => emitTo({ kind: 'App' }, 'saved'),
      'plugin:event|emit_to',
      { target: { kind: 'App' }, event: 'saved' },
    ],
  ];
  for (const [name, call, cmd, args] of cases) {
    test(name, async () => {
      bridge.answer(cmd, null);
      await call();
      assert.deepEqual(bridge.onlyCall(), { cmd, args, options: undefined });
    });
  }

  test('a failed emit rejects with the text unchanged', async () => {
    bridge.fail('plugin:event|emit', 'failed to send message to the webview');
    await assert.rejects(emit('saved'), (error) => error === 'failed to send message to the webview');
  });
});
