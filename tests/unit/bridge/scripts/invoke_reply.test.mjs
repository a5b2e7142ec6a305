// The invoke script's direct-reply carrier, run against a stand-in for the
// engine's message handler: the text it posts for each kind of payload, and
// how each kind of reply settles the call.

import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'

const scripts = new URL('../../../../src/bridge/scripts/', import.meta.url)
const KEY = 'K'.repeat(20)
const MARK = '\x01'

// Loads the invoke script as the native side renders it, with a handler that
// records every posted text and answers with `reply(text)`.
function load(reply) {
  const posted = []
  const settled = []
  globalThis.window = globalThis
  window.webkit = { messageHandlers: { ipc: { postMessage: (text) => { posted.push(text); return Promise.resolve(reply(text)) } } } }
  window.__BRIDGE_INTERNALS__ = { runCallback: (id, data) => settled.push([id, data]) }
  const values = {
    os_name: 'linux', invoke_key: KEY, fetch_channel_data_command: 'plugin:__BRIDGE_CHANNEL__|fetch',
    answers_call_messages: true, call_message_mark: MARK,
  }
  let source = readFileSync(new URL('invoke.js', scripts), 'utf8')
  source = source.replace(/__TEMPLATE_(\w+)__/g, (_, name) => JSON.stringify(values[name]))
  source = source.replace('__RAW_process_ipc_message_fn__', readFileSync(new URL('payload-encoder.js', scripts), 'utf8'))
  ;(0, eval)(source)
  const send = (message) => window.__BRIDGE_INTERNALS__.postMessage({ callback: 1, error: 2, ...message })
  return { posted, settled, send }
}

// What the native side reads from a posted text: its lines and its body.
function read(text) {
  assert.equal(text[0], MARK)
  const lines = text.slice(1).split('\n')
  const [command, callback, error, key, contentType, count] = lines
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

test('a JSON payload goes as its text, after the call fields', async () => {
  const { posted, send } = load(() => 'o1')
  send({ cmd: 'plugin:path|join', payload: { paths: ['a', 'ü'] } })
  const call = read(posted[0])
  assert.deepEqual(call, {
    command: 'plugin%3Apath%7Cjoin', callback: '1', error: '2', key: KEY,
    contentType: 'application/json', headers: [], body: '{"paths":["a","ü"]}',
  })
})

test('raw payloads go as the bytes a fetch would send', () => {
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
  cases.forEach(([, expected], index) => {
    const call = read(posted[index])
    assert.equal(call.contentType, 'application/octet-stream')
    assert.deepEqual(bytesOf(call.body), expected)
  })
})

test('option headers come after the count, with the call fields left to the native side', () => {
  const { posted, send } = load(() => undefined)
  send({ cmd: 'c', payload: null, options: { headers: { 'Bridge-Channel-Id': '7', 'X-B': ' b ' } } })
  assert.deepEqual(read(posted[0]).headers, ['bridge-channel-id', '7', 'x-b', 'b'])
  assert.throws(() => send({ cmd: 'c', options: { headers: { 'bad name': '1' } } }), TypeError)
  assert.throws(() => send({ cmd: 'plugin:app|\ud800' }), URIError)
})

test('each kind of reply settles its own callback', async () => {
  const replies = ['o{"a":[1]}', 'e"refused"', 'tplain failure', 'b\x00A\x7f\x80\xff', 'b', undefined, 7]
  let next = 0
  const { settled, send } = load(() => replies[next++])
  for (let i = 0; i < replies.length; i++) send({ cmd: 'c', payload: {}, callback: 10 + i, error: 20 + i })
  await tick()
  const bytes = (data) => Array.from(new Uint8Array(data))
  assert.deepEqual(settled.slice(0, 3), [[10, { a: [1] }], [21, 'refused'], [22, 'plain failure']])
  assert.equal(settled[3][0], 13)
  assert.ok(settled[3][1] instanceof ArrayBuffer)
  assert.deepEqual(bytes(settled[3][1]), [0, 65, 127, 128, 255])
  assert.deepEqual(bytes(settled[4][1]), [])
  // undefined (a dropped call) and anything else settle nothing
  assert.equal(settled.length, 5)
})
