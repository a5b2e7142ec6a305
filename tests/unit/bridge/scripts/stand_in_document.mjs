// Just enough of a document for the page's world and the bridge's own world
// to meet on (node has no DOM): events on the document and on a node, and
// the data of a node's text nodes. With `seen`, every event dispatched on a
// node is recorded there with its detail and the data of the node's text
// nodes at that moment.

export class FocusEvent extends Event {
  constructor(type, init = {}) {
    super(type)
    this.relatedTarget = init.relatedTarget
  }
}

export function standInDocument(seen = null) {
  const doc = new EventTarget()
  doc.createElement = () => {
    const node = new EventTarget()
    node.childNodes = []
    node.appendChild = (child) => {
      node.childNodes.push(child)
      return child
    }
    if (seen) {
      const dispatch = node.dispatchEvent.bind(node)
      node.dispatchEvent = (event) => {
        seen.push({ type: event.type, detail: event.detail, data: node.childNodes.map((t) => t.data) })
        return dispatch(event)
      }
    }
    return node
  }
  doc.createTextNode = (data) => ({ data })
  return doc
}
