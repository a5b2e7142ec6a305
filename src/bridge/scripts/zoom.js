// Keyboard and wheel zoom for web views whose zoom hotkeys are enabled. The
// level is kept here, in the page, and handed to the native side after
// every change.
;(function () {
  const osName = __TEMPLATE_os_name__
  const minZoom = 0.2
  const maxZoom = 10
  const zoomStep = 0.2

  let zoomLevel = 1

  function setZoom(level) {
    zoomLevel = Math.min(Math.max(level, minZoom), maxZoom)
    window.__BRIDGE_INTERNALS__.invoke('plugin:webview|set_webview_zoom', { value: zoomLevel })
  }

  // The platform's primary modifier: Command on macOS, Control elsewhere.
  function hasZoomModifier(event) {
    return osName === 'macos' ? event.metaKey : event.ctrlKey
  }

  window.addEventListener('keydown', (event) => {
    if (!hasZoomModifier(event)) return
    switch (event.key) {
      case '-':
        setZoom(zoomLevel - zoomStep)
        break
      case '=':
      case '+':
        setZoom(zoomLevel + zoomStep)
        break
      case '0':
        setZoom(1)
        break
    }
  })

  // Pinch gestures arrive as wheel events with Control held, on every
  // platform. Listeners on the window are passive unless told otherwise, and
  // a passive listener cannot stop the engine's own handling of the wheel.
  window.addEventListener(
    'wheel',
    (event) => {
      if (!event.ctrlKey) return
      event.preventDefault()
      setZoom(zoomLevel + (event.deltaY < 0 ? zoomStep : -zoomStep))
    },
    { passive: false }
  )
})()
