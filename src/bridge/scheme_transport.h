#pragma once

// The primary transport: POST requests to the custom scheme "ipc".

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "bridge/call.h"
#include "shell/scheme.h"

namespace orvelin::bridge {

// A decimal u32 with an optional leading "+".
std::optional<uint32_t> parse_u32_decimal(std::string_view text);

// The essence ("type/subtype", lower case) of a MIME type, or nothing when it does not parse.
std::optional<std::string> mime_essence(std::string_view text);

// Turns a POST into a call request, or the first failure's text.
Result<CallRequest> parse_scheme_request(shell::SchemeRequest request);

// The same for the request line and headers alone: the call request without
// its body (and without the request's headers), or the first failure's text
// among the checks that come before the body's.
Result<CallRequest> parse_scheme_head(const shell::SchemeRequest& request);

// Responses of the scheme, each with the CORS headers every answer carries.
shell::HttpResponse plain_response(int status, std::string body);
shell::HttpResponse options_response();
shell::HttpResponse method_not_allowed_response();
shell::HttpResponse encode_scheme_answer(const Answer& answer);

}  // namespace orvelin::bridge
