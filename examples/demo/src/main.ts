// The demo page: a stand-in for the hosted application, written on the
// typed client. It shows what the bridge tells it about the application and
// its window, keeps the window facts live through window events, adds a
// menu of its own to the menu bar, opens a native context menu on right
// click, and logs every event it receives.

import { getBundleType, getIdentifier, getName, getVersion } from '@orvelin/api/app';
import { invoke, isNativeShell } from '@orvelin/api/core';
import type { PhysicalSize } from '@orvelin/api/dpi';
import { LogicalPosition } from '@orvelin/api/dpi';
import type { Menu } from '@orvelin/api/menu';
import { cursorPosition, getCurrentWindow, type Monitor } from '@orvelin/api/window';

import { EventLog, errorText } from './log.js';
import { installMenuBar, makeContextMenu } from './menus.js';
import { Reporter, type Fact } from './report.js';

function element<T extends HTMLElement = HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`the page has no #${id}`);
  return found as T;
}

function text(id: string): string {
  return element(id).textContent ?? '';
}

function show(id: string, value: string): void {
  element(id).textContent = value;
}

const sizeText = (size: { width: number; height: number }) => `${size.width} × ${size.height}`;

function monitorText(monitor: Monitor | null): string {
  if (!monitor) return 'none';
  return `${monitor.name ?? 'unnamed'} · ${sizeText(monitor.size)} at ${monitor.scaleFactor}×`;
}

// What the page shows, as reported to an end-to-end test.
interface DemoState {
  ready: boolean;
  bridge: boolean;
  name: string;
  version: string;
  innerSize: string;
  viewport: [number, number];
  monitor: string;
  menu: { installed: boolean; titles: string[]; error: string | null };
  compact: boolean;
  log: string[];
}

const state = {
  ready: false,
  menuInstalled: false,
  menuTitles: [] as string[],
  menuError: null as string | null,
  compact: false,
};

const reporter = new Reporter<DemoState>(() => ({
  ready: state.ready,
  bridge: isNativeShell(),
  name: text('app-name'),
  version: text('app-version'),
  innerSize: text('inner-size'),
  viewport: [innerWidth, innerHeight],
  monitor: text('monitor'),
  menu: { installed: state.menuInstalled, titles: state.menuTitles, error: state.menuError },
  compact: state.compact,
  log: log.entries.map((entry) => (entry.detail ? `${entry.what}: ${entry.detail}` : entry.what)),
}));
const log = new EventLog(element<HTMLOListElement>('log'), () => reporter.changed());
const facts: Fact[] = [];

/** Runs one bridge read, shows its result (or its error) and keeps it for the load report. */
async function read<T>(what: string, call: () => Promise<T>, display?: (value: T) => void): Promise<T | undefined> {
  try {
    const value = await call();
    facts.push({ what, ok: value });
    display?.(value);
    return value;
  } catch (error) {
    facts.push({ what, error: errorText(error) });
    log.add(`Could not read the ${what}`, errorText(error), { error: true });
    return undefined;
  }
}

/** Calls fn, logging a failure instead of leaving it unhandled. */
function attempt(what: string, fn: () => Promise<unknown>): void {
  fn().catch((error: unknown) => log.add(what, errorText(error), { error: true }));
}

async function showMonitor(): Promise<void> {
  const monitor = await getCurrentWindow().currentMonitor();
  show('monitor', monitorText(monitor));
  reporter.changed();
}

function showSize(size: PhysicalSize): void {
  show('inner-size', sizeText(size));
  reporter.changed();
}

async function readApplication(): Promise<void> {
  await Promise.all([
    read('application name', getName, (name) => show('app-name', name)),
    read('application version', getVersion, (version) => show('app-version', version)),
  ]);
  const identifier = await read('application identifier', getIdentifier);
  const bundle = await read('bundle type', getBundleType);
  show('app-detail', `${identifier ?? 'unknown identifier'} · ${bundle ?? 'unknown'} build · the page bridge answers`);
}

async function readWindow(): Promise<void> {
  const win = getCurrentWindow();
  await Promise.all([
    read('window size', () => win.innerSize(), showSize),
    read('window position', () => win.outerPosition(), (p) => show('outer-position', `${p.x}, ${p.y}`)),
    read('scale factor', () => win.scaleFactor(), (s) => show('scale-factor', `${s}×`)),
    read('monitor', () => win.currentMonitor(), (m) => show('monitor', monitorText(m))),
    read('theme', () => win.theme(), (t) => show('theme', t)),
  ]);
}

async function followWindow(): Promise<void> {
  const win = getCurrentWindow();
  await win.onResized(({ payload }) => {
    showSize(payload);
    log.add('Resized', sizeText(payload), { foldWithin: 1500 });
    attempt('Could not read the monitor', showMonitor);
  });
  await win.onMoved(({ payload }) => {
    show('outer-position', `${payload.x}, ${payload.y}`);
    log.add('Moved', `${payload.x}, ${payload.y}`, { foldWithin: 1500 });
    attempt('Could not read the monitor', showMonitor);
  });
  await win.onFocusChanged(({ payload }) => log.add(payload ? 'Focused' : 'Lost focus'));
  await win.onThemeChanged(({ payload }) => {
    show('theme', payload);
    log.add('Theme changed', payload);
  });
  await win.onScaleChanged(({ payload }) => {
    show('scale-factor', `${payload.scaleFactor}×`);
    showSize(payload.size);
    log.add('Scale changed', `${payload.scaleFactor}×`);
  });
  await win.onDragDropEvent(({ payload }) => {
    if (payload.type === 'drop') log.add('Files dropped', payload.paths.join(', '));
    else if (payload.type === 'enter') log.add('Files dragged in', `${payload.paths.length} file(s)`);
    else if (payload.type === 'leave') log.add('Drag left the window');
  });
  await win.onCloseRequested(() => log.add('Close requested'));
}

async function setUpMenus(): Promise<void> {
  try {
    const installed = await installMenuBar({
      onCompactToggled: (checked) => {
        state.compact = checked;
        document.body.classList.toggle('compact', checked);
        show('compact-state', checked ? 'on' : 'off');
        log.add('Menu: Compact layout', checked ? 'checked' : 'unchecked');
      },
      onHello: () => log.add('Menu: Say hello', 'Hello from the native menu bar'),
      onClearLog: () => log.clear(),
    });
    state.menuInstalled = true;
    state.menuTitles = installed.titles;
    show('menu-titles', installed.titles.join(' · '));
    const status = element('menu-status');
    status.className = 'status ok';
    status.textContent = 'The Demo menu is in the menu bar.';
  } catch (error) {
    state.menuError = errorText(error);
    const status = element('menu-status');
    status.className = 'status error';
    status.textContent = `The menu bar was not changed: ${errorText(error)}`;
  }
  reporter.changed();

  let contextMenu: Menu;
  try {
    contextMenu = await makeContextMenu({
      onWhereIsThePointer: () =>
        attempt('Could not read the pointer', async () => {
          const at = await cursorPosition();
          log.add('Pointer', `${Math.round(at.x)}, ${Math.round(at.y)} on the desktop`);
        }),
      onToggleMaximize: () => attempt('Could not toggle maximize', () => getCurrentWindow().toggleMaximize()),
    });
  } catch (error) {
    log.add('No context menu', errorText(error), { error: true });
    return;
  }
  document.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    log.add('Context menu', `at ${event.clientX}, ${event.clientY}`);
    attempt('Could not open the context menu', () =>
      contextMenu.popup(new LogicalPosition(event.clientX, event.clientY)),
    );
  });
}

async function main(): Promise<void> {
  if (!isNativeShell()) {
    show('app-detail', 'No page bridge here: this page is open in an ordinary browser.');
    show('menu-status', 'Menus need the desktop wrapper.');
    state.ready = true;
    reporter.loaded(facts);
    return;
  }
  log.add('Page loaded', location.href);
  await readApplication();
  await readWindow();
  await followWindow();
  await setUpMenus();
  // Pages may read their window but not change it: the bridge refuses, and
  // the promise rejects with the refusal's text.
  try {
    await invoke('plugin:window|set_title', { value: 'Renamed' });
  } catch (error) {
    log.add('Refused as expected', errorText(error));
  }
  state.ready = true;
  reporter.loaded(facts);
}

main().catch((error: unknown) => log.add('The demo stopped', errorText(error), { error: true }));
