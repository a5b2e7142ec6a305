import assert from 'node:assert/strict';
import { afterEach, beforeEach, describe, test } from 'node:test';

import { LogicalPosition, PhysicalPosition } from '@orvelin/api/dpi';
import { Image } from '@orvelin/api/image';
import {
  CheckMenuItem,
  IconMenuItem,
  Menu,
  MenuItem,
  NativeIcon,
  PredefinedMenuItem,
  Submenu,
  type MenuItemLike,
} from '@orvelin/api/menu';
import { Window } from '@orvelin/api/window';

import { FakeBridge, channelId } from './fake-bridge.js';

let bridge: FakeBridge;
let nextRid: number;

/** Answers "new" as the native side does: [rid, id], the id given or generated. */
function answerNew(): void {
  nextRid = 500;
  bridge.handle('plugin:menu|new', (args) => {
    nextRid += 1;
    return [nextRid, args.options?.id ?? `gen-${nextRid}`];
  });
}

beforeEach(() => {
  bridge = new FakeBridge().install();
  answerNew();
});

afterEach(() => {
  FakeBridge.uninstall();
});

describe('making menus and items', () => {
  // [what the page calls, the kind sent, the options on the wire]
  const cases: Array<[string, () => Promise<unknown>, string, unknown]> = [
    [
      'MenuItem',
      () => MenuItem.new({ text: '&Save', id: 'save', enabled: false, accelerator: 'CmdOrCtrl+S', action: () => {} }),
      'MenuItem',
      { text: '&Save', id: 'save', enabled: false, accelerator: 'CmdOrCtrl+S' },
    ],
    ['CheckMenuItem', () => CheckMenuItem.new({ text: 'Dark', checked: true }), 'Check', { text: 'Dark', checked: true }],
    [
      'IconMenuItem with a system icon',
      () => IconMenuItem.new({ text: 'Home', icon: NativeIcon.Home }),
      'Icon',
      { text: 'Home', icon: 'Home' },
    ],
    [
      'IconMenuItem with an image resource',
      () => IconMenuItem.new({ text: 'Red', icon: new Image(33) }),
      'Icon',
      { text: 'Red', icon: 33 },
    ],
    [
      'IconMenuItem with pixels',
      () => IconMenuItem.new({ text: 'Px', icon: { rgba: new Uint8Array([1, 2, 3, 4]), width: 1, height: 1 } }),
      'Icon',
      { text: 'Px', icon: { rgba: [1, 2, 3, 4], width: 1, height: 1 } },
    ],
    ['PredefinedMenuItem', () => PredefinedMenuItem.new({ item: 'Copy' }), 'Predefined', { item: 'Copy' }],
    [
      'PredefinedMenuItem About with an icon and a label',
      () => PredefinedMenuItem.new({ item: { About: { name: 'Orvelin', authors: ['Qel'], icon: new Image(8) } }, text: 'About' }),
      'Predefined',
      { item: { About: { name: 'Orvelin', authors: ['Qel'], icon: 8 } }, text: 'About' },
    ],
    [
      'PredefinedMenuItem About without metadata',
      () => PredefinedMenuItem.new({ item: { About: null } }),
      'Predefined',
      { item: { About: null } },
    ],
    [
      'Submenu',
      () => Submenu.new({ text: 'Demo', id: 'demo', icon: NativeIcon.Folder, items: [{ text: 'Hi' }] }),
      'Submenu',
      { text: 'Demo', id: 'demo', icon: 'Folder', items: [{ text: 'Hi' }] },
    ],
    ['Menu without options', () => Menu.new(), 'Menu', {}],
    ['Menu with items', () => Menu.new({ id: 'ctx', items: [{ item: 'Separator' }] }), 'Menu', { id: 'ctx', items: [{ item: 'Separator' }] }],
  ];
  for (const [name, make, kind, options] of cases) {
    test(name, async () => {
      const made = (await make()) as { rid: number; id: string; kind: string };
      const { cmd, args } = bridge.onlyCall();
      assert.equal(cmd, 'plugin:menu|new');
      assert.deepEqual(Object.keys(args).sort(), ['handler', 'kind', 'options']);
      assert.equal(args.kind, kind);
      assert.deepEqual(args.options, options);
      assert.equal(bridge.callbacks.has(channelId(args.handler)), true, 'the handler is a live channel');
      assert.equal(made.rid, 501);
      assert.equal(made.kind, kind);
    });
  }

  test('the action runs with the chosen id each time the native side reports the item', async () => {
    const chosen: string[] = [];
    const item = await CheckMenuItem.new({ text: 'Dark', id: 'dark', checked: false, action: (id) => chosen.push(id) });
    assert.equal(item.id, 'dark');
    const handler = bridge.onlyCall().args.handler;
    bridge.sendOnChannel(handler, 'dark', 0);
    bridge.sendOnChannel(handler, 'dark', 1);
    assert.deepEqual(chosen, ['dark', 'dark']);
  });

  test('a failed "new" rejects with the text unchanged', async () => {
    bridge.fail('plugin:menu|new', 'expected RGBA image data, found a file path');
    await assert.rejects(
      IconMenuItem.new({ text: 'x', icon: NativeIcon.Add }),
      (error) => error === 'expected RGBA image data, found a file path',
    );
  });
});

describe('items put into a menu', () => {
  // [item given to append, its payload on the wire]
  const payloads: Array<[string, MenuItemLike, unknown]> = [
    ['an existing item', new MenuItem(41, 'a'), [41, 'MenuItem']],
    ['an existing check item', new CheckMenuItem(42, 'b'), [42, 'Check']],
    ['an existing submenu', new Submenu(43, 'c'), [43, 'Submenu']],
    ['an existing predefined item', new PredefinedMenuItem(44, 'd'), [44, 'Predefined']],
    ['an existing icon item', new IconMenuItem(45, 'e'), [45, 'Icon']],
    ['a plain item', { text: 'Plain', id: 'p', enabled: true, accelerator: 'Ctrl+P' }, { text: 'Plain', id: 'p', enabled: true, accelerator: 'Ctrl+P' }],
    ['a check item', { text: 'Check', checked: false }, { text: 'Check', checked: false }],
    ['an icon item', { text: 'Icon', icon: NativeIcon.Info }, { text: 'Icon', icon: 'Info' }],
    ['a predefined item', { item: 'Separator' }, { item: 'Separator' }],
    ['a predefined item with a label', { item: 'Quit', text: 'Leave' }, { item: 'Quit', text: 'Leave' }],
    [
      'a submenu with nested items',
      { text: 'More', items: [{ text: 'Inner', checked: true }, { item: 'Copy' }] },
      { text: 'More', items: [{ text: 'Inner', checked: true }, { item: 'Copy' }] },
    ],
  ];
  for (const [name, item, payload] of payloads) {
    test(name, async () => {
      bridge.answer('plugin:menu|append', null);
      await new Menu(7, 'm').append(item);
      assert.deepEqual(bridge.onlyCall().args, { rid: 7, kind: 'Menu', items: [payload] });
    });
  }

  test('a submenu with an icon is made first and put in by reference', async () => {
    // Sent whole, an object with `icon` and `items` would be read as an icon item.
    bridge.answer('plugin:menu|append', null);
    await new Menu(7, 'm').append({ text: 'Folder', icon: NativeIcon.Folder, items: [{ text: 'x' }] });
    assert.deepEqual(
      bridge.calls.map(({ cmd, args }) => [cmd, cmd === 'plugin:menu|new' ? { kind: args.kind, options: args.options } : args]),
      [
        ['plugin:menu|new', { kind: 'Submenu', options: { text: 'Folder', icon: 'Folder', items: [{ text: 'x' }] } }],
        ['plugin:menu|append', { rid: 7, kind: 'Menu', items: [[501, 'Submenu']] }],
      ],
    );
  });

  test('nested items with actions get channels of their own', async () => {
    const chosen: string[] = [];
    bridge.answer('plugin:menu|append', null);
    await new Submenu(3, 's').append([
      { text: 'One', id: 'one', action: (id) => chosen.push(`first:${id}`) },
      { text: 'Two', id: 'two', checked: true, action: (id) => chosen.push(`second:${id}`) },
      { text: 'Three' },
    ]);
    const [one, two, three] = bridge.onlyCall().args.items;
    assert.equal(three.handler, undefined, 'no channel without an action');
    assert.notEqual(one.handler, two.handler);
    bridge.sendOnChannel(two.handler, 'two', 0);
    bridge.sendOnChannel(one.handler, 'one', 0);
    assert.deepEqual(chosen, ['second:two', 'first:one']);
  });
});

describe('menu commands', () => {
  const menu = () => new Menu(10, 'bar');
  const submenu = () => new Submenu(11, 'sub');
  const check = () => new CheckMenuItem(12, 'chk');
  const icon = () => new IconMenuItem(13, 'ico');
  const item = () => new MenuItem(14, 'itm');
  const predefined = () => new PredefinedMenuItem(15, 'pre');

  // Together with "new" and "append" above, these are all 22 menu commands.
  // [name, call, command, arguments on the wire, native answer, expected result]
  const cases: Array<[string, () => Promise<unknown>, string, unknown, unknown, unknown]> = [
    ['prepend', () => submenu().prepend([{ text: 'a' }, { text: 'b' }]), 'prepend', { rid: 11, kind: 'Submenu', items: [{ text: 'a' }, { text: 'b' }] }, null, undefined],
    ['insert', () => menu().insert(item(), 1), 'insert', { rid: 10, kind: 'Menu', items: [[14, 'MenuItem']], position: 1 }, null, undefined],
    ['remove', () => menu().remove(check()), 'remove', { rid: 10, kind: 'Menu', item: [12, 'Check'] }, null, undefined],
    ['removeAt a child', () => menu().removeAt(0), 'remove_at', { rid: 10, kind: 'Menu', position: 0 }, [90, 'x', 'Check'], new CheckMenuItem(90, 'x')],
    ['removeAt past the end', () => menu().removeAt(9), 'remove_at', { rid: 10, kind: 'Menu', position: 9 }, null, null],
    [
      'items',
      () => menu().items(),
      'items',
      { rid: 10, kind: 'Menu' },
      [[91, 'a', 'MenuItem'], [92, 'b', 'Submenu'], [93, 'c', 'Predefined'], [94, 'd', 'Icon'], [95, 'e', 'Check']],
      [new MenuItem(91, 'a'), new Submenu(92, 'b'), new PredefinedMenuItem(93, 'c'), new IconMenuItem(94, 'd'), new CheckMenuItem(95, 'e')],
    ],
    ['get', () => submenu().get('x'), 'get', { rid: 11, kind: 'Submenu', id: 'x' }, [96, 'x', 'MenuItem'], new MenuItem(96, 'x')],
    ['get a missing id', () => submenu().get('y'), 'get', { rid: 11, kind: 'Submenu', id: 'y' }, null, null],
    ['popup at the pointer', () => menu().popup(), 'popup', { rid: 10, kind: 'Menu', window: null, at: null }, null, undefined],
    [
      'popup at a physical position',
      () => menu().popup(new PhysicalPosition(10, 20)),
      'popup',
      { rid: 10, kind: 'Menu', window: null, at: { Physical: { x: 10, y: 20 } } },
      null,
      undefined,
    ],
    [
      'popup at a logical position in a named window',
      () => submenu().popup(new LogicalPosition(1.5, 2), new Window('main')),
      'popup',
      { rid: 11, kind: 'Submenu', window: 'main', at: { Logical: { x: 1.5, y: 2 } } },
      null,
      undefined,
    ],
    ['Menu.default', () => Menu.default(), 'create_default', {}, [97, 'def'], new Menu(97, 'def')],
    ['setAsAppMenu', () => menu().setAsAppMenu(), 'set_as_app_menu', { rid: 10 }, [98, 'old'], new Menu(98, 'old')],
    ['setAsAppMenu with nothing replaced', () => menu().setAsAppMenu(), 'set_as_app_menu', { rid: 10 }, null, null],
    ['setAsWindowMenu', () => menu().setAsWindowMenu('main'), 'set_as_window_menu', { rid: 10, window: 'main' }, [99, 'w'], new Menu(99, 'w')],
    ['setAsWindowMenu of the own window', () => menu().setAsWindowMenu(), 'set_as_window_menu', { rid: 10, window: null }, null, null],
    ['text', () => predefined().text(), 'text', { rid: 15, kind: 'Predefined' }, 'Copy', 'Copy'],
    ['setText', () => submenu().setText('Fish && Chips'), 'set_text', { rid: 11, kind: 'Submenu', text: 'Fish && Chips' }, null, undefined],
    ['isEnabled', () => icon().isEnabled(), 'is_enabled', { rid: 13, kind: 'Icon' }, true, true],
    ['setEnabled', () => submenu().setEnabled(false), 'set_enabled', { rid: 11, kind: 'Submenu', enabled: false }, null, undefined],
    ['setAccelerator', () => item().setAccelerator('Ctrl+Shift+K'), 'set_accelerator', { rid: 14, kind: 'MenuItem', accelerator: 'Ctrl+Shift+K' }, null, undefined],
    ['setAccelerator null', () => check().setAccelerator(null), 'set_accelerator', { rid: 12, kind: 'Check', accelerator: null }, null, undefined],
    ['setIcon', () => icon().setIcon(new Image(5)), 'set_icon', { rid: 13, kind: 'Icon', icon: 5 }, null, undefined],
    ['setIcon null', () => submenu().setIcon(null), 'set_icon', { rid: 11, kind: 'Submenu', icon: null }, null, undefined],
    ['isChecked', () => check().isChecked(), 'is_checked', { rid: 12 }, true, true],
    ['setChecked', () => check().setChecked(false), 'set_checked', { rid: 12, checked: false }, null, undefined],
    ['setAsWindowsMenuForNSApp', () => submenu().setAsWindowsMenuForNSApp(), 'set_as_windows_menu_for_nsapp', { rid: 11 }, null, undefined],
    ['setAsHelpMenuForNSApp', () => submenu().setAsHelpMenuForNSApp(), 'set_as_help_menu_for_nsapp', { rid: 11 }, null, undefined],
  ];
  for (const [name, call, command, args, answer, expected] of cases) {
    test(name, async () => {
      bridge.answer(`plugin:menu|${command}`, answer);
      assert.deepEqual(await call(), expected);
      assert.deepEqual(bridge.onlyCall(), { cmd: `plugin:menu|${command}`, args, options: undefined });
    });
  }

  test('errors reject with the text unchanged', async () => {
    const errors: Array<[() => Promise<unknown>, string, string]> = [
      [() => new Menu(10, 'm').remove(new MenuItem(3, 'x')), 'remove', 'menu error: This menu item is not a child of this `Menu` or `Submenu`'],
      [() => new MenuItem(99, 'x').text(), 'text', 'The resource id 99 is invalid.'],
      [() => new Menu(10, 'm').append({ text: 'x' }), 'append', 'unexpected menu item kind'],
    ];
    for (const [call, command, text] of errors) {
      bridge.fail(`plugin:menu|${command}`, text);
      await assert.rejects(call(), (error) => error === text);
    }
  });
});
