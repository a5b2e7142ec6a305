import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import { Channel, NO_BRIDGE_MESSAGE, Resource, invoke, isNativeShell, transformCallback } from '@orvelin/api/core';

import { FakeBridge } from './fake-bridge.js';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = new FakeBridge().install();
});

afterEach(() => {
  FakeBridge.uninstall();
});

describe('invoke', () => {
  test('hands the command, its arguments and options to the bridge and resolves with the answer', async () => {
    bridge.answer('plugin:app|version', '0.34.24');
    const options = { headers: { 'X-Trace': '1' } };
    assert.equal(await invoke('plugin:app|version', { a: 1 }, options), '0.34.24');
    assert.deepEqual(bridge.onlyCall(), { cmd: 'plugin:app|version', args: { a: 1 }, options });
  });

  test('sends an empty object when no arguments are given', async () => {
    bridge.answer('plugin:window|title', 'Orvelin');
    await invoke('plugin:window|title');
    assert.deepEqual(bridge.onlyCall().args, {});
  });

  test('rejects with the error value exactly as the bridge gave it', async () => {
    const errors: unknown[] = [
      'Command plugin:window|set_title not allowed by ACL',
      'invalid args `label` for command `title`: invalid type: integer `1`, expected a string',
      { code: 7, text: 'structured' },
      null,
    ];
    for (const error of errors) {
      bridge.fail('plugin:any|thing', error);
      await assert.rejects(invoke('plugin:any|thing'), (reason) => {
        assert.deepEqual(reason, error);
        return true;
      });
    }
  });

  test('outside the wrapper, rejects with an Error instead of throwing', async () => {
    FakeBridge.uninstall();
    assert.equal(isNativeShell(), false);
    const pending = invoke('plugin:app|name');
    await assert.rejects(pending, { message: NO_BRIDGE_MESSAGE });
  });

  test('isNativeShell reads the flag the page scripts set', () => {
    assert.equal(isNativeShell(), true);
  });
});

describe('transformCallback', () => {
  test('registers a callback that native code can call by id, once or repeatedly', () => {
    const seen: unknown[] = [];
    const repeated = transformCallback((data) => seen.push(['repeated', data]));
    const single = transformCallback((data) => seen.push(['once', data]), true);
    bridge.runCallback(repeated, 1);
    bridge.runCallback(repeated, 2);
    bridge.runCallback(single, 3);
    bridge.runCallback(single, 4);
    assert.deepEqual(seen, [['repeated', 1], ['repeated', 2], ['once', 3]]);
  });
});

describe('Channel', () => {
  test('travels as "__CHANNEL__:<id>" through JSON and through the bridge encoder', async () => {
    const channel = new Channel();
    assert.equal(JSON.stringify({ handler: channel }), `{"handler":"__CHANNEL__:${channel.id}"}`);
    assert.equal(channel.__BRIDGE_TO_IPC_KEY__(), `__CHANNEL__:${channel.id}`);
    bridge.answer('plugin:test|stream', null);
    await invoke('plugin:test|stream', { channel });
    assert.deepEqual(bridge.onlyCall().args, { channel: `__CHANNEL__:${channel.id}` });
  });

  // Each case: the order in which messages (numbers) and the end ('end') reach
  // the page, each with its index; delivery must follow the indexes.
  const orders: Array<[string, Array<[number | 'end', number]>]> = [
    ['in order', [[10, 0], [11, 1], [12, 2], ['end', 3]]],
    ['reversed', [['end', 3], [12, 2], [11, 1], [10, 0]]],
    ['shuffled', [[11, 1], [10, 0], ['end', 3], [12, 2]]],
    ['repeated indexes', [[10, 0], [10, 0], [12, 2], [11, 1], [12, 2], ['end', 3], [11, 1]]],
  ];
  for (const [name, arrivals] of orders) {
    test(`hands messages over by index and closes after the end (${name})`, () => {
      const received: number[] = [];
      const channel = new Channel<number>((message) => received.push(message));
      const reference = channel.toJSON();
      for (const [message, index] of arrivals) {
        if (message === 'end') bridge.endChannel(reference, index);
        else bridge.sendOnChannel(reference, message, index);
      }
      assert.deepEqual(received, [10, 11, 12]);
      assert.equal(channel.closed, true);
      assert.equal(bridge.callbacks.has(channel.id), false, 'the callback is removed after the end');
    });
  }

  test('stays open while messages before the end are missing', () => {
    const received: string[] = [];
    const channel = new Channel<string>((message) => received.push(message));
    bridge.endChannel(channel.toJSON(), 2);
    bridge.sendOnChannel(channel.toJSON(), 'b', 1);
    assert.deepEqual(received, []);
    assert.equal(channel.closed, false);
    assert.equal(bridge.callbacks.has(channel.id), true);
    bridge.sendOnChannel(channel.toJSON(), 'a', 0);
    assert.deepEqual(received, ['a', 'b']);
    assert.equal(channel.closed, true);
  });

  test('an empty stream closes on its end message alone', () => {
    const channel = new Channel();
    bridge.endChannel(channel.toJSON(), 0);
    assert.equal(channel.closed, true);
    assert.equal(bridge.callbacks.has(channel.id), false);
  });

  test('a handler set after construction receives the messages; a throwing handler does not stop the stream', (t) => {
    const errors: unknown[] = [];
    t.mock.method(console, 'error', (error: unknown) => errors.push(error));
    const channel = new Channel<number>();
    const received: number[] = [];
    channel.onmessage = (message) => {
      received.push(message);
      if (message === 1) throw new Error('handler fault');
    };
    bridge.sendOnChannel(channel.toJSON(), 2, 2);
    bridge.sendOnChannel(channel.toJSON(), 1, 1);
    bridge.sendOnChannel(channel.toJSON(), 0, 0);
    assert.deepEqual(received, [0, 1, 2]);
    assert.equal(errors.length, 1);
  });

  test('ignores values that are not channel messages', () => {
    const received: unknown[] = [];
    const channel = new Channel((message) => received.push(message));
    for (const junk of [null, 5, 'text', {}, { index: 'x', message: 1 }, { index: -1, message: 1 }, { index: 0 }]) {
      bridge.runCallback(channel.id, junk);
    }
    bridge.sendOnChannel(channel.toJSON(), 'real', 0);
    assert.deepEqual(received, ['real']);
  });
});

describe('Resource', () => {
  test('close sends the resource id to "plugin:resources|close" and passes its error on unchanged', async () => {
    bridge.answer('plugin:resources|close', null);
    const resource = new Resource(4242);
    await resource.close();
    assert.deepEqual(bridge.onlyCall(), { cmd: 'plugin:resources|close', args: { rid: 4242 }, options: undefined });

    bridge.fail('plugin:resources|close', 'The resource id 4242 is invalid.');
    await assert.rejects(resource.close(), (error) => error === 'The resource id 4242 is invalid.');
  });
});
