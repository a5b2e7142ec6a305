#pragma once

// A bridge call posted by the page to a script message handler that answers
// it directly: the page's postMessage returns a promise of the reply, so no
// answer script has to be evaluated in the page. Back ends whose engine can
// do this (Platform::answers_call_messages) hand such calls over as they
// arrive, on the main thread.

#include <string>

namespace orvelin::shell {

struct CallMessage {
    // The call's description, as the page script wrote it: the encoded
    // command key, the callback ids, the invoke key, the content type and the
    // request headers, one field a line.
    std::string head;
    // The payload as the page posted it (UTF-8): JSON text, or raw bytes
    // written as a text, as the head's content type says.
    std::string body;
    // The URL of the page that posted it, as far as the back end can tell:
    // an engine that does not say which frame posted gives the main frame's.
    std::string origin;
};

// Settles one posted call's promise with a text (UTF-8). Engines pass texts
// between page and native side whole; other values (an ArrayBuffer among
// them) do not survive the trip, so raw bytes travel written as text too.
// One-shot: a second reply is dropped.
// Destroying a replier that never replied settles the promise with
// `undefined`, which the page scripts take as "no answer": the call's own
// promise then never settles, as for a call that was dropped.
class MessageReplier {
public:
    virtual ~MessageReplier() = default;
    // May be called on any thread; the back end settles the promise on the main thread.
    virtual void reply(std::string text) = 0;
};

}  // namespace orvelin::shell
