#pragma once

// Typed reading of command arguments from a call's payload object. Every
// failure carries the page-visible text
//   invalid args `<key>` for command `<command>`: <reason>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/result.h"
#include "bridge/call.h"

namespace orvelin::bridge {

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view reason);

// How a JSON value is described in a type error: `string "abc"`, `integer `-1``, ...
std::string describe_json(const Json& value);

// Converts one JSON value to T, or gives the reader's reason text.
template <typename T>
struct JsonReader;

template <>
struct JsonReader<Json> {
    static Result<Json> read(const Json& v) { return v; }
};

template <>
struct JsonReader<bool> {
    static Result<bool> read(const Json& v) {
        if (!v.is_boolean()) return make_error("invalid type: " + describe_json(v) + ", expected a boolean");
        return v.get<bool>();
    }
};

template <>
struct JsonReader<std::string> {
    static Result<std::string> read(const Json& v) {
        if (!v.is_string()) return make_error("invalid type: " + describe_json(v) + ", expected a string");
        return v.get<std::string>();
    }
};

template <>
struct JsonReader<double> {
    static Result<double> read(const Json& v) {
        if (!v.is_number()) return make_error("invalid type: " + describe_json(v) + ", expected f64");
        return v.get<double>();
    }
};

const char* integer_type_name(bool is_signed, size_t bytes);

template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct JsonReader<T> {
    static Result<T> read(const Json& v) {
        // Arrays of a million bytes come through here: the error text is made
        // only when there is an error.
        auto expected = [] { return std::string(", expected ") + integer_type_name(std::is_signed_v<T>, sizeof(T)); };
        if (v.is_number_unsigned()) {
            auto n = v.get<uint64_t>();
            if (n > static_cast<uint64_t>(std::numeric_limits<T>::max()))
                return make_error("invalid value: integer `" + std::to_string(n) + "`" + expected());
            return static_cast<T>(n);
        }
        if (v.is_number_integer()) {
            auto n = v.get<int64_t>();
            if (n < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
                (n > 0 && static_cast<uint64_t>(n) > static_cast<uint64_t>(std::numeric_limits<T>::max())))
                return make_error("invalid value: integer `" + std::to_string(n) + "`" + expected());
            return static_cast<T>(n);
        }
        return make_error("invalid type: " + describe_json(v) + expected());
    }
};

template <typename T>
struct JsonReader<std::vector<T>> {
    static Result<std::vector<T>> read(const Json& v) {
        if (!v.is_array()) return make_error("invalid type: " + describe_json(v) + ", expected a sequence");
        std::vector<T> out;
        out.reserve(v.size());
        for (const auto& element : v) {
            auto item = JsonReader<T>::read(element);
            if (!item) return item.error();
            out.push_back(std::move(*item));
        }
        return out;
    }
};

class Args {
public:
    Args(const CallBody& body, std::string_view command) : m_body(body), m_command(command) {}

    // The member named `key`; absent is the missing-key error.
    template <typename T>
    Result<T> required(std::string_view key) const {
        auto member = lookup(key);
        if (!member) return member.error();
        if (*member == nullptr)
            return make_error(invalid_args_text(
                key, m_command,
                "command " + std::string(m_command) + " missing required key " + std::string(key)));
        return convert<T>(key, **member);
    }

    // The member named `key`; absent or null gives nullopt.
    template <typename T>
    Result<std::optional<T>> optional(std::string_view key) const {
        auto member = lookup(key);
        if (!member) return member.error();
        if (*member == nullptr || (*member)->is_null()) return std::optional<T>{};
        auto value = convert<T>(key, **member);
        if (!value) return value.error();
        return std::optional<T>(std::move(*value));
    }

    // A reason from a custom reader, wrapped in the argument error text.
    Error error(std::string_view key, std::string_view reason) const {
        return make_error(invalid_args_text(key, m_command, reason));
    }

    std::string_view command() const { return m_command; }
    const CallBody& body() const { return m_body; }

private:
    // nullptr when the member is absent; an error when the body is raw bytes.
    Result<const Json*> lookup(std::string_view key) const;

    template <typename T>
    Result<T> convert(std::string_view key, const Json& value) const {
        auto read = JsonReader<T>::read(value);
        if (!read) return error(key, read.error().text);
        return read;
    }

    const CallBody& m_body;
    std::string m_command;
};

}  // namespace orvelin::bridge
