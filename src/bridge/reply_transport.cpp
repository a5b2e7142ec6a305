#include "bridge/reply_transport.h"

#include <vector>

#include "bridge/scheme_transport.h"

namespace orvelin::bridge {

namespace {

constexpr const char* kBadHead = "invalid call message head";
constexpr const char* kBadBody = "invalid call message body";
constexpr std::string_view kRawContentType = "application/octet-stream";

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (true) {
        size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return lines;
        at = end + 1;
    }
}

std::string tagged(char tag, std::string_view text) {
    std::string reply;
    reply.reserve(text.size() + 1);
    reply.push_back(tag);
    reply.append(text);
    return reply;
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

Result<shell::SchemeRequest> scheme_request_of(shell::CallMessage message) {
    enum Field { Command, Callback, Error, InvokeKey, ContentType, FirstHeader };
    auto lines = split_lines(message.head);
    if (lines.size() < FirstHeader || (lines.size() - FirstHeader) % 2 != 0) return make_error(kBadHead);

    shell::SchemeRequest request;
    request.scheme = "ipc";
    request.method = "POST";
    request.path = "/" + std::string(lines[Command]);
    if (lines[ContentType] == kRawContentType) {
        auto bytes = bytes_of_user_defined_text(message.body);
        if (!bytes) return make_error(kBadBody);
        request.body = std::move(*bytes);
    } else {
        request.body = std::move(message.body);
    }
    // The page's own headers first; the call's fields and the origin replace
    // any of the same name, as they do on a fetch.
    for (size_t i = FirstHeader; i < lines.size(); i += 2)
        request.headers.add(std::string(lines[i]), std::string(lines[i + 1]));
    request.headers.set("Content-Type", std::string(lines[ContentType]));
    request.headers.set("Bridge-Callback", std::string(lines[Callback]));
    request.headers.set("Bridge-Error", std::string(lines[Error]));
    request.headers.set("Bridge-Invoke-Key", std::string(lines[InvokeKey]));
    request.headers.set("Origin", std::move(message.origin));
    return request;
}

Result<CallRequest> parse_posted_call(shell::CallMessage message) {
    ORVELIN_TRY(auto request, scheme_request_of(std::move(message)));
    return parse_scheme_request(std::move(request));
}

std::string encode_reply_answer(const Answer& answer) {
    switch (answer.kind()) {
        case Answer::Kind::Json:
            return tagged('o', answer.data());
        case Answer::Kind::Error:
            return tagged('e', answer.data());
        case Answer::Kind::Bytes:
            return tagged('b', latin1_text_of_bytes(answer.data()));
    }
    return failure_reply("unknown answer");
}

std::string failure_reply(std::string_view text) { return tagged('t', text); }

}  // namespace orvelin::bridge
