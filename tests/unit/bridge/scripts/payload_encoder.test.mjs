// The payload encoder writes byte arrays and long arrays of numbers outside
// JSON.stringify's replacer, for speed. Its text must be exactly the one the
// plain replacer gives, for every shape a page may pass.

import { test } from 'node:test'
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'

globalThis.window = globalThis
const source = readFileSync(new URL('../../../../src/bridge/scripts/payload-encoder.js', import.meta.url), 'utf8')
const encode = (0, eval)('(' + source + ')')

// The encoder as written before: one replacer call per value.
function plainEncode(message) {
  if (message instanceof ArrayBuffer || ArrayBuffer.isView(message) || Array.isArray(message)) {
    return { contentType: 'application/octet-stream', data: message }
  }
  const data = JSON.stringify(message, (_key, value) => {
    if (value instanceof Map) return Object.fromEntries(value.entries())
    if (value instanceof Uint8Array) return Array.from(value)
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value))
    if (typeof value === 'object' && value !== null && '__BRIDGE_TO_IPC_KEY__' in value) {
      return value['__BRIDGE_TO_IPC_KEY__']()
    }
    return value
  })
  return { contentType: 'application/json', data }
}

const numbers = (length, f) => Array.from({ length }, (_, i) => f(i))
const bytes = new Uint8Array(numbers(1000, (i) => (i * 7) & 255))
const cases = {
  'empty object': {},
  'empty objects without a plain prototype': {
    noPrototype: Object.create(null),
    instance: new (class Empty {})(),
  },
  'an empty object with an inherited toJSON': Object.create({ toJSON: () => 'inherited' }),
  'an empty object with an inherited IPC key': Object.create({ __BRIDGE_TO_IPC_KEY__: () => [7] }),
  'an object with only hidden and symbol keys':
    Object.defineProperty({ [Symbol('s')]: 1 }, 'hidden', { value: 1 }),
  'a string that looks like a marker': { s: '__BRIDGE_SPLICE_0_0_0_0_0', t: '"__BRIDGE_SPLICE_x_0"' },
  'bytes': { rgba: bytes, width: 10, height: 25 },
  'empty bytes and buffer': { a: new Uint8Array(0), b: new ArrayBuffer(0) },
  'a buffer': { b: bytes.buffer },
  'the same bytes twice': { a: bytes, b: [bytes, { c: bytes }] },
  'eleven splices': { list: numbers(11, () => new Uint8Array([1, 2])) },
  'a view that is not bytes': { v: new Uint16Array([1, 65535]), d: new DataView(new ArrayBuffer(2)) },
  'long number arrays': { ints: numbers(300, (i) => i - 150), floats: numbers(256, (i) => i / 3),
    odd: [NaN, Infinity, -0, ...numbers(300, (i) => i)] },
  'short number arrays stay': { a: numbers(255, (i) => i) },
  'long mixed arrays stay': { a: [...numbers(300, (i) => i), 'x'], holes: new Array(300) },
  'maps': { m: new Map([['rgba', bytes], ['n', 1]]) },
  'an IPC key': { k: { __BRIDGE_TO_IPC_KEY__: () => ({ bytes: new Uint8Array([9]) }) } },
  'toJSON': { d: new Date(0), t: { toJSON: () => new Uint8Array([3, 4]) } },
  'nested arrays of numbers': { m: numbers(300, (i) => [i, i + 1]) },
  'an IPC key that encodes bytes itself': { k: { __BRIDGE_TO_IPC_KEY__: () => encode({ inner: bytes }).data },
    outer: bytes },
  'a plain number': 5,
  'null': null,
  'a string': 'text',
}

for (const [name, value] of Object.entries(cases)) {
  test(name, () => {
    assert.deepEqual(encode(value), plainEncode(value))
  })
}

test('raw payloads are handed on as they are', () => {
  for (const value of [bytes, bytes.buffer, [1, 2], new DataView(new ArrayBuffer(1))]) {
    const encoded = encode(value)
    assert.equal(encoded.contentType, 'application/octet-stream')
    assert.equal(encoded.data, value)
  }
})

test('a cyclic payload throws as JSON.stringify does', () => {
  const cyclic = { bytes }
  cyclic.self = cyclic
  assert.throws(() => encode(cyclic), TypeError)
})

test('an empty object, with Object.prototype changed by the page', () => {
  for (const [name, value] of [['toJSON', () => 'page'], ['visible', 1]]) {
    Object.prototype[name] = value
    try {
      assert.deepEqual(encode({}), plainEncode({}))
    } finally {
      delete Object.prototype[name]
    }
  }
})
