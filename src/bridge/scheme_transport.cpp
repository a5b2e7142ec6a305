/*
 * Reads POST requests of the custom scheme into call requests and writes answers back as HTTP
 * responses. Both parse functions go through read_head, which checks the headers in a fixed order
 * and stops at the first failure, so that order decides which text a request with several faults
 * gets. parse_scheme_request then reads the body according to the content type read_head settled
 * on. Each thread remembers the last origin that parsed; nothing else is kept from one request to
 * the next.
 */
#include "bridge/scheme_transport.h"

#include "base/text.h"
#include "base/url.h"
#include "bridge/json_text.h"

namespace orvelin::bridge {

namespace {

// The characters HTTP allows in a token. Neither a space nor "/" is among them, so mime_essence
// turns down both "text/a b" and "a/b/c".
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_http_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_http_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_http_space(s.back())) s.remove_suffix(1);
    return s;
}

// Without the expose header, a script on another origin could not read Bridge-Response, which
// tells a command's success from its error.
void add_cors(shell::HttpResponse& response) {
    response.headers.set("Access-Control-Allow-Origin", "*");
    response.headers.set("Access-Control-Expose-Headers", "Bridge-Response");
}

// Reads one callback-id header: absent, not text, or not a u32 each have their text.
Result<uint32_t> read_callback_header(const shell::Headers& headers, std::string_view name,
                                      std::string_view which) {
    auto value = headers.get(name);
    if (!value) return make_error("missing " + std::string(name) + " header");
    if (!is_visible_ascii(*value))
        return make_error("Bridge " + std::string(which) + " header value must be a string");
    auto number = parse_u32_decimal(*value);
    if (!number)
        return make_error("Bridge " + std::string(which) + " header value must be a numeric string");
    return *number;
}

}  // namespace

std::optional<uint32_t> parse_u32_decimal(std::string_view text) {
    // Only one sign is dropped: "++1" fails at the second "+", and a lone "+" is left empty and
    // refused below.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + uint64_t(c - '0');
        // Checked after each digit, so value is at most 4294967295 before the next multiplication
        // and the 64-bit sum cannot wrap, however long the text is. "4294967296" is refused at its
        // last digit, while leading zeros do no harm.
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

std::optional<std::string> mime_essence(std::string_view text) {
    text = trim(text);
    auto slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0) return std::nullopt;
    auto type = text.substr(0, slash);
    auto rest = text.substr(slash + 1);
    // Parameters are cut off unchecked: " Text/HTML; charset=x" ends as "text/html". With no ";"
    // find gives npos, and substr then takes the whole rest.
    auto subtype = trim(rest.substr(0, rest.find(';')));
    if (subtype.empty()) return std::nullopt;
    for (char c : type)
        if (!is_token_char(c)) return std::nullopt;
    for (char c : subtype)
        if (!is_token_char(c)) return std::nullopt;
    std::string essence;
    essence.reserve(type.size() + 1 + subtype.size());
    for (char c : type) essence.push_back(ascii_lower(c));
    essence.push_back('/');
    for (char c : subtype) essence.push_back(ascii_lower(c));
    return essence;
}

namespace {

// What can be settled before the body is looked at: the call, still without body and headers, and
// the essence that picks how the body is read.
struct SchemeHead {
    CallRequest call;
    std::string content_type;
};

Result<SchemeHead> read_head(const shell::SchemeRequest& request) {
    SchemeHead head;
    CallRequest& call = head.call;

    std::string_view path = request.path;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    // Decoding comes first because escapes can produce bytes that are not UTF-8: "/a%20b" gives "a
    // b", while a stray "%FF" is only caught once decoded.
    call.command_key = to_valid_utf8(percent_decode(path));

    // Stays in force when Content-Type is absent or not visible ASCII, so such a body is taken as
    // raw bytes. A readable value that does not parse as a MIME type is an error instead.
    head.content_type = "application/octet-stream";
    if (auto header = request.headers.get("Content-Type"); header && is_visible_ascii(*header)) {
        auto essence = mime_essence(*header);
        if (!essence) return make_error("unknown content type");
        head.content_type = *essence;
    }

    auto key = request.headers.get("Bridge-Invoke-Key");
    if (!key) return make_error("missing Bridge-Invoke-Key header");
    if (!is_visible_ascii(*key)) return make_error("Bridge invoke key header value must be a string");
    call.invoke_key = std::string(*key);

    auto origin = request.headers.get("Origin");
    if (!origin) return make_error("missing Origin header");
    if (!is_visible_ascii(*origin)) return make_error("Origin header value must be a string");
    // A page sends the same Origin with every call: remember the last one that
    // parsed on this thread instead of parsing it again for each call.
    thread_local std::string last_valid_origin;
    if (*origin != last_valid_origin) {
        if (!parse_url(*origin)) return make_error("Origin header is not a valid URL");
        last_valid_origin.assign(*origin);
    }
    call.origin = std::string(*origin);

    ORVELIN_TRY(call.callback, read_callback_header(request.headers, "Bridge-Callback", "callback"));
    ORVELIN_TRY(call.error, read_callback_header(request.headers, "Bridge-Error", "error"));
    return head;
}

}  // namespace

Result<CallRequest> parse_scheme_head(const shell::SchemeRequest& request) {
    // The content type must parse here but need not be a supported one: "text/plain" passes, and
    // fails only in parse_scheme_request.
    ORVELIN_TRY(auto head, read_head(request));
    return std::move(head.call);
}

// Takes the request by value so that its body and headers can be moved into the call; read_head
// has copied what it needs by then.
Result<CallRequest> parse_scheme_request(shell::SchemeRequest request) {
    ORVELIN_TRY(auto head, read_head(request));
    CallRequest call = std::move(head.call);
    if (head.content_type == "application/octet-stream") {
        call.body = RawBytes{std::move(request.body)};
    } else if (head.content_type == "application/json") {
        // An empty body counts as an object without members and never reaches parse_json.
        if (request.body.empty()) {
            call.body = Json::object();
        } else {
            auto json = parse_json(request.body);
            if (!json) return json.error();
            call.body = std::move(*json);
        }
    } else {
        return make_error("content type " + head.content_type + " is not implemented");
    }

    // Moved once no check is left that could fail. read_head only looks headers up, so the call
    // receives the full set, the bridge's own headers included.
    call.headers = std::move(request.headers);
    return call;
}

shell::HttpResponse plain_response(int status, std::string body) {
    shell::HttpResponse response;
    response.status = status;
    response.headers.set("Content-Type", "text/plain");
    response.body = std::move(body);
    add_cors(response);
    return response;
}

// Answers the preflight a browser sends before a cross-origin POST with custom headers. POST
// itself needs no Access-Control-Allow-Methods entry, as CORS allows it by default.
shell::HttpResponse options_response() {
    shell::HttpResponse response;
    response.status = 200;
    response.headers.set("Access-Control-Allow-Headers", "*");
    add_cors(response);
    return response;
}

shell::HttpResponse method_not_allowed_response() {
    return plain_response(405, "only POST and OPTIONS are allowed");
}

// An error answer also has status 200 and JSON content, so Bridge-Response is what sets it apart
// from a JSON success. plain_response sends no such header.
shell::HttpResponse encode_scheme_answer(const Answer& answer) {
    shell::HttpResponse response;
    response.status = 200;
    switch (answer.kind()) {
        case Answer::Kind::Json:
            response.headers.set("Content-Type", "application/json");
            response.headers.set("Bridge-Response", "ok");
            break;
        case Answer::Kind::Bytes:
            response.headers.set("Content-Type", "application/octet-stream");
            response.headers.set("Bridge-Response", "ok");
            break;
        case Answer::Kind::Error:
            response.headers.set("Content-Type", "application/json");
            response.headers.set("Bridge-Response", "error");
            break;
    }
    response.body = answer.data();
    add_cors(response);
    return response;
}

}  // namespace orvelin::bridge
