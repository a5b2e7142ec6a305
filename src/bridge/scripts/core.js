// The call machinery: the callback table, invoke, and the pattern dispatcher.
;(function () {
  __RAW_freeze_prototype__

  ;(function () {
    function bridgeDeepFreeze(object) {
      for (const name of Object.getOwnPropertyNames(object)) {
        const value = object[name]
        if (typeof value === 'object' && value !== null) {
          bridgeDeepFreeze(value)
        }
      }
      return Object.freeze(object)
    }
    Object.defineProperty(window.__BRIDGE_INTERNALS__, '__BRIDGE_PATTERN__', {
      value: bridgeDeepFreeze(__TEMPLATE_pattern__)
    })
  })()

  const internals = window.__BRIDGE_INTERNALS__
  const callbacks = new Map()

  Object.defineProperty(internals, 'ipc', {
    value: Object.freeze((message) => {
      internals.postMessage(message)
    })
  })

  function define(name, value) {
    Object.defineProperty(internals, name, { value })
  }

  // Callback ids come from the cryptographic source, one 32-bit value each;
  // they are drawn 1024 at a time because every call needs two and a draw has
  // a fixed cost that would otherwise be paid per id.
  const randomIds = new Uint32Array(1024)
  let randomIdsLeft = 0
  function uid() {
    if (randomIdsLeft === 0) {
      window.crypto.getRandomValues(randomIds)
      randomIdsLeft = randomIds.length
    }
    randomIdsLeft -= 1
    return randomIds[randomIdsLeft]
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    return protocol + '://localhost/' + encodeURIComponent(filePath)
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  // An id never names two callbacks at once. Ids are random, and a busy page
  // draws two alike every few million calls: reusing one would replace the
  // earlier callback, whose call would then never settle, while its answer
  // settled the later call. A drawn id that is taken moves on to the next
  // free one.
  function transformCallback(callback, once = false) {
    let identifier = uid()
    while (callbacks.has(identifier)) identifier = (identifier + 1) >>> 0
    callbacks.set(identifier, (data) => {
      if (once) {
        unregisterCallback(identifier)
      }
      return callback && callback(data)
    })
    return identifier
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        `[BRIDGE] Couldn't find callback id ${id}. This might happen when the app is reloaded while Hostcode is running an asynchronous operation.`
      )
    }
  }

  // Calls made before the dispatcher exists wait here; one polling chain per page.
  const queued = []
  let polling = false
  function flushWhenReady() {
    if (internals.ipc) {
      polling = false
      for (const message of queued.splice(0)) {
        internals.ipc(message)
      }
    } else {
      setTimeout(flushWhenReady, 50)
    }
  }

  function sendMessage(message) {
    if (internals.ipc) {
      internals.ipc(message)
    } else {
      queued.push(message)
      if (!polling) {
        polling = true
        setTimeout(flushWhenReady, 50)
      }
    }
  }

  // Calls of this document handed out and not yet answered: zero whenever
  // the page is idle, so a call that never settles shows here.
  let unsettledCalls = 0

  function invoke(cmd, payload = {}, options) {
    return new Promise((resolve, reject) => {
      unsettledCalls += 1
      const callback = transformCallback((r) => {
        unsettledCalls -= 1
        unregisterCallback(error)
        resolve(r)
      }, true)
      const error = transformCallback((e) => {
        unsettledCalls -= 1
        unregisterCallback(callback)
        reject(e)
      }, true)
      try {
        sendMessage({ cmd, callback, error, payload, options })
      } catch (e) {
        // A payload or command that cannot be sent rejects the promise; the
        // call is no longer waited for.
        unsettledCalls -= 1
        unregisterCallback(callback)
        unregisterCallback(error)
        throw e
      }
    })
  }

  define('convertFileSrc', convertFileSrc)
  define('transformCallback', transformCallback)
  define('unregisterCallback', unregisterCallback)
  define('runCallback', runCallback)
  define('callbacks', callbacks)
  define('invoke', invoke)
  Object.defineProperty(internals, 'unsettledCalls', { get: () => unsettledCalls })

  __RAW_event_initialization_script__
})()
