import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import { PhysicalPosition, PhysicalSize } from '@orvelin/api/dpi';
import type { Event } from '@orvelin/api/event';
import { Webview, getAllWebviews, getCurrentWebview } from '@orvelin/api/webview';
import {
  Window,
  availableMonitors,
  currentMonitor,
  cursorPosition,
  getAllWindows,
  getCurrentWindow,
  monitorFromPoint,
  type DragDropEvent,
} from '@orvelin/api/window';

import { FakeBridge, settle } from './fake-bridge.js';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = new FakeBridge().install();
});

afterEach(() => {
  FakeBridge.uninstall();
});

const monitorValue = {
  name: 'Monitor #0',
  size: { width: 1920, height: 1080 },
  position: { x: 0, y: 0 },
  workArea: { position: { x: 0, y: 24 }, size: { width: 1920, height: 1056 } },
  scaleFactor: 1,
};
const monitor = {
  name: 'Monitor #0',
  size: new PhysicalSize(1920, 1080),
  position: new PhysicalPosition(0, 0),
  workArea: { position: new PhysicalPosition(0, 24), size: new PhysicalSize(1920, 1056) },
  scaleFactor: 1,
};

describe('window queries', () => {
  // [method, command name, native answer, what the method resolves with]
  const queries: Array<[keyof Window, string, unknown, unknown]> = [
    ['title', 'title', 'Orvelin', 'Orvelin'],
    ['scaleFactor', 'scale_factor', 1.5, 1.5],
    ['innerPosition', 'inner_position', { x: 10, y: 40 }, new PhysicalPosition(10, 40)],
    ['outerPosition', 'outer_position', { x: 10, y: 10 }, new PhysicalPosition(10, 10)],
    ['innerSize', 'inner_size', { width: 1280, height: 820 }, new PhysicalSize(1280, 820)],
    ['outerSize', 'outer_size', { width: 1280, height: 850 }, new PhysicalSize(1280, 850)],
    ['isFullscreen', 'is_fullscreen', false, false],
    ['isMinimized', 'is_minimized', false, false],
    ['isMaximized', 'is_maximized', true, true],
    ['isFocused', 'is_focused', true, true],
    ['isDecorated', 'is_decorated', true, true],
    ['isResizable', 'is_resizable', true, true],
    ['isMaximizable', 'is_maximizable', true, true],
    ['isMinimizable', 'is_minimizable', true, true],
    ['isClosable', 'is_closable', true, true],
    ['isVisible', 'is_visible', true, true],
    ['isEnabled', 'is_enabled', true, true],
    ['isAlwaysOnTop', 'is_always_on_top', false, false],
    ['theme', 'theme', 'dark', 'dark'],
    ['currentMonitor', 'current_monitor', monitorValue, monitor],
    ['primaryMonitor', 'primary_monitor', monitorValue, monitor],
    ['availableMonitors', 'available_monitors', [monitorValue], [monitor]],
    ['toggleMaximize', 'internal_toggle_maximize', null, undefined],
  ];
  for (const [method, command, answer, expected] of queries) {
    test(`${method} calls "plugin:window|${command}" with the window's label`, async () => {
      bridge.answer(`plugin:window|${command}`, answer);
      const result = await (new Window('editor')[method] as () => Promise<unknown>).call(new Window('editor'));
      assert.deepEqual(result, expected);
      assert.deepEqual(bridge.onlyCall(), { cmd: `plugin:window|${command}`, args: { label: 'editor' }, options: undefined });
    });
  }

  test('a query rejects with the error text unchanged', async () => {
    bridge.fail('plugin:window|inner_size', 'window not found');
    await assert.rejects(new Window('nope').innerSize(), (error) => error === 'window not found');
  });

  test('the current window is the one named in the page metadata', async () => {
    bridge.metadata.currentWindow.label = 'side';
    bridge.answer('plugin:window|title', 'Side');
    assert.equal(getCurrentWindow().label, 'side');
    await getCurrentWindow().title();
    assert.deepEqual(bridge.onlyCall().args, { label: 'side' });
  });

  test('module functions: windows, monitors and the pointer', async () => {
    bridge
      .answer('plugin:window|get_all_windows', ['main'])
      .answer('plugin:window|current_monitor', null)
      .answer('plugin:window|available_monitors', [monitorValue, { ...monitorValue, name: null }])
      .answer('plugin:window|monitor_from_point', monitorValue)
      .answer('plugin:window|cursor_position', { x: 12.5, y: 7.25 });

    assert.deepEqual(await getAllWindows(), [new Window('main')]);
    assert.equal(await currentMonitor(), null);
    assert.deepEqual(await availableMonitors(), [monitor, { ...monitor, name: null }]);
    assert.deepEqual(await monitorFromPoint(100, 200), monitor);
    assert.deepEqual(await cursorPosition(), new PhysicalPosition(12.5, 7.25));
    assert.deepEqual(
      bridge.calls.map(({ cmd, args }) => [cmd, args]),
      [
        ['plugin:window|get_all_windows', {}],
        ['plugin:window|current_monitor', { label: 'main' }],
        ['plugin:window|available_monitors', { label: 'main' }],
        ['plugin:window|monitor_from_point', { x: 100, y: 200 }],
        ['plugin:window|cursor_position', {}],
      ],
    );
  });

  test('outside the wrapper, the module functions reject instead of throwing', async () => {
    FakeBridge.uninstall();
    await assert.rejects(currentMonitor(), Error);
    await assert.rejects(getAllWindows(), Error);
  });
});

describe('window events', () => {
  test('onResized listens to this window and hands over sizes', async () => {
    const sizes: PhysicalSize[] = [];
    await new Window('main').onResized((event) => sizes.push(event.payload));
    const { args } = bridge.onlyCall();
    assert.equal(args.event, 'bridge://resize');
    assert.deepEqual(args.target, { kind: 'Window', label: 'main' });
    bridge.deliver('bridge://resize', { width: 1000, height: 700 });
    assert.deepEqual(sizes, [new PhysicalSize(1000, 700)]);
    assert.equal(sizes[0]!.toLogical(2).width, 500);
  });

  test('onMoved, onScaleChanged and onThemeChanged convert their payloads', async () => {
    const seen: unknown[] = [];
    const win = new Window('main');
    await win.onMoved((event) => seen.push(event.payload));
    await win.onScaleChanged((event) => seen.push(event.payload));
    await win.onThemeChanged((event) => seen.push(event.payload));
    bridge.deliver('bridge://move', { x: -5, y: 20 });
    bridge.deliver('bridge://scale-change', { scaleFactor: 2, size: { width: 2560, height: 1640 } });
    bridge.deliver('bridge://theme-changed', 'dark');
    assert.deepEqual(seen, [
      new PhysicalPosition(-5, 20),
      { scaleFactor: 2, size: new PhysicalSize(2560, 1640) },
      'dark',
    ]);
  });

  test('onFocusChanged turns focus and blur into true and false, and one unlisten ends both', async () => {
    const focus: boolean[] = [];
    const unlisten = await new Window('main').onFocusChanged((event) => focus.push(event.payload));
    bridge.deliver('bridge://focus', null);
    bridge.deliver('bridge://blur', null);
    assert.deepEqual(focus, [true, false]);
    await unlisten();
    assert.equal(bridge.listeners.size, 0);
    assert.equal(bridge.callsOf('plugin:event|unlisten').length, 2);
  });

  test('a subscription that half fails is undone and rejects with the text', async () => {
    let calls = 0;
    bridge.handle('plugin:event|listen', (args) => {
      calls += 1;
      if (calls === 2) throw 'Command plugin:event|listen not allowed by ACL';
      bridge.listeners.set(calls, { event: args.event, target: args.target, handler: args.handler });
      return calls;
    });
    await assert.rejects(
      new Window('main').onFocusChanged(() => {}),
      (error) => error === 'Command plugin:event|listen not allowed by ACL',
    );
    assert.equal(bridge.listeners.size, 0, 'the listener that did register was removed');
  });

  test('onCloseRequested hears the request without holding the window open', async () => {
    const requests: unknown[] = [];
    await new Window('main').onCloseRequested((event) => requests.push(event.payload));
    const { args } = bridge.onlyCall();
    assert.equal(args.event, 'bridge://close-requested');
    // Only a listener aimed at the window (Window or WebviewWindow) keeps it open.
    assert.deepEqual(args.target, { kind: 'Any' });
    bridge.deliver('bridge://close-requested', null);
    assert.deepEqual(requests, [null]);
  });

  test('onDragDropEvent merges the four drag events', async () => {
    const steps: DragDropEvent[] = [];
    await new Window('main').onDragDropEvent((event) => steps.push(event.payload));
    assert.deepEqual(
      bridge.calls.map((call) => [call.args.event, call.args.target]),
      ['bridge://drag-enter', 'bridge://drag-over', 'bridge://drag-drop', 'bridge://drag-leave'].map((name) => [
        name,
        { kind: 'Window', label: 'main' },
      ]),
    );
    bridge.deliver('bridge://drag-enter', { paths: ['/tmp/a.txt'], position: { x: 1.5, y: 2 } });
    bridge.deliver('bridge://drag-over', { position: { x: 3, y: 4 } });
    bridge.deliver('bridge://drag-drop', { paths: ['/tmp/a.txt'], position: { x: 5, y: 6 } });
    bridge.deliver('bridge://drag-leave', null);
    assert.deepEqual(steps, [
      { type: 'enter', paths: ['/tmp/a.txt'], position: new PhysicalPosition(1.5, 2) },
      { type: 'over', position: new PhysicalPosition(3, 4) },
      { type: 'drop', paths: ['/tmp/a.txt'], position: new PhysicalPosition(5, 6) },
      { type: 'leave' },
    ]);
  });

  test('window.listen and once target the window; once ends after one event', async () => {
    const received: Array<Event<unknown>> = [];
    const win = new Window('main');
    await win.once('custom', (event) => received.push(event));
    assert.deepEqual(bridge.onlyCall().args.target, { kind: 'Window', label: 'main' });
    bridge.deliver('custom', 1);
    bridge.deliver('custom', 2);
    await settle();
    assert.equal(received.length, 1);
    assert.equal(bridge.listeners.size, 0);
  });
});

describe('web views', () => {
  test('the current web view comes from the page metadata; its queries pass its label', async () => {
    bridge
      .answer('plugin:webview|webview_position', { x: 0, y: 0 })
      .answer('plugin:webview|webview_size', { width: 1280, height: 820 });
    const webview = getCurrentWebview();
    assert.deepEqual([webview.label, webview.windowLabel, webview.window().label], ['main', 'main', 'main']);
    assert.deepEqual(await webview.position(), new PhysicalPosition(0, 0));
    assert.deepEqual(await webview.size(), new PhysicalSize(1280, 820));
    assert.deepEqual(
      bridge.calls.map(({ cmd, args }) => [cmd, args]),
      [
        ['plugin:webview|webview_position', { label: 'main' }],
        ['plugin:webview|webview_size', { label: 'main' }],
      ],
    );
  });

  test('getAllWebviews reads the window label of each', async () => {
    bridge.answer('plugin:webview|get_all_webviews', [{ window_label: 'main', label: 'main' }]);
    assert.deepEqual(await getAllWebviews(), [new Webview('main', 'main')]);
  });

  test('web view listeners target the web view', async () => {
    await new Webview('main', 'main').listen('custom', () => {});
    assert.deepEqual(bridge.onlyCall().args.target, { kind: 'Webview', label: 'main' });
  });

  test('a query rejects with the error text unchanged', async () => {
    bridge.fail('plugin:webview|webview_size', 'webview not found');
    await assert.rejects(new Webview('x', 'x').size(), (error) => error === 'webview not found');
  });
});
