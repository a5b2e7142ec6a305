/*
 * Carries either a value or an error out of a function without exceptions. Callers test
 * has_value() or the bool conversion first and then read value() or error(); reading the wrong one
 * trips an assert. ORVELIN_TRY packs that order into one line for functions that return a Result
 * themselves.
 */
#pragma once

// Result<T>: a value or an Error carrying the exact text a page (or a fatal
// report) will show. Factories return results; constructors do not fail.

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace orvelin {

struct Error {
    std::string text;

    bool operator==(const Error&) const = default;
};

inline Error make_error(std::string text) { return Error{std::move(text)}; }

template <typename T>
class [[nodiscard]] Result {
public:
    // Both constructors are implicit, so a function can return a plain T or an Error; the index
    // names the slot outright.
    Result(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    Result(Error error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return m_state.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        assert(has_value());
        return std::get<0>(m_state);
    }
    const T& value() const& {
        assert(has_value());
        return std::get<0>(m_state);
    }
    // On an rvalue the content can be moved out; has_value() stays true afterwards, over a
    // moved-from value.
    T&& value() && {
        assert(has_value());
        return std::get<0>(std::move(m_state));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const Error& error() const& {
        assert(!has_value());
        return std::get<1>(m_state);
    }
    Error&& error() && {
        assert(!has_value());
        return std::get<1>(std::move(m_state));
    }

private:
    std::variant<T, Error> m_state;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error error) : m_error(std::move(error)), m_failed(true) {}

    bool has_value() const { return !m_failed; }
    explicit operator bool() const { return has_value(); }
    const Error& error() const& {
        assert(m_failed);
        return m_error;
    }
    Error&& error() && {
        assert(m_failed);
        return std::move(m_error);
    }

private:
    Error m_error;
    // Kept apart from m_error so that an Error with empty text still counts as a failure.
    bool m_failed = false;
};

}  // namespace orvelin

// Propagates the error of a Result-returning expression, binding the value otherwise.
#define ORVELIN_TRY_CONCAT_INNER(a, b) a##b
// The extra level lets __LINE__ expand before ## pastes it, giving names such as orvelin_try_12.
#define ORVELIN_TRY_CONCAT(a, b) ORVELIN_TRY_CONCAT_INNER(a, b)
// Expands to several statements, so it needs a braced block; expr is evaluated once. Two uses on
// one line would declare the same name twice.
#define ORVELIN_TRY(decl, expr)                                              \
    auto ORVELIN_TRY_CONCAT(orvelin_try_, __LINE__) = (expr);                \
    if (!ORVELIN_TRY_CONCAT(orvelin_try_, __LINE__))                         \
        return std::move(ORVELIN_TRY_CONCAT(orvelin_try_, __LINE__)).error(); \
    decl = std::move(ORVELIN_TRY_CONCAT(orvelin_try_, __LINE__)).value()
