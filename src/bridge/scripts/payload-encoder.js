(function () {
  // Byte arrays and long arrays of numbers are written once, natively, and
  // put into the text afterwards in place of a one-off marker: the replacer
  // would otherwise run once per element, a million times for an image. The
  // text is the same either way. `spliced` and `marker` belong to the
  // encoding under way; one that a page's toJSON or IPC-key function starts
  // from inside it keeps its own.
  let spliced = null
  let marker = ''

  function splice(text) {
    if (spliced === null) {
      spliced = []
      const random = window.crypto.getRandomValues(new Uint32Array(4))
      marker = '__BRIDGE_SPLICE_' + Array.from(random, (n) => n.toString(16)).join('_') + '_'
    }
    spliced.push(text)
    return marker + (spliced.length - 1)
  }

  function onlyNumbers(array) {
    for (let i = 0; i < array.length; i++) {
      if (typeof array[i] !== 'number') return false
    }
    return true
  }

  function replacer(_key, value) {
    if (value instanceof Map) {
      return Object.fromEntries(value.entries())
    }
    if (value instanceof Uint8Array) {
      return splice('[' + value.join(',') + ']')
    }
    if (value instanceof ArrayBuffer) {
      return splice('[' + new Uint8Array(value).join(',') + ']')
    }
    if (
      typeof value === 'object' &&
      value !== null &&
      '__BRIDGE_TO_IPC_KEY__' in value
    ) {
      return value['__BRIDGE_TO_IPC_KEY__']()
    }
    if (Array.isArray(value) && value.length >= 256 && onlyNumbers(value)) {
      return splice(JSON.stringify(value))
    }
    return value
  }

  return function (message) {
    // Binary payloads and plain arrays travel as raw bytes; everything else as JSON.
    if (
      message instanceof ArrayBuffer ||
      ArrayBuffer.isView(message) ||
      Array.isArray(message)
    ) {
      return { contentType: 'application/octet-stream', data: message }
    }
    const outerSpliced = spliced
    const outerMarker = marker
    spliced = null
    let data, ownSpliced, ownMarker
    try {
      data = JSON.stringify(message, replacer)
    } finally {
      ownSpliced = spliced
      ownMarker = marker
      spliced = outerSpliced
      marker = outerMarker
    }
    if (ownSpliced === null) {
      return { contentType: 'application/json', data }
    }
    const markers = new RegExp('"' + ownMarker + '(\\d+)"', 'g')
    return {
      contentType: 'application/json',
      data: data.replace(markers, (_quoted, index) => ownSpliced[index])
    }
  }
})()
