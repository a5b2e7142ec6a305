// Marks the page as running inside the native shell and creates the object
// that every other bridge script adds its members to.
Object.defineProperty(window, 'isNativeShell', { value: true })
if (!window.__BRIDGE_INTERNALS__) {
  Object.defineProperty(window, '__BRIDGE_INTERNALS__', { value: { plugins: {} } })
}
