// The callback table of the core script: every call a page makes settles
// once, with its own answer, however its callback ids fall.

import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'

const scripts = new URL('../../../../src/bridge/scripts/', import.meta.url)

// Loads the core script with a carrier that records each call sent, and a
// random source the test chooses: the ids a page draws are random 32-bit
// numbers, and what matters here is what happens when two are alike.
function load(fill) {
  globalThis.window = globalThis
  Object.defineProperty(globalThis, 'crypto', { value: { getRandomValues: fill }, configurable: true })
  const sent = []
  window.__BRIDGE_INTERNALS__ = {
    postMessage: (message) => {
      if (message.payload && message.payload.throws) throw new TypeError('cannot be sent')
      sent.push(message)
    },
  }
  let source = readFileSync(new URL('core.js', scripts), 'utf8')
  source = source.replace('__RAW_freeze_prototype__', '')
  source = source.replace('__TEMPLATE_pattern__', '{}')
  source = source.replace('__RAW_event_initialization_script__', '')
  ;(0, eval)(source)
  return { internals: window.__BRIDGE_INTERNALS__, sent }
}

// A source that gives only `count` different ids, as a source of 32-bit
// numbers does once a page has drawn enough of them.
const fewIds = (count) => {
  let next = 0
  return (array) => {
    for (let i = 0; i < array.length; i++) array[i] = 1000 + (next++ % count)
    return array
  }
}

test('calls in flight never share a callback id, and each settles with its own answer', async () => {
  for (const [name, fill] of [
    ['ids that repeat', fewIds(3)],
    ['one id only', (array) => array.fill(77)],
  ]) {
    const { internals, sent } = load(fill)
    const listener = internals.transformCallback(() => 'listener')
    const results = []
    const calls = Array.from({ length: 40 }, (_, i) =>
      internals.invoke('c', { i }).then((value) => results.push([i, value]), (e) => results.push([i, 'rejected ' + e])))
    assert.equal(internals.unsettledCalls, 40, name)
    const ids = sent.flatMap((m) => [m.callback, m.error])
    assert.equal(new Set([...ids, listener]).size, ids.length + 1, name)
    // Answered out of order: the odd calls fail, the even ones succeed.
    for (const message of [...sent].reverse()) {
      const { i } = message.payload
      if (i % 2) internals.runCallback(message.error, 'no ' + i)
      else internals.runCallback(message.callback, 'yes ' + i)
    }
    await Promise.all(calls)
    results.sort((a, b) => a[0] - b[0])
    assert.deepEqual(results, Array.from({ length: 40 }, (_, i) => [i, i % 2 ? 'rejected no ' + i : 'yes ' + i]), name)
    assert.equal(internals.unsettledCalls, 0, name)
    // Only the listener is left: every call took its two ids away with it.
    assert.deepEqual([...internals.callbacks.keys()], [listener], name)
  }
})

test('a call that cannot be sent rejects, and leaves nothing waiting', async () => {
  const { internals, sent } = load(fewIds(1 << 30))
  await assert.rejects(internals.invoke('c', { throws: true }), TypeError)
  assert.equal(sent.length, 0)
  assert.equal(internals.unsettledCalls, 0)
  assert.equal(internals.callbacks.size, 0)
})
