// Drag regions: a page marks elements with `data-bridge-drag-region` to make
// them behave like a title bar. Pressing one asks the native side to move the
// window; double-clicking one toggles maximize. Controls inside a region stay
// usable unless they carry the attribute themselves.
;(function () {
  const osName = __TEMPLATE_os_name__
  const dragRegionAttribute = 'data-bridge-drag-region'

  const clickableTags = new Set(['A', 'BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'LABEL', 'SUMMARY'])
  const clickableRoles = new Set([
    'button',
    'link',
    'menuitem',
    'tab',
    'checkbox',
    'radio',
    'switch',
    'option'
  ])

  function isClickable(element) {
    if (clickableTags.has(element.tagName)) return true
    const editable = element.getAttribute('contenteditable')
    if (editable !== null && editable !== 'false') return true
    const tabIndex = element.getAttribute('tabindex')
    if (tabIndex !== null && tabIndex !== '-1') return true
    const role = element.getAttribute('role')
    return role !== null && clickableRoles.has(role)
  }

  // Walks from the event's target up through its ancestors (across shadow
  // roots). The nearest element that decides wins: "deep" makes the whole
  // subtree a region, "" or "true" only the element itself, "false" opts out.
  function isDragRegion(event) {
    for (const element of event.composedPath()) {
      if (!(element instanceof HTMLElement)) continue
      const value = element.getAttribute(dragRegionAttribute)
      if (value === null) {
        if (isClickable(element)) return false
        continue
      }
      if (value === 'false') return false
      if (value === 'deep') return true
      if (value === '' || value === 'true') return element === event.target
    }
    return false
  }

  function invokeWindowCommand(command) {
    // A refusal (moving the window is not granted to every page) is the
    // expected answer, not a fault of the page; keep it out of the page's
    // unhandled rejections.
    window.__BRIDGE_INTERNALS__.invoke('plugin:window|' + command).catch(() => {})
  }

  // macOS toggles maximize on the release of a double click, and only when
  // the pointer did not move in between; these hold where it was pressed.
  let pressX = null
  let pressY = null

  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return
    if (!isDragRegion(event)) return
    if (osName === 'macos' && event.detail === 2) {
      pressX = event.clientX
      pressY = event.clientY
      return
    }
    event.preventDefault()
    event.stopImmediatePropagation()
    invokeWindowCommand(event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging')
  })

  if (osName === 'macos') {
    document.addEventListener('mouseup', (event) => {
      if (event.button !== 0 || event.detail !== 2) return
      if (event.clientX !== pressX || event.clientY !== pressY) return
      if (!isDragRegion(event)) return
      invokeWindowCommand('internal_toggle_maximize')
    })
  }
})()
