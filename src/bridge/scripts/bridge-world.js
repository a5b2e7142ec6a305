// The bridge's own side of every call. This script runs in a script world of
// its own, in the top frame only, where no page script can reach: it alone
// holds the launch's invoke key and the message handler "ipc" (registered in
// this world only, so no frame's page can post to it). The page's world
// makes each call (invoke.js) and hands it here as text without the key; the
// key is added here and goes to the native side only. Nothing of this world
// (its built-ins, its functions, the key) is reachable from the page, and
// nothing the page replaces runs here.
//
// The two worlds share the document's nodes, not their scripts' values. They
// meet at a node made here and offered to the page's world when it asks (an
// event on the document): texts cross as the data of its text nodes, or as
// the detail of an event when they are long, and each crossing is an event
// dispatched on that node. Whatever the page's world hands over is taken as
// the page's: it may be anything, and it never moves the key.
//
// From the page's world, on the node:
//   "one"      a call text (in `input`) posted on its own, its post id in `meta`
//   "add"      a call text (in `input`) for the batch being gathered
//   "batch"    posts the gathered texts together, the post id in `meta`
//   "post"     a text (in `input`) posted as it is: window.ipc.postMessage
//   "message"  a call message of the message transport (in `input`), keyed here
//   "fetch"    a call for the ipc scheme: the detail of a CustomEvent
// To the page's world, on the node:
//   "reply"    `meta`: the post's kind and id ("v": a text, "m": a text after
//              the call mark, "n": no text, "f": the engine failed), the text
//              in `output` or the event's detail
//   "fetched"  the outcome of a "fetch", as the detail of a CustomEvent
;(function () {
  const invokeKey = __TEMPLATE_invoke_key__
  const callMessageMark = __TEMPLATE_call_message_mark__
  const handlers = window.webkit && window.webkit.messageHandlers
  const handler = handlers && handlers.ipc
  if (!handler) return

  // What every call text starts with: the mark, then the key, which comes
  // before anything the page wrote, so no text of the page's can move it.
  const callHead = callMessageMark + invokeKey + '\n'
  // Longer texts cross as an event's detail, which costs the same at any
  // length; shorter ones as a text node's data, which costs less.
  const longText = 8192

  const node = document.createElement('span')
  const input = node.appendChild(document.createTextNode(''))
  const meta = node.appendChild(document.createTextNode(''))
  const output = node.appendChild(document.createTextNode(''))
  const replyEvent = new Event('reply')

  function sent(event) {
    // The text of an event from the page's world: its detail when it has one.
    const detail = event.detail
    return typeof detail === 'string' ? detail : input.data
  }

  function reply(kind, id, text) {
    meta.data = kind + id
    if (typeof text === 'string' && text.length > longText) {
      node.dispatchEvent(new CustomEvent('reply', { detail: text }))
      return
    }
    output.data = typeof text === 'string' ? text : ''
    // An event being dispatched cannot be dispatched again until it is done.
    node.dispatchEvent(replyEvent.eventPhase === 0 ? replyEvent : new Event('reply'))
  }

  function post(id, posted) {
    let replied
    try {
      replied = handler.postMessage(posted)
    } catch (e) {
      reply('f', id, String(e))
      return
    }
    replied.then(
      (value) => (typeof value === 'string' ? reply('v', id, value) : reply('n', id)),
      // A reply may come as the message of an Error, after the call mark
      // (see message_reply.cpp); any other rejection is the engine's failure.
      (e) => {
        const text = typeof e === 'object' && e !== null ? e.message : undefined
        if (typeof text === 'string' && text[0] === callMessageMark) {
          reply('m', id, text)
        } else {
          reply('f', id, String(e))
        }
      }
    )
  }

  let batch = []
  node.addEventListener('one', (event) => {
    const id = meta.data
    post(id, callHead + sent(event))
  })
  node.addEventListener('add', (event) => {
    batch.push(callHead + sent(event))
  })
  node.addEventListener('batch', () => {
    const id = meta.data
    const calls = batch
    batch = []
    post(id, calls.length === 1 ? calls[0] : calls)
  })

  function ignore() {}
  node.addEventListener('post', (event) => {
    handler.postMessage(sent(event)).catch(ignore)
  })

  // A call message gets the key as one more member; a text that is not a
  // JSON object goes as it is, and the native side says what is wrong with it.
  node.addEventListener('message', (event) => {
    const text = sent(event)
    let value
    try {
      value = JSON.parse(text)
    } catch (e) {
      value = null
    }
    let keyed = text
    if (typeof value === 'object' && value !== null && !Array.isArray(value)) {
      const end = text.lastIndexOf('}')
      const member = '"__BRIDGE_INVOKE_KEY__":' + JSON.stringify(invokeKey)
      keyed = text.slice(0, end) + (Object.keys(value).length ? ',' : '') + member + text.slice(end)
    }
    handler.postMessage(keyed).catch(ignore)
  })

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

  // An encoded command key, as encodeURIComponent writes one: the request
  // goes to the ipc scheme's own host and nowhere else.
  const commandPath = /^[A-Za-z0-9%\-_.!~*'()]*$/
  node.addEventListener('fetch', (event) => {
    const call = event.detail
    if (typeof call !== 'object' || call === null) return
    const id = call.id
    const fetched = (outcome) => {
      outcome.id = id
      node.dispatchEvent(new CustomEvent('fetched', { detail: outcome }))
    }
    // A failed fetch or body read (network error, blocked scheme) moves the
    // page's document to the message handler.
    const failed = (e) => fetched({ failed: String(e) })
    let headers
    try {
      if (typeof call.path !== 'string' || !commandPath.test(call.path)) {
        throw new TypeError('invalid command key')
      }
      headers = new Headers()
      for (const [name, value] of call.headers) headers.append(name, value)
      headers.set('Content-Type', call.contentType)
      headers.set('Bridge-Callback', call.callback)
      headers.set('Bridge-Error', call.error)
      headers.set('Bridge-Invoke-Key', invokeKey)
    } catch (e) {
      failed(e)
      return
    }
    fetch('ipc://localhost/' + call.path, { method: 'POST', body: call.body, headers }).then(
      (response) => {
        const ok = response.headers.get('Bridge-Response') === 'ok'
        let body
        try {
          body = readBody(response)
        } catch (e) {
          failed(e)
          return
        }
        return body.then((data) => fetched({ ok, data }), failed)
      },
      failed
    )
  })

  // The page's world asks for the node (its scripts may run before or after
  // this one); whoever asks gets it, and may do with it only what the page's
  // own calls do.
  function offer() {
    document.dispatchEvent(new FocusEvent('orvelin-bridge-offer', { relatedTarget: node }))
  }
  document.addEventListener('orvelin-bridge-ask', offer)
  offer()
})()
