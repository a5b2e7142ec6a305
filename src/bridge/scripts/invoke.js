// Sends one call to the native side. The calls are made here, in the page's
// world, as texts without the invoke key, and handed to the bridge's own
// script world (bridge-world.js), which alone holds the key and the message
// handler "ipc": nothing here, nor anything a page replaces, ever sees the
// key or a text that holds it.
//
// A call takes the first carrier that works:
//   1. where the native side answers posted messages directly, the message
//      handler "ipc": the post's promise settles with the answer, with no
//      request per call and no script evaluated per answer (calls made while
//      a post waits for its reply are posted together, and their answers
//      come back together);
//   2. a POST to the "ipc" scheme;
//   3. a text posted to the message handler, answered by a script that calls
//      runCallback (once the scheme has failed in this document).
// All three give a page the same results.
;(function () {
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const processIpcMessage = __RAW_process_ipc_message_fn__
  const internals = window.__BRIDGE_INTERNALS__
  const answersCallMessages = __TEMPLATE_answers_call_messages__
  const textEncoder = new TextEncoder()
  // Starts the text of a call posted for a direct reply (no JSON text does).
  const callMessageMark = __TEMPLATE_call_message_mark__
  const callMessageMarkCode = callMessageMark.charCodeAt(0)

  // The node shared with the bridge's world, asked for now, before any page
  // script runs (see bridge-world.js for what crosses and how).
  let node = null
  let input, meta, output
  function take(event) {
    if (node !== null || !event.relatedTarget) return
    node = event.relatedTarget
    input = node.childNodes[0]
    meta = node.childNodes[1]
    output = node.childNodes[2]
    node.addEventListener('reply', replied)
    node.addEventListener('fetched', fetched)
    document.removeEventListener('orvelin-bridge-offer', take)
  }
  document.addEventListener('orvelin-bridge-offer', take)
  document.dispatchEvent(new Event('orvelin-bridge-ask'))

  // Texts longer than this cross as an event's detail (see bridge-world.js).
  const longText = 8192
  const crossings = { one: new Event('one'), add: new Event('add'), batch: new Event('batch'),
    message: new Event('message') }
  function cross(type, text) {
    if (node === null) throw new Error('the bridge is not available in this document')
    if (text.length > longText) {
      node.dispatchEvent(new CustomEvent(type, { detail: text }))
      return
    }
    input.data = text
    const event = crossings[type]
    node.dispatchEvent(event.eventPhase === 0 ? event : new Event(type))
  }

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
    // The bridge's world adds the invoke key as the last member.
    const { data } = processIpcMessage({
      cmd,
      callback,
      error,
      options: messageOptions,
      payload
    })
    cross('message', data)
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
  const typeLines = {
    'application/json': '\napplication/json\n',
    'application/octet-stream': '\napplication/octet-stream\n'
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

  // Posts waiting for their reply, by id; the bridge's world hands each
  // reply back with the id (see bridge-world.js).
  const posts = new Map()
  let lastPostId = 0

  function post(calls) {
    if (directReplyFailed) {
      replyFailed(calls)
      return
    }
    const id = String(++lastPostId)
    posts.set(id, calls)
    postsWaiting += 1
    try {
      meta.data = id
      if (calls.length === 1) {
        cross('one', calls[0].text)
      } else {
        for (const call of calls) cross('add', call.text)
        cross('batch', '')
      }
    } catch (e) {
      posts.delete(id)
      postsWaiting -= 1
      replyFailed(calls, e)
    }
  }

  // A post's reply from the bridge's world: "v" a text, "m" a text after the
  // call mark (the message of the Error the engine settled the post with),
  // "n" no text, "f" the engine failed the post.
  function replied(event) {
    const head = meta.data
    const detail = event.detail
    const text = typeof detail === 'string' ? detail : output.data
    const id = head.slice(1)
    const calls = posts.get(id)
    if (calls === undefined) return
    posts.delete(id)
    postsWaiting -= 1
    const kind = head.charCodeAt(0)
    if (kind === 102) { // "f"
      replyFailed(calls, text)
      return
    }
    const reply = kind === 118 ? text : kind === 109 && text.charCodeAt(0) === callMessageMarkCode
      ? text.slice(1) : undefined
    if (calls.length === 1) {
      settle(reply, calls[0].message.callback, calls[0].message.error)
    } else {
      settleBatch(reply, calls)
    }
  }

  function flushBatch() {
    const calls = batch
    if (calls === null) return
    batch = null
    batchTextLength = 0
    post(calls)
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
    let head = encodedCommand(cmd) + '\n' + callback + '\n' + error + typeLines[contentType]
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
      post([{ message, text }])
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

  // Whether this document's policy lets it reach the ipc scheme: the
  // bridge's world makes the requests, and no page policy governs that
  // world, so the page's world asks once with a request of its own (which
  // runs no command) before the first call goes that way. Calls made in the
  // meantime wait for the answer, in order.
  let schemeChecked = false
  let schemeWaiting = null

  function checkScheme(message) {
    if (schemeWaiting === null) {
      schemeWaiting = []
      fetch('ipc://localhost/', { method: 'GET' }).then(
        () => {
          schemeChecked = true
          for (const waiting of schemeWaiting.splice(0)) sendIpcMessage(waiting)
        },
        (e) => {
          schemeChecked = true
          fallBack(e)
          for (const waiting of schemeWaiting.splice(0)) sendByMessage(waiting)
        }
      )
    }
    schemeWaiting.push(message)
  }

  // A failed fetch or body read (network error, blocked scheme, content
  // security policy) moves this document to the message handler. A throwing
  // page callback is not such a failure and does not land here.
  function fallBack(e) {
    if (!customProtocolIpcFailed) {
      console.warn(
        'IPC custom protocol failed, Bridge will now use the postMessage interface instead',
        e
      )
    }
    customProtocolIpcFailed = true
  }

  // Scheme requests waiting for their outcome, by id.
  const requests = new Map()
  let lastRequestId = 0

  function fetched(event) {
    const outcome = event.detail
    if (typeof outcome !== 'object' || outcome === null) return
    const message = requests.get(outcome.id)
    if (message === undefined) return
    requests.delete(outcome.id)
    if ('failed' in outcome) {
      fallBack(outcome.failed)
      sendByMessage(message)
      return
    }
    internals.runCallback(outcome.ok ? message.callback : message.error, outcome.data)
  }

  function sendIpcMessage(message) {
    if (answersCallMessages && !directReplyFailed) {
      sendForReply(message)
      return
    }
    if (customProtocolIpcFailed) {
      sendByMessage(message)
      return
    }
    const { cmd, callback, error, payload, options } = message
    const { contentType, data } = processIpcMessage(payload)
    // The checks of a fetch, here, where a failing one throws to the caller.
    const path = encodedCommand(cmd)
    const headers = options && options.headers ? [...new Headers(options.headers)] : []
    if (!schemeChecked) {
      checkScheme(message)
      return
    }
    if (node === null) throw new Error('the bridge is not available in this document')
    const id = ++lastRequestId
    requests.set(id, message)
    // A plain array goes as its text, as a fetch would send it.
    const body = Array.isArray(data) ? String(data) : data
    node.dispatchEvent(new CustomEvent('fetch', {
      detail: { id, path, contentType, callback, error, headers, body }
    }))
  }

  Object.defineProperty(internals, 'postMessage', {
    value: sendIpcMessage
  })
})()
