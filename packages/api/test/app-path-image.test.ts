import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import * as app from '@orvelin/api/app';
import { Image } from '@orvelin/api/image';
import * as path from '@orvelin/api/path';

import { FakeBridge } from './fake-bridge.js';

let bridge: FakeBridge;

beforeEach(() => {
  bridge = new FakeBridge().install();
});

afterEach(() => {
  FakeBridge.uninstall();
});

describe('app', () => {
  const facts: Array<[() => Promise<unknown>, string, unknown]> = [
    [app.getName, 'name', 'Orvelin'],
    [app.getVersion, 'version', '0.34.24'],
    [app.getBridgeVersion, 'bridge_version', '2.11.2'],
    [app.getIdentifier, 'identifier', 'io.qel.orvelin'],
    [app.getBundleType, 'bundle_type', 'deb'],
    [app.supportsMultipleWindows, 'supports_multiple_windows', true],
  ];
  for (const [call, command, answer] of facts) {
    test(`${call.name} asks "plugin:app|${command}" without arguments`, async () => {
      bridge.answer(`plugin:app|${command}`, answer);
      assert.equal(await call(), answer);
      assert.deepEqual(bridge.onlyCall().args, {});
    });
  }
});

describe('path', () => {
  // Every helper and the directory code it asks for.
  const helpers: Array<[() => Promise<string>, number]> = [
    [path.audioDir, 1],
    [path.cacheDir, 2],
    [path.configDir, 3],
    [path.dataDir, 4],
    [path.localDataDir, 5],
    [path.documentDir, 6],
    [path.downloadDir, 7],
    [path.pictureDir, 8],
    [path.publicDir, 9],
    [path.videoDir, 10],
    [path.resourceDir, 11],
    [path.tempDir, 12],
    [path.appConfigDir, 13],
    [path.appDataDir, 14],
    [path.appLocalDataDir, 15],
    [path.appCacheDir, 16],
    [path.appLogDir, 17],
    [path.desktopDir, 18],
    [path.executableDir, 19],
    [path.fontDir, 20],
    [path.homeDir, 21],
    [path.runtimeDir, 22],
    [path.templateDir, 23],
  ];

  test('each directory helper resolves its own base directory code', async () => {
    bridge.handle('plugin:path|resolve_directory', (args) => `/dir/${args.directory}`);
    for (const [helper, code] of helpers) {
      assert.equal(await helper(), `/dir/${code}`, helper.name);
    }
    assert.deepEqual(
      bridge.calls.map((call) => call.args),
      helpers.map(([, code]) => ({ directory: code })),
    );
    assert.deepEqual(
      helpers.map(([, code]) => path.BaseDirectory[code]),
      Object.keys(path.BaseDirectory).filter((key) => Number.isNaN(Number(key))),
      'the enum has exactly the codes 1 to 23',
    );
  });

  test('resolveResource and resolveDirectory pass the path along', async () => {
    bridge.answer('plugin:path|resolve_directory', '/r');
    await path.resolveResource('../data/x.json');
    await path.resolveDirectory(path.BaseDirectory.Home, '/tmp');
    assert.deepEqual(
      bridge.calls.map((call) => call.args),
      [
        { directory: 11, path: '../data/x.json' },
        { directory: 21, path: '/tmp' },
      ],
    );
  });

  test('a directory the system lacks rejects with the text unchanged', async () => {
    bridge.fail('plugin:path|resolve_directory', 'unknown path');
    await assert.rejects(path.runtimeDir(), (error) => error === 'unknown path');
  });

  // [call, command, arguments on the wire]
  const arithmetic: Array<[() => Promise<unknown>, string, unknown]> = [
    [() => path.join('a', '/b', 'c'), 'join', { paths: ['a', '/b', 'c'] }],
    [() => path.join(), 'join', { paths: [] }],
    [() => path.resolve('a', '../b'), 'resolve', { paths: ['a', '../b'] }],
    [() => path.normalize('a/./b/../c'), 'normalize', { path: 'a/./b/../c' }],
    [() => path.dirname('/a/b'), 'dirname', { path: '/a/b' }],
    [() => path.extname('x.tar.gz'), 'extname', { path: 'x.tar.gz' }],
    [() => path.basename('/a/b.txt'), 'basename', { path: '/a/b.txt' }],
    [() => path.basename('/a/b.txt', '.txt'), 'basename', { path: '/a/b.txt', ext: '.txt' }],
    [() => path.isAbsolute('/a'), 'is_absolute', { path: '/a' }],
  ];
  for (const [call, command, args] of arithmetic) {
    test(`${command} ${JSON.stringify(args)}`, async () => {
      bridge.answer(`plugin:path|${command}`, 'answer');
      assert.equal(await call(), 'answer');
      assert.deepEqual(bridge.onlyCall().args, args);
    });
  }

  test('sep and delimiter come from the bridge, with this system\'s values outside it', () => {
    const internals = (globalThis as any).window.__BRIDGE_INTERNALS__;
    internals.plugins.path = { sep: '\\', delimiter: ';' };
    assert.deepEqual([path.sep(), path.delimiter()], ['\\', ';']);
    FakeBridge.uninstall();
    assert.deepEqual([path.sep(), path.delimiter()], ['/', ':']);
  });
});

describe('image', () => {
  const pixels: Array<[string, number[] | Uint8Array | ArrayBuffer]> = [
    ['an array', [255, 0, 0, 255]],
    ['a Uint8Array', new Uint8Array([255, 0, 0, 255])],
    ['an ArrayBuffer', new Uint8Array([255, 0, 0, 255]).buffer],
  ];
  for (const [name, rgba] of pixels) {
    test(`Image.new sends the bytes of ${name} as an array of numbers`, async () => {
      bridge.answer('plugin:image|new', 77);
      const image = await Image.new(rgba, 1, 1);
      assert.equal(image.rid, 77);
      assert.deepEqual(bridge.onlyCall().args, { rgba: [255, 0, 0, 255], width: 1, height: 1 });
    });
  }

  test('rgba, size and close name the image by its resource id', async () => {
    bridge
      .answer('plugin:image|rgba', [1, 2, 3, 4])
      .answer('plugin:image|size', { width: 1, height: 1 })
      .answer('plugin:resources|close', null);
    const image = new Image(9);
    assert.deepEqual(await image.rgba(), new Uint8Array([1, 2, 3, 4]));
    assert.deepEqual(await image.size(), { width: 1, height: 1 });
    await image.close();
    assert.deepEqual(
      bridge.calls.map(({ cmd, args }) => [cmd, args]),
      [
        ['plugin:image|rgba', { rid: 9 }],
        ['plugin:image|size', { rid: 9 }],
        ['plugin:resources|close', { rid: 9 }],
      ],
    );
  });

  test('decoding rejects with the bridge\'s text unchanged', async () => {
    const text = 'from_bytes is only supported if the `image-ico` or `image-png` build features are enabled';
    bridge.fail('plugin:image|from_bytes', text);
    await assert.rejects(Image.fromBytes([0x89, 0x50]), (error) => error === text);
    bridge.fail('plugin:image|rgba', 'The resource id 9 is invalid.');
    await assert.rejects(new Image(9).rgba(), (error) => error === 'The resource id 9 is invalid.');
  });
});
