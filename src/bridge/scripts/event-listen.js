// Records one page listener in the page's listener registry: under the event
// name, the listener id maps to { target, handlerId }. The registry and the
// per-name objects have no prototype, so no event name or id can reach an
// inherited member, and they cannot be replaced once defined. The listener
// entry stays configurable so that it can be removed later.
;(function () {
  const registryName = '__internal_unstable_listeners_object_id__'
  if (window[registryName] === undefined) {
    Object.defineProperty(window, registryName, { value: Object.create(null) })
  }
  const registry = window[registryName]
  const eventName = __TEMPLATE_event__
  if (registry[eventName] === undefined) {
    Object.defineProperty(registry, eventName, { value: Object.create(null) })
  }
  Object.defineProperty(registry[eventName], __TEMPLATE_listener_id__, {
    value: { target: __TEMPLATE_target__, handlerId: __TEMPLATE_handler__ },
    configurable: true
  })
})()
