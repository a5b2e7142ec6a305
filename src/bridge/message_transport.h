#pragma once

// The fallback transport: JSON call messages posted to the script message
// handler "ipc", answered by evaluating runCallback in the page.

#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/call.h"

namespace orvelin::bridge {

// Answers longer than this (in bytes of JSON text) that are objects or arrays
// are written as JSON.parse('...'), which the engine parses faster than a literal.
inline constexpr size_t kInlineAnswerLimit = 10240;

// Parses a call message; the error is the parser's message.
Result<CallRequest> parse_call_message(std::string_view text, std::string origin);

// "console.error(<message as JSON string>)"
std::string console_error_script(std::string_view message);

// "window.__BRIDGE_INTERNALS__.runCallback(<id>, <data>)" for an answer.
std::string answer_script(const CallRequest& call, const Answer& answer);
std::string answer_script(uint32_t callback, uint32_t error, const Answer& answer);

// The same script for a call posted for a direct reply but answered after its
// reply went out (see reply_transport.h): its value is what the reply would
// have given, raw bytes as an ArrayBuffer rather than an array of numbers.
std::string late_answer_script(uint32_t callback, uint32_t error, const Answer& answer);

// The <data> part: JSON text, or JSON.parse('...') above the inline limit.
std::string script_value(std::string_view json_text);

}  // namespace orvelin::bridge
