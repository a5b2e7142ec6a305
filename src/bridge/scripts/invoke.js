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

  function sendIpcMessage(message) {
    if (customProtocolIpcFailed) {
      sendByMessage(message)
      return
    }
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    const headers = new Headers((options && options.headers) || {})
    headers.set('Content-Type', contentType)
    headers.set('Bridge-Callback', callback)
    headers.set('Bridge-Error', error)
    headers.set('Bridge-Invoke-Key', invokeKey)
    fetch(window.__BRIDGE_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
      method: 'POST',
      body: data,
      headers
    })
      .then((response) => {
        const callbackId =
          response.headers.get('Bridge-Response') === 'ok' ? callback : error
        switch ((response.headers.get('content-type') || '').split(',')[0]) {
          case 'application/json':
            return response.json().then((r) => [callbackId, r])
          case 'text/plain':
            return response.text().then((r) => [callbackId, r])
          default:
            return response.arrayBuffer().then((r) => [callbackId, r])
        }
      })
      .then(
        ([callbackId, data]) => {
          window.__BRIDGE_INTERNALS__.runCallback(callbackId, data)
        },
        (e) => {
          console.warn(
            'IPC custom protocol failed, Bridge will now use the postMessage interface instead',
            e
          )
          customProtocolIpcFailed = true
          sendByMessage(message)
        }
      )
  }

  Object.defineProperty(window.__BRIDGE_INTERNALS__, 'postMessage', {
    value: sendIpcMessage
  })
})()
