// The invoke script's direct-reply carrier, run against a stand-in for the
// engine's message handler: the text it posts for each kind of payload, and
// how each kind of reply settles the call. The invoke script runs in the
// page's world and hands its calls to the script of the bridge's own world,
// which posts them with the key; both run here, on a stand-in document
// (node has no DOM), in either order.

import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import { FocusEvent, standInDocument } from './stand_in_document.mjs'

const scripts = new URL('../../../../src/bridge/scripts/', import.meta.url)
const KEY = 'K'.repeat(20)
const MARK = '\x01'
// A reply the engine loses: the post's promise never settles.
const NEVER = Symbol('never')

// The reply to a batch, as the native side writes it: each call's reply
// (a text; anything else leaves an empty place) after its length and "\n".
function batchReply(replies) {
  return replies.map((r) => (typeof r === 'string' ? r.length + '\n' + r : '0\n')).join('')
}

function render(name, values) {
  let source = readFileSync(new URL(name, scripts), 'utf8')
  source = source.replace(/__TEMPLATE_(\w+)__/g, (_, key) => JSON.stringify(values[key]))
  return source.replace('__RAW_process_ipc_message_fn__', readFileSync(new URL('payload-encoder.js', scripts), 'utf8'))
}

// Loads the invoke script as the native side renders it, with a handler that
// records every post (a text, or an array of texts for calls made together)
// and answers each call with `reply(text)`: as the promise's value, or with
// `asMessage` as the message of an Error, after the call mark, as the native
// side sends a reply without NUL bytes.
function load(reply, { asMessage = false, wholeBatchReply = null, pageWorldFirst = false } = {}) {
  const posted = []
  const settled = []
  globalThis.window = globalThis
  const postMessage = (value) => {
    posted.push(value)
    if (reply === 'reject') return Promise.reject(new Error('engine failure'))
    const text = !Array.isArray(value) ? reply(value)
      : wholeBatchReply ? wholeBatchReply(value) : batchReply(value.map(reply))
    if (text === NEVER) return new Promise(() => {})
    if (asMessage && typeof text === 'string') return Promise.reject(new Error(MARK + text))
    return Promise.resolve(text)
  }
  window.webkit = { messageHandlers: { ipc: { postMessage } } }
  window.__BRIDGE_INTERNALS__ = { runCallback: (id, data) => settled.push([id, data]) }
  const values = {
    os_name: 'linux', invoke_key: KEY, fetch_channel_data_command: 'plugin:__BRIDGE_CHANNEL__|fetch',
    answers_call_messages: true, call_message_mark: MARK,
  }
  globalThis.document = standInDocument()
  globalThis.FocusEvent = FocusEvent
  const order = pageWorldFirst ? ['invoke.js', 'bridge-world.js'] : ['bridge-world.js', 'invoke.js']
  for (const name of order) (0, eval)(render(name, values))
  const send = (message) => window.__BRIDGE_INTERNALS__.postMessage({ callback: 1, error: 2, ...message })
  return { posted, settled, send }
}

// What the native side reads from a posted text: its lines and its body.
function read(text) {
  assert.equal(text[0], MARK)
  const lines = text.slice(1).split('\n')
  const [key, command, callback, error, contentType, count] = lines
  const headers = lines.slice(6, 6 + 2 * Number(count))
  const body = lines.slice(6 + 2 * Number(count)).join('\n')
  return { command, callback, error, key, contentType, headers, body }
}

// The bytes of a body written by TextDecoder('x-user-defined').
function bytesOf(body) {
  return Array.from(body, (c) => (c.charCodeAt(0) < 0x80 ? c.charCodeAt(0) : c.charCodeAt(0) - 0xf700))
}

// Node's TextDecoder lacks the x-user-defined encoding that web engines
// have; this one decodes as the Encoding standard defines it.
const NativeTextDecoder = globalThis.TextDecoder
globalThis.TextDecoder = function (label, options) {
  if (label !== 'x-user-defined') return new NativeTextDecoder(label, options)
  return {
    decode: (bytes) =>
      Array.from(bytes, (b) => String.fromCharCode(b < 0x80 ? b : 0xf780 + b - 0x80)).join(''),
  }
}

const tick = () => new Promise((resolve) => setTimeout(resolve, 0))
// Every call's text, in the order posted, batches taken apart.
const texts = (posted) => posted.flat()

test('a JSON payload goes as its text, after the call fields', async () => {
  const { posted, send } = load(() => 'o1')
  send({ cmd: 'plugin:path|join', payload: { paths: ['a', 'ü'] } })
  await tick()
  assert.equal(typeof posted[0], 'string')
  const call = read(posted[0])
  assert.deepEqual(call, {
    command: 'plugin%3Apath%7Cjoin', callback: '1', error: '2', key: KEY,
    contentType: 'application/json', headers: [], body: '{"paths":["a","ü"]}',
  })
})

test('raw payloads go as the bytes a fetch would send', async () => {
  const { posted, send } = load(() => undefined)
  const all = Uint8Array.from({ length: 256 }, (_, i) => i)
  const cases = [
    [all.buffer, Array.from(all)],
    [new Uint16Array([1, 0xffff, 3, 4]).subarray(1, 3), [0xff, 0xff, 3, 0]],
    [new DataView(all.buffer, 250, 3), [250, 251, 252]],
    [[1, 'two', 3], Array.from(new TextEncoder().encode('1,two,3'))],
    [['é'], [0xc3, 0xa9]],
  ]
  for (const [payload] of cases) send({ cmd: 'c', payload })
  await tick()
  cases.forEach(([, expected], index) => {
    const call = read(texts(posted)[index])
    assert.equal(call.contentType, 'application/octet-stream')
    assert.deepEqual(bytesOf(call.body), expected)
  })
})

test('option headers come after the count, with the call fields left to the native side', async () => {
  const { posted, send } = load(() => undefined)
  send({ cmd: 'c', payload: null, options: { headers: { 'Bridge-Channel-Id': '7', 'X-B': ' b ' } } })
  assert.throws(() => send({ cmd: 'c', options: { headers: { 'bad name': '1' } } }), TypeError)
  assert.throws(() => send({ cmd: 'plugin:app|\ud800' }), URIError)
  await tick()
  assert.deepEqual(posted.length, 1)
  assert.deepEqual(read(posted[0]).headers, ['bridge-channel-id', '7', 'x-b', 'b'])
})

for (const asMessage of [false, true]) test(`each kind of reply settles its own callback${asMessage ? ', sent as a message' : ''}`, async () => {
  const replies = ['o{"a":[1]}', 'e"refused"', 'tplain failure', 'b\x00A\x7f\x80\xff', 'b', undefined, 7, 'z7']
  let next = 0
  const { posted, settled, send } = load(() => replies[next++], { asMessage })
  for (let i = 0; i < replies.length; i++) {
    send({ cmd: 'c', payload: {}, callback: 10 + i, error: 20 + i })
    await tick()
  }
  assert.ok(posted.every((text) => typeof text === 'string'))
  const bytes = (data) => Array.from(new Uint8Array(data))
  assert.deepEqual(settled.slice(0, 3), [[10, { a: [1] }], [21, 'refused'], [22, 'plain failure']])
  assert.equal(settled[3][0], 13)
  assert.ok(settled[3][1] instanceof ArrayBuffer)
  assert.deepEqual(bytes(settled[3][1]), [0, 65, 127, 128, 255])
  assert.deepEqual(bytes(settled[4][1]), [])
  // undefined is a dropped call, which settles nothing, and so is any value
  // that is not a text. A text of no known form is a reply that cannot be
  // read: the call rejects rather than wait for ever.
  assert.deepEqual(settled.slice(5), [[27, 'the reply to this call was lost']])
})

test('a reply that cannot be read rejects its calls, and only those', async () => {
  const lost = 'the reply to this call was lost'
  const cases = [
    // [what the batch of three calls gets back, how each call settles]
    ['no text at all', undefined, [lost, lost, lost]],
    ['ends after the first reply', '2\no1', ['o', lost, lost]],
    ['a length past its end', '2\no11\no2', ['o', lost, lost]],
    ['a length that is no number', '2\no1x\no2', ['o', lost, lost]],
    ['an empty place is answered later', '2\no10\n2\no3', ['o', 'pending', 'o']],
    ['a reply of no known form', '2\no12\nz12\no3', ['o', lost, 'o']],
    ['JSON that does not parse', '2\no12\no{2\no3', ['o', lost, 'o']],
  ]
  for (const [name, reply, expected] of cases) {
    const { settled, send } = load(() => 'o0', { wholeBatchReply: () => reply })
    send({ cmd: 'first', payload: {}, callback: 1, error: 2 })  // goes at once, alone
    for (let i = 0; i < 3; i++) send({ cmd: 'c' + i, payload: {}, callback: 10 + i, error: 20 + i })
    await tick()
    await tick()
    const outcome = [0, 1, 2].map((i) => {
      const entry = settled.find(([id]) => id === 10 + i || id === 20 + i)
      if (!entry) return 'pending'
      return entry[0] === 10 + i ? 'o' : entry[1]
    })
    assert.deepEqual(outcome, expected, name)
  }
})

for (const asMessage of [false, true]) test(`a call goes at once while no post waits; calls made while one waits go together${asMessage ? ', replies sent as messages' : ''}`, async () => {
  // Lengths count a script's units: the surrogate pair counts two.
  const replies = ['o1', 'o"\ud834\udd1e"', 'e"refused"', undefined, 'b\x00\xff', 'tplain failure']
  let next = 0
  const { posted, settled, send } = load(() => replies[next++], { asMessage })
  for (let i = 0; i < replies.length; i++) send({ cmd: 'c' + i, payload: {}, callback: 10 + i, error: 20 + i })
  assert.equal(posted.length, 1)
  assert.equal(read(posted[0]).command, 'c0')
  await tick()
  assert.equal(posted.length, 2)
  assert.deepEqual(posted[1].map((text) => read(text).command), ['c1', 'c2', 'c3', 'c4', 'c5'])
  assert.deepEqual(settled.map(([id]) => id), [10, 11, 22, 14, 25])
  assert.equal(settled[1][1], '\ud834\udd1e')
  assert.deepEqual(Array.from(new Uint8Array(settled[3][1])), [0, 255])
  assert.equal(settled[4][1], 'plain failure')
  // Every reply is in: the next call goes at once again.
  send({ cmd: 'c6', payload: {} })
  assert.equal(posted.length, 3)
  assert.equal(read(posted[2]).command, 'c6')
})

test('a large call goes alone, after the calls made before it; a full batch goes at once', async () => {
  const { posted, send } = load(() => 'o1')
  send({ cmd: 'before', payload: {} })
  send({ cmd: 'large', payload: { text: 'x'.repeat(20 * 1024) } })
  send({ cmd: 'after', payload: {} })
  for (let i = 0; i < 130; i++) send({ cmd: 'many', payload: {} })
  assert.deepEqual(posted.map((p) => (Array.isArray(p) ? p.length : read(p).command)),
    ['before', 'large', 128])
  await tick()
  assert.equal(posted.length, 4)
  assert.equal(posted[3].length, 3)
})

test('when the engine fails a post, its calls take the next carrier in order', async () => {
  const fetched = []
  // The page's world asks once whether its policy lets it reach the scheme
  // (a GET, which runs no command); the calls then go from the bridge's world.
  globalThis.fetch = (url, init) => {
    fetched.push(init.method + ' ' + url)
    return init.method === 'GET' ? Promise.resolve({}) : new Promise(() => {})
  }
  const warn = console.warn
  const warnings = []
  console.warn = (...args) => warnings.push(args.join(' '))
  try {
    const { posted, send } = load('reject')
    window.__BRIDGE_INTERNALS__.convertFileSrc = (cmd, protocol) => protocol + '://localhost/' + cmd
    send({ cmd: 'a', payload: {} })
    send({ cmd: 'b', payload: {} })
    await tick()
    send({ cmd: 'c', payload: {} })
    assert.equal(posted.length, 1)
    assert.deepEqual(fetched, ['GET ipc://localhost/', 'POST ipc://localhost/a', 'POST ipc://localhost/b',
      'POST ipc://localhost/c'])
    assert.equal(warnings.length, 1)
  } finally {
    console.warn = warn
    delete globalThis.fetch
  }
})

test('a post whose reply never comes holds no later call back', async () => {
  let posts = 0
  const { posted, settled, send } = load(() => (posts++ === 0 ? NEVER : 'o1'))
  send({ cmd: 'lost', payload: {}, callback: 1, error: 2 })
  for (let round = 0; round < 3; round++) {
    send({ cmd: 'later', payload: {}, callback: 10 + round, error: 20 + round })
    await tick()
  }
  // Each later call went out and settled while the first post still waits.
  assert.equal(texts(posted).filter((text) => read(text).command === 'later').length, 3)
  assert.deepEqual(settled.map(([id]) => id), [10, 11, 12])
})

test('the page world and the bridge world meet whichever of them runs first', async () => {
  for (const pageWorldFirst of [false, true]) {
    const { posted, settled, send } = load(() => 'o"v"', { pageWorldFirst })
    send({ cmd: 'plugin:app|version', payload: {}, callback: 5, error: 6 })
    await tick()
    assert.equal(read(posted[0]).key, KEY, `page world first: ${pageWorldFirst}`)
    assert.deepEqual(settled, [[5, 'v']])
  }
})
