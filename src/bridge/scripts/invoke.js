// Sends one call to the native side. The invoke key lives only in this
// closure: it proves that a call comes from a page that received these
// scripts, so it must never become reachable from a page global.
;(function () {
  const osName = __TEMPLATE_os_name__
  const invokeKey = __TEMPLATE_invoke_key__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const processIpcMessage = __RAW_process_ipc_message_fn__

  // Set once the custom scheme has failed in this document; the page then
  // uses the script message handler until it is reloaded.
  let customProtocolIpcFailed = false

  function headerEntries(headers) {
    return headers ? Object.fromEntries(new Headers(headers)) : undefined
  }

  function sendByMessage(message) {
    const { cmd, callback, error, payload, options } = message
    const messageOptions = { ...options, customProtocolIpcBlocked: customProtocolIpcFailed }
    if (options && options.headers) {
      messageOptions.headers = headerEntries(options.headers)
    }
    const { data } = processIpcMessage({
      cmd,
      callback,
      error,
      options: messageOptions,
      payload,
      __BRIDGE_INVOKE_KEY__: invokeKey
    })
    window.ipc.postMessage(data)
  }

  // The request headers: the call's own four over any from options.headers.
  function schemeHeaders(options, contentType, callback, error) {
    if (!(options && options.headers)) {
      // Nothing to merge: fetch takes a plain record and builds its Headers once.
      return {
        'Content-Type': contentType,
        'Bridge-Callback': callback,
        'Bridge-Error': error,
        'Bridge-Invoke-Key': invokeKey
      }
    }
    const headers = new Headers(options.headers)
    headers.set('Content-Type', contentType)
    headers.set('Bridge-Callback', callback)
    headers.set('Bridge-Error', error)
    headers.set('Bridge-Invoke-Key', invokeKey)
    return headers
  }

  function readBody(response) {
    switch ((response.headers.get('content-type') || '').split(',')[0]) {
      case 'application/json':
        return response.json()
      case 'text/plain':
        return response.text()
      default:
        return response.arrayBuffer()
    }
  }

  function sendIpcMessage(message) {
    if (customProtocolIpcFailed) {
      sendByMessage(message)
      return
    }
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    // A failed fetch or body read (network error, blocked scheme, content
    // security policy) moves this document to the message handler. A throwing
    // page callback is not such a failure and does not land here.
    const fallBack = (e) => {
      console.warn(
        'IPC custom protocol failed, Bridge will now use the postMessage interface instead',
        e
      )
      customProtocolIpcFailed = true
      sendByMessage(message)
    }
    fetch(window.__BRIDGE_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
      method: 'POST',
      body: data,
      headers: schemeHeaders(options, contentType, callback, error)
    }).then((response) => {
      const callbackId =
        response.headers.get('Bridge-Response') === 'ok' ? callback : error
      let body
      try {
        body = readBody(response)
      } catch (e) {
        fallBack(e)
        return
      }
      return body.then((data) => {
        window.__BRIDGE_INTERNALS__.runCallback(callbackId, data)
      }, fallBack)
    }, fallBack)
  }

  Object.defineProperty(window.__BRIDGE_INTERNALS__, 'postMessage', {
    value: sendIpcMessage
  })
})()
