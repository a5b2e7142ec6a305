// Sends one call to the native side. The invoke key lives only in this
// closure: it proves that a call comes from a page that received these
// scripts, so it must never become reachable from a page global.
//
// A call takes the first carrier that works:
//   1. where the native side answers posted messages directly, the message
//      handler "ipc": postMessage(text) returns a promise of the answer, with
//      no request per call and no script evaluated per answer (calls made
//      while a post waits for its reply are posted together, and their
//      answers come back together);
//   2. a POST to the "ipc" scheme;
//   3. a text posted to the message handler, answered by a script that calls
//      runCallback (once the scheme has failed in this document).
// All three give a page the same results.
;(function () {
  const osName = __TEMPLATE_os_name__
  const invokeKey = __TEMPLATE_invoke_key__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const internals = window.__BRIDGE_INTERNALS__

  // Looked up now, before any page script runs, so that a page replacing
  // window.webkit later cannot redirect the calls.
  const replyHandler =
    __TEMPLATE_answers_call_messages__ &&
    window.webkit &&
    window.webkit.messageHandlers &&
    window.webkit.messageHandlers.ipc
  const postForReply = replyHandler ? replyHandler.postMessage.bind(replyHandler) : null
  const textEncoder = new TextEncoder()
  // Starts the text of a call posted for a direct reply (no JSON text does).
  const callMessageMark = __TEMPLATE_call_message_mark__
  const callMessageMarkCode = callMessageMark.charCodeAt(0)

  // Set once the custom scheme has failed in this document; the page then
  // uses the script message handler until it is reloaded.
  let customProtocolIpcFailed = false
  // Set once a directly answered message has failed in this document.
  let directReplyFailed = false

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

  // The bytes a fetch would send for a raw payload (a buffer's or a view's
  // own bytes; any other value, a plain array, as its text), written as the
  // text the native side reads back into those bytes: the engine carries
  // texts whole between page and native side, and nothing else.
  const byteText = new TextDecoder('x-user-defined')
  function rawBody(data) {
    if (data instanceof ArrayBuffer) return byteText.decode(new Uint8Array(data))
    if (ArrayBuffer.isView(data)) {
      return byteText.decode(new Uint8Array(data.buffer, data.byteOffset, data.byteLength))
    }
    return byteText.decode(textEncoder.encode(String(data)))
  }

  // Raw bytes from a reply: one character U+0000 to U+00FF a byte.
  function bytesOf(text) {
    const bytes = new Uint8Array(text.length)
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i)
    return bytes.buffer
  }

  // What a call whose reply cannot be read rejects with: it is never left
  // waiting for an answer that cannot come.
  const lostReply = 'the reply to this call was lost'

  // Settles a call from its direct reply, a text whose first character says
  // what follows (see reply_transport.h). An undefined reply means the native
  // side dropped the call: like a scheme request left unanswered, its promise
  // never settles.
  function settle(reply, callback, error) {
    if (typeof reply !== 'string') return
    const run = internals.runCallback
    const data = reply.slice(1)
    const tag = reply.charCodeAt(0)
    switch (tag) {
      case 111: // "o"
      case 101: { // "e"
        let value
        try {
          value = JSON.parse(data)
        } catch (e) {
          run(error, lostReply)
          break
        }
        run(tag === 111 ? callback : error, value)
        break
      }
      case 116: // "t"
        run(error, data)
        break
      case 98: // "b"
        run(callback, bytesOf(data))
        break
      default:
        run(error, lostReply)
    }
  }

  // A page calls the same few commands over and over: their encoded keys are
  // kept (encodeURIComponent still throws for a key it cannot encode, as the
  // scheme URL would).
  const encodedCommands = new Map()
  function encodedCommand(cmd) {
    if (typeof cmd !== 'string') return encodeURIComponent(cmd)
    let encoded = encodedCommands.get(cmd)
    if (encoded === undefined) {
      encoded = encodeURIComponent(cmd)
      if (encodedCommands.size < 256) encodedCommands.set(cmd, encoded)
    }
    return encoded
  }
  // The end of the head's fixed fields, by content type.
  const keyAndType = {
    'application/json': '\n' + invokeKey + '\napplication/json\n',
    'application/octet-stream': '\n' + invokeKey + '\napplication/octet-stream\n'
  }

  // A call made while no post waits for its reply goes at once. Calls made
  // while one does go to the native side together, in one post whose reply
  // holds each call's own (see reply_transport.h): most of a round trip's
  // cost is the engine's, paid once per post. Such a batch goes out once the
  // task's own work is done, or when it is full; a call with a large body
  // goes on its own, after the calls made before it.
  const batchCalls = 128
  const batchLength = 256 * 1024
  const loneLength = 16 * 1024
  let batch = null
  let batchTextLength = 0
  let postsWaiting = 0

  // Only the engine fails a post (it never reached the native side): this
  // document goes on without the direct carrier, and the calls of the post,
  // and of any post after it, take the next one, in order.
  function replyFailed(calls, e) {
    if (!directReplyFailed) {
      console.warn('IPC message reply failed, Bridge will now use the custom protocol instead', e)
      directReplyFailed = true
    }
    for (const call of calls) sendIpcMessage(call.message)
  }

  function post(calls, posted) {
    if (directReplyFailed) {
      replyFailed(calls)
      return
    }
    let replied
    try {
      replied = postForReply(posted)
    } catch (e) {
      replyFailed(calls, e)
      return
    }
    postsWaiting += 1
    const answered =
      calls.length === 1
        ? (reply) => settle(reply, calls[0].message.callback, calls[0].message.error)
        : (reply) => settleBatch(reply, calls)
    replied.then(
      (reply) => {
        postsWaiting -= 1
        answered(reply)
      },
      // A reply may come as the message of an Error, after the call mark
      // (see message_reply.cpp); any other rejection is the engine's failure.
      (e) => {
        postsWaiting -= 1
        const text = typeof e === 'object' && e !== null ? e.message : undefined
        if (typeof text === 'string' && text.charCodeAt(0) === callMessageMarkCode) {
          answered(text.slice(1))
        } else {
          replyFailed(calls, e)
        }
      }
    )
  }

  function flushBatch() {
    const calls = batch
    if (calls === null) return
    batch = null
    batchTextLength = 0
    post(calls, calls.length === 1 ? calls[0].text : calls.map((call) => call.text))
  }

  // Each call's reply, in order: its length, "\n", the reply. An empty
  // reply is a call answered later by script, or dropped. The native side
  // answers every batch it receives, so a reply that is not a text, or that
  // ends before its lengths say, lost the calls it has no place for: they
  // reject rather than wait for ever.
  function settleBatch(reply, calls) {
    let at = 0
    let whole = typeof reply === 'string'
    for (const call of calls) {
      let text = lostReply
      if (whole) {
        const lineEnd = reply.indexOf('\n', at)
        const length = lineEnd < 0 ? NaN : Number(reply.slice(at, lineEnd))
        const end = lineEnd + 1 + length
        if (!(Number.isInteger(length) && length >= 0 && end <= reply.length)) {
          whole = false
        } else {
          text = reply.slice(lineEnd + 1, end)
          at = end
          if (text === '') continue
        }
      }
      try {
        if (whole) {
          settle(text, call.message.callback, call.message.error)
        } else {
          internals.runCallback(call.message.error, lostReply)
        }
      } catch (e) {
        // One call's failure does not keep the others from settling.
        Promise.reject(e)
      }
    }
  }

  // The same checks and in the same order as the scheme request below, so a
  // payload, command or header that makes a fetch throw throws here too.
  function sendForReply(message) {
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    let head = callMessageMark + encodedCommand(cmd) + '\n' + callback + '\n' + error +
      keyAndType[contentType]
    if (options && options.headers) {
      const headers = [...new Headers(options.headers)]
      head += headers.length + '\n'
      for (const [name, value] of headers) head += name + '\n' + value + '\n'
    } else {
      head += '0\n'
    }
    const body =
      contentType === 'application/json' ? (data === undefined ? '' : data) : rawBody(data)
    const text = head + body
    if (text.length > loneLength || (batch === null && postsWaiting === 0)) {
      flushBatch()
      post([{ message, text }], text)
      return
    }
    if (batch === null) {
      batch = []
      queueMicrotask(flushBatch)
    }
    batch.push({ message, text })
    batchTextLength += text.length
    if (batch.length >= batchCalls || batchTextLength >= batchLength) flushBatch()
  }

  function sendIpcMessage(message) {
    if (postForReply && !directReplyFailed) {
      sendForReply(message)
      return
    }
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
    fetch(internals.convertFileSrc(cmd, 'ipc'), {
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
        internals.runCallback(callbackId, data)
      }, fallBack)
    }, fallBack)
  }

  Object.defineProperty(internals, 'postMessage', {
    value: sendIpcMessage
  })
})()
