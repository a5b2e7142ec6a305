// The path separator and list delimiter of this system, as a read-only
// member of the bridge's plugin table.
Object.defineProperty(window.__BRIDGE_INTERNALS__.plugins, 'path', {
  value: Object.freeze({ sep: '/', delimiter: ':' }),
  enumerable: true
})
