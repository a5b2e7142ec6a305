// window.ipc: the page's way to hand a text to the native message handler
// "ipc". It runs before any page script, and the handler is looked up now so
// that a page replacing window.webkit later cannot redirect the messages.
(function () {
  'use strict';
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.ipc;
  var post = handler && handler.postMessage;
  var apply = Reflect.apply;
  Object.defineProperty(window, 'ipc', {
    value: Object.freeze({
      postMessage: function (message) {
        if (post) {
          apply(post, handler, [message]);
        } else {
          window.webkit.messageHandlers.ipc.postMessage(message);
        }
      },
    }),
    enumerable: true,
    writable: false,
    configurable: false,
  });
})();
