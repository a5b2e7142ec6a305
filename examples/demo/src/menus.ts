// The page's own menus: a "Demo" entry in the menu bar (the default menus
// stay) and a context menu for right clicks.

import { CheckMenuItem, Menu, Submenu } from '@orvelin/api/menu';

/** The id the default menu bar gives its Window menu; the Demo menu goes before it. */
const windowMenuId = '__bridge_window_menu__';

export interface MenuBarActions {
  onCompactToggled(checked: boolean): void;
  onHello(): void;
  onClearLog(): void;
}

export interface InstalledMenuBar {
  /** The labels of the menu bar's entries, left to right. */
  titles: string[];
  compact: CheckMenuItem;
}

export async function installMenuBar(actions: MenuBarActions): Promise<InstalledMenuBar> {
  // Made on its own so that its checked state can be read when it is chosen.
  const compact: CheckMenuItem = await CheckMenuItem.new({
    text: '&Compact layout',
    id: 'demo-compact',
    checked: false,
    accelerator: 'CmdOrCtrl+Shift+D',
    action: () => {
      void compact.isChecked().then(actions.onCompactToggled);
    },
  });
  const demo = await Submenu.new({
    text: '&Demo',
    id: 'demo',
    items: [
      compact,
      { text: 'Say &hello', id: 'demo-hello', accelerator: 'CmdOrCtrl+Shift+H', action: actions.onHello },
      { item: 'Separator' },
      { text: 'C&lear the event log', id: 'demo-clear-log', action: actions.onClearLog },
    ],
  });

  const bar = await Menu.default();
  const entries = await bar.items();
  const windowIndex = entries.findIndex((entry) => entry.id === windowMenuId);
  if (windowIndex >= 0) await bar.insert(demo, windowIndex);
  else await bar.append(demo);
  await bar.setAsAppMenu();

  const titles: string[] = [];
  for (const entry of await bar.items()) {
    if (entry instanceof Submenu) titles.push(await entry.text());
  }
  return { titles, compact };
}

export interface ContextMenuActions {
  onWhereIsThePointer(): void;
  onToggleMaximize(): void;
}

export function makeContextMenu(actions: ContextMenuActions): Promise<Menu> {
  return Menu.new({
    items: [
      { text: 'Where is the pointer?', id: 'context-pointer', action: actions.onWhereIsThePointer },
      { text: 'Maximize or restore', id: 'context-maximize', action: actions.onToggleMaximize },
      { item: 'Separator' },
      { item: 'SelectAll' },
      { item: 'Copy' },
    ],
  });
}
