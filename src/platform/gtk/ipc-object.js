// window.ipc: the page's way to hand a text to the native message handler
// "ipc". The handler lives in the bridge's own script world, out of the
// page's reach (and out of every frame's); texts cross to it through the node
// that world offers when asked (see src/bridge/scripts/bridge-world.js),
// asked for now, before any page script runs. Only texts are handed on.
(function () {
  'use strict';
  var node = null;
  var input = null;
  function take(event) {
    if (node !== null || !event.relatedTarget) return;
    node = event.relatedTarget;
    input = node.childNodes[0];
    document.removeEventListener('orvelin-bridge-offer', take);
  }
  document.addEventListener('orvelin-bridge-offer', take);
  document.dispatchEvent(new Event('orvelin-bridge-ask'));
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        if (node === null || typeof message !== 'string') return;
        if (message.length > 8192) {
          node.dispatchEvent(new CustomEvent('post', { detail: message }));
          return;
        }
        input.data = message;
        node.dispatchEvent(new Event('post'));
      },
    }),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
