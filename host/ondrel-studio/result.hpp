#pragma once
// Result<T>: a value or an error text. Every load boundary of the host returns one, so that a
// failure can never look like success; nothing throws across the protocol.
// BasicResult<T, E> is the same with an error record of the caller's own (the circuit
// simulator's SpiceError, the capture player's NamError).
#include <string>
#include <utility>
#include <variant>

namespace ondrel {

struct Error {
    std::string text;
};

inline Error error(std::string text) { return Error{std::move(text)}; }

// A value or an error E.
template <class T, class E>
class [[nodiscard]] BasicResult {
public:
    BasicResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    BasicResult(E e) : state_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const E& error() const& { return std::get<1>(state_); }
    E&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, E> state_;
};

// Success or an error E.
template <class E>
class [[nodiscard]] BasicResult<void, E> {
public:
    BasicResult() = default;
    BasicResult(E e) : error_(std::move(e)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }

    const E& error() const& { return error_; }
    E&& error() && { return std::move(error_); }

private:
    E error_{};
    bool failed_ = false;
};

// A value (or, for void, success) or an error text.
template <class T>
class [[nodiscard]] Result : public BasicResult<T, Error> {
public:
    using BasicResult<T, Error>::BasicResult;

    const std::string& error() const { return BasicResult<T, Error>::error().text; }
};

}  // namespace ondrel
