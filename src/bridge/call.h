#pragma once

// One bridge call as the native side sees it, and its answer.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/scheme.h"

namespace orvelin::bridge {

// JSON that a page sends: call payloads, parsed by json_text.cpp. Objects are
// sorted maps, so commands find their arguments by name quickly.
using Json = nlohmann::json;
// JSON that the native side writes for a page: answers, event payloads and
// channel messages. Objects keep their members in the order they are added,
// and that is the order the page sees (`Object.keys`, `JSON.stringify`), so
// build them in the order the page expects: { width, height }, not the
// alphabet's { height, width }.
using OrderedJson = nlohmann::ordered_json;

// The call's payload: a JSON value, or raw bytes (an octet-stream body).
struct RawBytes {
    std::string bytes;
};
using CallBody = std::variant<Json, RawBytes>;

struct CallRequest {
    std::string command_key;  // "plugin:window|inner_size"
    uint32_t callback = 0;    // success callback id
    uint32_t error = 0;       // error callback id
    std::string origin;       // the caller's origin URL, as received
    CallBody body;
    shell::Headers headers;
    std::string invoke_key;
};

// The outcome of one call.
class Answer {
public:
    enum class Kind { Json, Bytes, Error };

    // Texts written out replace invalid UTF-8 instead of throwing: an error
    // text may quote bytes the page sent.
    static std::string dump(const Json& value) {
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    static std::string dump(const OrderedJson& value) {
        return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    }

    static Answer json(const OrderedJson& value) { return Answer(Kind::Json, dump(value)); }
    static Answer json_text(std::string text) { return Answer(Kind::Json, std::move(text)); }
    static Answer bytes(std::string raw) { return Answer(Kind::Bytes, std::move(raw)); }
    // An error value: the failure's text as a JSON string.
    static Answer error(const std::string& text) { return Answer(Kind::Error, dump(Json(text))); }
    static Answer error_value(const Json& value) { return Answer(Kind::Error, dump(value)); }

    Kind kind() const { return m_kind; }
    bool is_error() const { return m_kind == Kind::Error; }
    // JSON text for Json and Error, the raw bytes for Bytes.
    const std::string& data() const { return m_data; }
    std::string take_data() && { return std::move(m_data); }

private:
    Answer(Kind kind, std::string data) : m_kind(kind), m_data(std::move(data)) {}
    Kind m_kind;
    std::string m_data;
};

// Delivers one call's answer. Move-only and one-shot; a responder that is
// dropped without answering answers an error, so no page promise hangs
// because a command forgot to reply.
class Responder {
public:
    using Sink = std::function<void(Answer)>;

    Responder() = default;
    explicit Responder(Sink sink) : m_sink(std::move(sink)) {}
    Responder(Responder&& other) noexcept : m_sink(std::exchange(other.m_sink, nullptr)) {}
    Responder& operator=(Responder&& other) noexcept {
        if (this != &other) {
            drop();
            m_sink = std::exchange(other.m_sink, nullptr);
        }
        return *this;
    }
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    ~Responder() { drop(); }

    void respond(Answer answer) {
        if (auto sink = std::exchange(m_sink, nullptr)) sink(std::move(answer));
    }
    void ok(const OrderedJson& value) { respond(Answer::json(value)); }
    void fail(const std::string& text) { respond(Answer::error(text)); }
    bool answered() const { return !m_sink; }

private:
    void drop() {
        if (m_sink) respond(Answer::error("the command ended without an answer"));
    }
    Sink m_sink;
};

}  // namespace orvelin::bridge
