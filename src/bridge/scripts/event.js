// The event group's page helpers. A page ends a subscription by calling
// unregisterListener (which drops the listener's callback) and then
// "plugin:event|unlisten" (which stops the native side sending it).
;(function () {
  function unregisterListener(event, eventId) {
    const registry = window['__internal_unstable_listeners_object_id__']
    const listeners = registry && registry[event]
    if (!listeners) {
      return
    }
    // An id this document never registered (or one from before a reload) has
    // nothing to remove.
    const listener = listeners[eventId]
    if (listener) {
      window.__BRIDGE_INTERNALS__.unregisterCallback(listener.handlerId)
    }
  }

  Object.defineProperty(window, '__BRIDGE_EVENT_INTERNALS__', {
    value: { unregisterListener }
  })
})()
