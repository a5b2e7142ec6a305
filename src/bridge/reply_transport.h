#pragma once

// The direct-reply transport: a call posted to the message handler "ipc" as
// one text, whose promise the native side settles with the answer. It
// carries exactly what a POST to the "ipc" scheme carries, so it is read into
// that request and checked by the same parser, with the same texts. The text
// is the mark (shell::kCallMessageMark), then these lines, each ended by "\n"
// (which none of them can contain), then the body:
//
//   the invoke key, the encoded command key (the scheme URL's path), the
//   success callback id, the error callback id, the content type, the number
//   N of request headers from options.headers, then N pairs of name and value;
//
//   the key comes first: the bridge's own script world puts it before the
//   rest, which the page's world writes, so no text of the page's can move
//   it to where a failure text would repeat it;
//
//   the body is the payload as the scheme request's body: JSON text, or, for
//   the content type application/octet-stream, the raw bytes as the text the
//   page's TextDecoder("x-user-defined") makes of them (bytes below 0x80 as
//   themselves, the others as U+F780 to U+F7FF).
//
// The reply is a text whose first character says what follows:
//   "o" JSON text for the success callback, "e" JSON text for the error
//   callback, "t" a failure text the page takes as it is (what the scheme
//   answers with a text/plain status), "b" raw bytes for the success
//   callback, one character U+0000 to U+00FF a byte (the page makes an
//   ArrayBuffer of them).
// Engines carry only texts whole between page and native side, hence the
// byte texts. A back end may settle the promise with the reply as its value
// or, where that is cheaper, reject it with the reply as an error's message
// after shell::kCallMessageMark; the page reads both alike.
//
// Calls the page makes while an earlier post waits for its reply go
// together, as an array of such texts
// (shell::kMaxCallBatch at most). The reply to the batch holds the replies
// of its calls in their order, each written as its length in UTF-16 code
// units (a script's string length), "\n", and the reply itself. A call
// answered later than its batch has an empty reply there, as has a dropped
// call: the later answer comes as a script, as on the message transport
// (see late_answer_script), and a dropped call is never answered.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/call.h"
#include "shell/call_message.h"
#include "shell/scheme.h"

namespace orvelin::bridge {

// Asked, once the head is read, whether a body larger than
// shell::kSmallBodyLimit should be copied out of the message at all.
using LargeBodyFilter = std::function<bool(const shell::SchemeRequest& head)>;

// The scheme request that carries the same call; a failure text when the
// message is not one the page scripts write. A large body the filter turns
// down is left in the message, unread (body_read false), as the scheme
// leaves one unread.
Result<shell::SchemeRequest> scheme_request_of(const shell::CallMessage& message,
                                              const LargeBodyFilter& wants_large_body = {});

// The call a message makes: parse_scheme_request of scheme_request_of, with
// the same results and texts, except that a JSON body is parsed where it
// lies in the message's text rather than copied out of it first.
Result<CallRequest> call_request_of(const shell::CallMessage& message,
                                    const LargeBodyFilter& wants_large_body = {});

std::string encode_reply_answer(Answer answer);

// The reply to a batch, from its calls' replies in order. A reply that is not
// valid UTF-8 (a failure text may quote bytes the page sent) is written with
// U+FFFD in place of each invalid sequence, so that every length is the one
// the page counts.
std::string encode_batch_reply(const std::vector<std::string>& replies);

// A failure outside any command: the page's promise rejects with the text.
std::string failure_reply(std::string_view text);

// The bytes of a body written by TextDecoder("x-user-defined"), read as UTF-8;
// nothing when the text holds any other character.
std::optional<std::string> bytes_of_user_defined_text(std::string_view text);

// Bytes as UTF-8 text of the characters U+0000 to U+00FF.
std::string latin1_text_of_bytes(std::string_view bytes);

}  // namespace orvelin::bridge
