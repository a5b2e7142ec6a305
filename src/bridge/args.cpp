/*
 * Words the errors for bad command arguments and finds a named member in a call's payload. The
 * typed readers take their type descriptions from here, and Args puts a reader's reason into the
 * full error text.
 */
#include "bridge/args.h"

namespace orvelin::bridge {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(reason);
    return text;
}

std::string describe_json(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
        case Json::value_t::number_integer: return "integer `" + std::to_string(value.get<int64_t>()) + "`";
        case Json::value_t::number_unsigned: return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
        // dump keeps the number's short form, where std::to_string would write 1.5 as 1.500000.
        case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
        case Json::value_t::string: return "string " + value.dump();
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

const char* integer_type_name(bool is_signed, size_t bytes) {
    switch (bytes) {
        case 1: return is_signed ? "i8" : "u8";
        case 2: return is_signed ? "i16" : "u16";
        case 4: return is_signed ? "i32" : "u32";
        default: return is_signed ? "i64" : "u64";
    }
}

// There are three outcomes: an error for a raw bytes body, nullptr for an absent member, or a
// pointer into the body. That pointer is usable only while the body lives unchanged.
Result<const Json*> Args::lookup(std::string_view key) const {
    if (std::holds_alternative<RawBytes>(m_body)) {
        std::string command(m_command);
        return make_error(invalid_args_text(
            key, m_command,
            "command " + command + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload"));
    }
    const Json& json = std::get<Json>(m_body);
    // A payload that is no object, such as null, counts as having no members, so required()
    // reports a missing key and optional() gives nullopt.
    if (!json.is_object()) return static_cast<const Json*>(nullptr);
    auto it = json.find(key);
    if (it == json.end()) return static_cast<const Json*>(nullptr);
    return &*it;
}

}  // namespace orvelin::bridge
