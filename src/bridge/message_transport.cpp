/*
 * Turns a posted JSON call message into a CallRequest, and an Answer into the script text that
 * hands its value to the page. Parsing checks the required fields one after another, and the first
 * failure is returned as the error. On the way back the answer picks which of the call's two ids
 * is run, and its size and first character decide how the value is written. No state is kept
 * between calls.
 */
#include "bridge/message_transport.h"

#include "bridge/json_text.h"

namespace orvelin::bridge {

namespace {

// The returned pointer refers into `object`, so it is valid only while that object lives and the
// member stays in place.
Result<const Json*> member(const Json& object, const char* name) {
    auto it = object.find(name);
    if (it == object.end()) return make_error(std::string("missing field `") + name + "`");
    return &*it;
}

Result<uint32_t> read_id(const Json& object, const char* name) {
    ORVELIN_TRY(const Json* value, member(object, name));
    // The range is checked before the cast, as 4294967296 would otherwise wrap to id 0. Negative
    // numbers and fractions fail the first test.
    if (!value->is_number_unsigned() || value->get<uint64_t>() > 0xFFFFFFFFull)
        return make_error(std::string("invalid type for field `") + name + "`: expected u32");
    return static_cast<uint32_t>(value->get<uint64_t>());
}

Result<std::string> read_string(const Json& object, const char* name) {
    ORVELIN_TRY(const Json* value, member(object, name));
    if (!value->is_string())
        return make_error(std::string("invalid type for field `") + name + "`: expected a string");
    return value->get<std::string>();
}

std::string bytes_as_json_array(const std::string& bytes) {
    std::string out = "[";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(',');
        // Through unsigned char, byte 0xFF is written as 255 even where char is signed.
        out += std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    out.push_back(']');
    return out;
}

}  // namespace

Result<CallRequest> parse_call_message(std::string_view text, std::string origin) {
    ORVELIN_TRY(Json message, parse_json(text));
    if (!message.is_object()) return make_error("invalid type: expected a call message object");

    CallRequest call;
    ORVELIN_TRY(call.command_key, read_string(message, "cmd"));
    ORVELIN_TRY(call.callback, read_id(message, "callback"));
    ORVELIN_TRY(call.error, read_id(message, "error"));
    // Only presence is required here: a null payload is accepted and becomes a null body.
    ORVELIN_TRY(const Json* payload, member(message, "payload"));
    ORVELIN_TRY(call.invoke_key, read_string(message, "__BRIDGE_INVOKE_KEY__"));

    if (auto options = message.find("options"); options != message.end() && !options->is_null()) {
        if (!options->is_object()) return make_error("invalid type for field `options`: expected an object");
        if (auto headers = options->find("headers"); headers != options->end() && !headers->is_null()) {
            if (!headers->is_object())
                return make_error("invalid type for field `headers`: expected an object");
            for (const auto& [name, value] : headers->items()) {
                if (!value.is_string())
                    return make_error("invalid type for header `" + name + "`: expected a string");
                call.headers.add(name, value.get<std::string>());
            }
        }
    }
    // `payload` points into the local, non-const `message`, so casting const away is allowed, and
    // moving spares a copy of a large body.
    call.body = std::move(*const_cast<Json*>(payload));
    call.origin = std::move(origin);
    return call;
}

std::string console_error_script(std::string_view message) {
    return "console.error(" + Answer::dump(Json(std::string(message))) + ")";
}

std::string script_value(std::string_view json_text) {
    // The size test comes first, so front() is not reached for empty text.
    if (json_text.size() <= kInlineAnswerLimit || (json_text.front() != '{' && json_text.front() != '['))
        return std::string(json_text);
    std::string out = "JSON.parse('";
    out.reserve(json_text.size() + 16);
    for (char c : json_text) {
        // The script's string literal uses up one level of escaping: a JSON \n must be written \\n
        // for JSON.parse to see it, and a bare ' would end the literal.
        if (c == '\\' || c == '\'') out.push_back('\\');
        out.push_back(c);
    }
    out += "')";
    return out;
}

std::string answer_script(const CallRequest& call, const Answer& answer) {
    return answer_script(call.callback, call.error, answer);
}

namespace {

std::string run_callback_script(uint32_t id, std::string_view value) {
    std::string script = "window.__BRIDGE_INTERNALS__.runCallback(";
    script.reserve(script.size() + 12 + value.size());
    script += std::to_string(id);
    script += ", ";
    script += value;
    script += ')';
    return script;
}

}  // namespace

std::string answer_script(uint32_t callback, uint32_t error, const Answer& answer) {
    uint32_t id = answer.is_error() ? error : callback;
    if (answer.kind() == Answer::Kind::Bytes)
        return run_callback_script(id, script_value(bytes_as_json_array(answer.data())));
    return run_callback_script(id, script_value(answer.data()));
}

// Bytes 01 FF become new Uint8Array([1,255]).buffer, run under the callback id; other kinds take
// the ordinary path.
std::string late_answer_script(uint32_t callback, uint32_t error, const Answer& answer) {
    if (answer.kind() != Answer::Kind::Bytes) return answer_script(callback, error, answer);
    return run_callback_script(callback, "new Uint8Array(" + bytes_as_json_array(answer.data()) + ").buffer");
}

}  // namespace orvelin::bridge
