#pragma once

// A bridge call posted by the page to a script message handler that answers
// it directly: the page's postMessage returns a promise of the reply, so no
// answer script has to be evaluated in the page. Back ends whose engine can
// do this (Platform::answers_call_messages) hand such calls over as they
// arrive, on the main thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace orvelin::shell {

// A posted text that starts with this character is such a call; any other
// text is a call message of the message transport, answered by script. No
// JSON text starts with it.
inline constexpr char kCallMessageMark = '\x01';

// Calls a page makes while an earlier post waits may be posted together, as
// an array of such texts; the back end hands them over as one batch, with one
// replier for the whole batch. A longer array is not taken apart: its
// promise settles with `undefined` and none of its calls runs.
inline constexpr size_t kMaxCallBatch = 1024;

struct CallMessage {
    // What the page posted, as UTF-8: the mark, the call's description (the
    // encoded command key, the callback ids, the invoke key, the content
    // type, the request headers), then the payload. It is read in place, in
    // `storage`: a payload may be large, and only the part a call needs is
    // copied out of it.
    std::string_view text;
    // The URL of the page that posted it, as far as the back end can tell:
    // an engine that does not say which frame posted gives the main frame's.
    std::string origin;
    // Keeps `text` alive; whatever the back end received it in.
    std::shared_ptr<const void> storage;
    // Set when `text` is only the start of what was posted: a back end may
    // hand over a long text that way, so that a payload the call will not
    // use is never converted or copied. The posted text is then longer than
    // `text` by more than kSmallBodyLimit bytes (see scheme.h). Gives the
    // whole text, held by `storage` from then on; main thread only, while
    // the message lives.
    std::function<std::string_view()> read_whole;

    // A message that holds its own copy of `text`.
    static CallMessage of(std::string text, std::string origin) {
        auto held = std::make_shared<const std::string>(std::move(text));
        return {*held, std::move(origin), held, {}};
    }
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
