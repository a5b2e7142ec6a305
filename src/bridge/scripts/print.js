// Printing goes through the bridge, so whether a page may print is decided by
// its permissions like every other native action. A plain assignment: the
// page may put its own `window.print` back.
window.print = () => window.__BRIDGE_INTERNALS__.invoke('plugin:webview|print')
