// The script of the bridge's own world, the only one that holds the invoke
// key, run on a stand-in document (node has no DOM) as the page's world
// meets it: whatever the page's world hands over or asks for, the key goes
// to the native handler only, never onto anything the page's world can read.

import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { FocusEvent, standInDocument } from './stand_in_document.mjs'

const scripts = new URL('../../../../src/bridge/scripts/', import.meta.url)
const KEY = 'Kq7#x$Wz.!0123456789'
const MARK = '\x01'

// Loads the bridge's world with a handler that records each post and
// answers with `reply(value)`; returns what the page's world would hold.
function load(reply = () => undefined) {
  const seen = []
  const posted = []
  const fetched = []
  globalThis.window = globalThis
  globalThis.document = standInDocument(seen)
  globalThis.FocusEvent = FocusEvent
  globalThis.fetch = (url, init) => {
    fetched.push({ url, key: init.headers.get('Bridge-Invoke-Key') })
    return new Promise(() => {})
  }
  window.webkit = {
    messageHandlers: {
      ipc: {
        postMessage: (value) => {
          posted.push(value)
          return Promise.resolve(reply(value))
        },
      },
    },
  }
  let source = readFileSync(new URL('bridge-world.js', scripts), 'utf8')
  source = source.replace('__TEMPLATE_invoke_key__', JSON.stringify(KEY))
  source = source.replace('__TEMPLATE_call_message_mark__', JSON.stringify(MARK))
  ;(0, eval)(source)
  // The page's world asks for the node, as invoke.js and window.ipc do.
  let node = null
  document.addEventListener('orvelin-bridge-offer', (event) => {
    node = event.relatedTarget
  })
  document.dispatchEvent(new Event('orvelin-bridge-ask'))
  const [input, meta, output] = node.childNodes
  const replies = []
  node.addEventListener('reply', (event) => replies.push([meta.data, event.detail ?? output.data]))
  const send = (type, text, id) => {
    if (id !== undefined) meta.data = id
    input.data = text
    node.dispatchEvent(new Event(type))
  }
  return { node, send, posted, fetched, replies, seen }
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0))
const holdsKey = (value) => JSON.stringify(value).includes(KEY.slice(0, 10))

test('calls get the key first, before anything the page wrote, one at a time and together', async () => {
  const { send, posted } = load(() => 'o1')
  send('one', 'plugin%3Aapp%7Cversion\n1\n2\napplication/json\n0\n{}', '1')
  // A page that writes its own fields where the key used to be moves nothing.
  send('add', '\nx\n3\n4\napplication/json\n0\n{}')
  send('add', 'b\n5\n6\napplication/json\n0\n{}')
  send('batch', '', '2')
  await tick()
  assert.deepEqual(posted, [
    MARK + KEY + '\nplugin%3Aapp%7Cversion\n1\n2\napplication/json\n0\n{}',
    [MARK + KEY + '\n\nx\n3\n4\napplication/json\n0\n{}', MARK + KEY + '\nb\n5\n6\napplication/json\n0\n{}'],
  ])
})

test('a call message gets the key as its last member; other texts go as they are', async () => {
  const { send, posted } = load()
  const cases = [
    ['{"cmd":"c","callback":1}', `{"cmd":"c","callback":1,"__BRIDGE_INVOKE_KEY__":${JSON.stringify(KEY)}}`],
    ['{ }', `{ "__BRIDGE_INVOKE_KEY__":${JSON.stringify(KEY)}}`],
    ['{"a":"}"} \n', `{"a":"}","__BRIDGE_INVOKE_KEY__":${JSON.stringify(KEY)}} \n`],
    ['{"cmd":"c",', '{"cmd":"c",'],
    ['["x"]', '["x"]'],
    ['"text"', '"text"'],
  ]
  for (const [text] of cases) send('message', text)
  for (const [text] of cases) send('post', text)
  await tick()
  assert.deepEqual(posted, [...cases.map(([, keyed]) => keyed), ...cases.map(([text]) => text)])
  for (const [, keyed] of cases.slice(0, 3)) JSON.parse(keyed)
})

test('long texts cross as an event detail, both ways', async () => {
  const long = 'x'.repeat(9000)
  const { node, posted, replies } = load(() => long)
  node.childNodes[1].data = '7'
  node.dispatchEvent(new CustomEvent('one', { detail: long }))
  await tick()
  assert.equal(posted[0], MARK + KEY + '\n' + long)
  assert.deepEqual(replies, [['v7', long]])
})

test('each kind of reply is handed back under its post id', async () => {
  const outcomes = ['o"a"', undefined, 7, { reject: new Error(MARK + 'e"b"') },
    { reject: new Error('the engine failed') }]
  let next = 0
  const { send, replies } = load()
  window.webkit.messageHandlers.ipc.postMessage = () => {
    const outcome = outcomes[next++]
    return outcome && outcome.reject ? Promise.reject(outcome.reject) : Promise.resolve(outcome)
  }
  outcomes.forEach((_, i) => send('one', 'c\n1\n2\napplication/json\n0\n{}', String(i)))
  await tick()
  assert.deepEqual(replies, [['v0', 'o"a"'], ['n1', ''], ['n2', ''], ['m3', MARK + 'e"b"'],
    ['f4', 'Error: the engine failed']])
})

test('scheme requests go to the ipc scheme only, with the key, and never elsewhere', async () => {
  const { node, fetched, seen } = load()
  const fetchedOutcomes = []
  node.addEventListener('fetched', (event) => fetchedOutcomes.push(event.detail))
  const request = (path, extra = {}) => node.dispatchEvent(new CustomEvent('fetch', {
    detail: { id: path, path, contentType: 'application/json', callback: 1, error: 2, headers: [], body: '{}', ...extra },
  }))
  request('plugin%3Aapp%7Cversion', { headers: [['bridge-invoke-key', 'mine'], ['x-a', '1']] })
  for (const path of ['/evil.example/x', '@evil.example', '?', '#', 'a/b', '..%2F']) request(path)
  request('ok', { headers: [['bad name', '1']] })
  request('ok', { headers: 7 })
  node.dispatchEvent(new CustomEvent('fetch', { detail: 'not a request' }))
  node.dispatchEvent(new Event('fetch'))
  await tick()
  assert.deepEqual(fetched, [
    { url: 'ipc://localhost/plugin%3Aapp%7Cversion', key: KEY },
    { url: 'ipc://localhost/..%2F', key: KEY },
  ])
  assert.equal(fetchedOutcomes.length, 7)
  assert.ok(fetchedOutcomes.every((outcome) => typeof outcome.failed === 'string'))
  assert.ok(!holdsKey(seen))
})

test('nothing the page world can read ever holds the key', async () => {
  const { send, node, seen, replies } = load(() => 'o1')
  send('one', 'c\n1\n2\napplication/json\n0\n{}', '1')
  send('add', 'c\n1\n2\napplication/json\n0\n{}')
  send('add', 'd\n1\n2\napplication/json\n0\n{}')
  send('batch', '', '2')
  send('message', '{"cmd":"c"}')
  send('post', MARK + 'c\n1\n2')
  node.dispatchEvent(new CustomEvent('fetch', { detail: { id: 1, path: 'c', contentType: 'application/json',
    callback: 1, error: 2, headers: [], body: '{}' } }))
  await tick()
  assert.equal(replies.length, 2)
  assert.ok(seen.length > 8)
  assert.ok(!holdsKey(seen), JSON.stringify(seen))
  assert.ok(!holdsKey(node.childNodes.map((t) => t.data)))
})
