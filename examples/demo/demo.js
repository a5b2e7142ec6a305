// Calls a few bridge commands and shows their answers, then tells the server
// that serves this page that it has loaded (GET /loaded with the answers), so
// that a script driving the wrapper knows when a screenshot shows everything.
'use strict';

const CALLS = [
  { cmd: 'plugin:app|name', note: 'application name' },
  { cmd: 'plugin:app|version', note: 'application version' },
  { cmd: 'plugin:window|title', note: 'title of this window' },
  { cmd: 'plugin:window|inner_size', note: 'content size in physical pixels' },
  { cmd: 'plugin:window|set_title', args: { value: 'Renamed' },
    note: 'not granted to pages: the bridge refuses it' },
];
const ANSWER_TIMEOUT_MS = 3000;

function withTimeout(promise) {
  return Promise.race([
    promise,
    new Promise((_, reject) => setTimeout(() => reject(new Error('no answer')), ANSWER_TIMEOUT_MS)),
  ]);
}

function row(call) {
  const tr = document.createElement('tr');
  const name = document.createElement('td');
  name.innerHTML = '<code></code><span class="note"></span>';
  name.querySelector('code').textContent = call.cmd;
  name.querySelector('.note').textContent = call.note;
  const answer = document.createElement('td');
  answer.className = 'answer pending';
  answer.textContent = '…';
  tr.append(name, answer);
  document.getElementById('calls').append(tr);
  return answer;
}

async function run(bridge, call, cell) {
  try {
    const value = await withTimeout(bridge.invoke(call.cmd, call.args || {}));
    cell.className = 'answer ok';
    cell.textContent = JSON.stringify(value);
    return { cmd: call.cmd, ok: value };
  } catch (error) {
    const text = error instanceof Error ? error.message : String(error);
    cell.className = 'answer error';
    cell.textContent = text;
    return { cmd: call.cmd, error: text };
  }
}

async function main() {
  const bridge = window.__BRIDGE_INTERNALS__;
  const shell = document.getElementById('shell');
  const cells = CALLS.map(row);
  let results;
  if (bridge && typeof bridge.invoke === 'function') {
    shell.textContent = 'Running inside the Orvelin desktop wrapper.';
    results = await Promise.all(CALLS.map((call, i) => run(bridge, call, cells[i])));
  } else {
    shell.textContent = 'No page bridge here: this page is open in an ordinary browser.';
    for (const cell of cells) {
      cell.className = 'answer error';
      cell.textContent = 'page bridge not available';
    }
    results = CALLS.map((call) => ({ cmd: call.cmd, error: 'page bridge not available' }));
  }
  document.getElementById('loaded').textContent = 'Loaded ' + new Date().toLocaleTimeString();
  // Let the answers paint before saying that the page is ready.
  requestAnimationFrame(() => requestAnimationFrame(() => {
    fetch('/loaded?results=' + encodeURIComponent(JSON.stringify(results)), { cache: 'no-store' })
      .catch(() => {});
  }));
}

if (document.readyState === 'complete') main();
else addEventListener('load', main);
