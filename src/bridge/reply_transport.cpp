#include "bridge/reply_transport.h"

#include <algorithm>
#include <variant>

#include "base/text.h"
#include "bridge/json_text.h"
#include "bridge/scheme_transport.h"

namespace orvelin::bridge {

namespace {

constexpr const char* kBadHead = "invalid call message head";
constexpr const char* kBadBody = "invalid call message body";
constexpr std::string_view kRawContentType = "application/octet-stream";

// Reads the line that starts at `at`, moving `at` past its "\n".
std::optional<std::string_view> next_line(std::string_view text, size_t& at) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    return line;
}

std::string tagged(char tag, std::string_view text) {
    std::string reply;
    reply.reserve(text.size() + 1);
    reply.push_back(tag);
    reply.append(text);
    return reply;
}

// The request a message's description makes, and where its body starts; a
// failure text when the description is not whole in `text`.
struct Head {
    shell::SchemeRequest request;
    size_t body_at = 0;
    bool raw = false;
};

Result<Head> read_head(std::string_view text, const std::string& origin) {
    if (text.empty() || text.front() != shell::kCallMessageMark) return make_error(kBadHead);
    size_t at = 1;
    enum Field { InvokeKey, Command, Callback, Error, ContentType, HeaderCount, Fields };
    std::string_view fields[Fields];
    for (auto& field : fields) {
        auto line = next_line(text, at);
        if (!line) return make_error(kBadHead);
        field = *line;
    }
    auto header_count = parse_u32_decimal(fields[HeaderCount]);
    if (!header_count || fields[HeaderCount].front() == '+') return make_error(kBadHead);

    Head head;
    shell::SchemeRequest& request = head.request;
    request.scheme = "ipc";
    request.method = "POST";
    request.path = "/" + std::string(fields[Command]);
    // The page's own headers first; the call's fields and the origin replace
    // any of the same name, as they do on a fetch.
    // Room for the page's headers (a count the page wrote, so capped) and the call's five.
    request.headers.reserve(std::min<uint32_t>(*header_count, 64) + 5);
    for (uint32_t i = 0; i < *header_count; ++i) {
        auto name = next_line(text, at);
        auto value = name ? next_line(text, at) : std::nullopt;
        if (!value) return make_error(kBadHead);
        request.headers.add(std::string(*name), std::string(*value));
    }
    request.headers.set("Content-Type", std::string(fields[ContentType]));
    request.headers.set("Bridge-Callback", std::string(fields[Callback]));
    request.headers.set("Bridge-Error", std::string(fields[Error]));
    request.headers.set("Bridge-Invoke-Key", std::string(fields[InvokeKey]));
    request.headers.set("Origin", origin);
    head.body_at = at;
    head.raw = fields[ContentType] == kRawContentType;
    return head;
}

// The request a message makes. A JSON body is left in the message's text,
// where `json` shows it; a raw one is decoded into the request.
struct Posted {
    shell::SchemeRequest request;
    std::string_view json;
};

Result<Posted> read_message(const shell::CallMessage& message, const LargeBodyFilter& wants_large_body) {
    std::string_view text = message.text;
    bool whole = !message.read_whole;
    auto head = read_head(text, message.origin);
    if (!head && !whole) {
        // A description longer than the start handed over.
        text = message.read_whole();
        whole = true;
        head = read_head(text, message.origin);
    }
    if (!head) return head.error();
    Posted posted{std::move(head->request), {}};
    shell::SchemeRequest& request = posted.request;

    // Past the start handed over, the body is longer than the limit.
    bool large = !whole || text.size() - head->body_at > shell::kSmallBodyLimit;
    if (large && wants_large_body && !wants_large_body(request)) {
        request.body_read = false;
        return posted;
    }
    // The whole text begins with the start: the body is at the same place.
    if (!whole) text = message.read_whole();
    std::string_view body = text.substr(head->body_at);
    if (head->raw) {
        auto bytes = bytes_of_user_defined_text(body);
        if (!bytes) return make_error(kBadBody);
        request.body = std::move(*bytes);
    } else {
        posted.json = body;
    }
    return posted;
}

}  // namespace

std::optional<std::string> bytes_of_user_defined_text(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            bytes.push_back(static_cast<char>(c));
            i += 1;
            continue;
        }
        // U+F780 to U+F7FF: EF 9E 80 to EF 9F BF, the bytes 0x80 to 0xFF.
        if (c != 0xEF || text.size() - i < 3) return std::nullopt;
        auto second = static_cast<unsigned char>(text[i + 1]);
        auto third = static_cast<unsigned char>(text[i + 2]);
        if ((second != 0x9E && second != 0x9F) || (third & 0xC0) != 0x80) return std::nullopt;
        unsigned code = 0xF000u | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
        if (code < 0xF780) return std::nullopt;
        bytes.push_back(static_cast<char>(code - 0xF700));
        i += 3;
    }
    return bytes;
}

std::string latin1_text_of_bytes(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 2);
    for (char byte : bytes) {
        auto c = static_cast<unsigned char>(byte);
        if (c < 0x80) {
            text.push_back(byte);
        } else {
            text.push_back(static_cast<char>(0xC0 | (c >> 6)));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

Result<shell::SchemeRequest> scheme_request_of(const shell::CallMessage& message,
                                              const LargeBodyFilter& wants_large_body) {
    ORVELIN_TRY(auto posted, read_message(message, wants_large_body));
    if (!posted.json.empty()) posted.request.body = posted.json;
    return std::move(posted.request);
}

Result<CallRequest> call_request_of(const shell::CallMessage& message, const LargeBodyFilter& wants_large_body) {
    ORVELIN_TRY(auto posted, read_message(message, wants_large_body));
    // The request's own checks first, on the head (its JSON body left out
    // reads as "{}"), then the body's, as parse_scheme_request makes them.
    ORVELIN_TRY(auto call, parse_scheme_request(std::move(posted.request)));
    if (!posted.json.empty() && std::holds_alternative<Json>(call.body)) {
        auto json = parse_json(posted.json);
        if (!json) return json.error();
        call.body = std::move(*json);
    }
    return call;
}

std::string encode_reply_answer(Answer answer) {
    if (answer.kind() == Answer::Kind::Bytes) return tagged('b', latin1_text_of_bytes(answer.data()));
    // The tag goes in front of the answer's own text, which is large for
    // bulk answers and usually has the room: no second copy.
    char tag = answer.kind() == Answer::Kind::Json ? 'o' : 'e';
    std::string text = std::move(answer).take_data();
    text.insert(text.begin(), tag);
    return text;
}

std::string failure_reply(std::string_view text) { return tagged('t', text); }

std::string encode_batch_reply(const std::vector<std::string>& replies) {
    size_t size = 0;
    for (const auto& reply : replies) size += reply.size() + 12;
    std::string out;
    out.reserve(size);
    for (const auto& reply : replies) {
        auto units = utf16_length(reply);
        std::string valid;
        if (!units) {
            valid = to_valid_utf8(reply);
            units = utf16_length(valid);
        }
        out += std::to_string(*units);
        out.push_back('\n');
        out += valid.empty() ? reply : valid;
    }
    return out;
}

}  // namespace orvelin::bridge
