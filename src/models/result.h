#pragma once
// Result type shared by every operation: the value, or an error carrying the
// user-facing (Vietnamese) message and, where there is one, the underlying
// cause (SQLite's or the operating system's text).
#include <expected>
#include <string>
#include <utility>

namespace zarem {

struct Error {
    std::string message;
    std::string cause;

    Error() = default;
    explicit Error(std::string msg, std::string why = {})
        : message(std::move(msg)), cause(std::move(why)) {}

    // Message followed by the cause, for logs and for errors whose cause the
    // user must see (file system failures).
    std::string full_text() const {
        return cause.empty() ? message : message + ": " + cause;
    }
    bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message, std::string cause = {}) {
    return std::unexpected<Error>(Error(std::move(message), std::move(cause)));
}
inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

}  // namespace zarem

// Propagates the error of a Result out of the enclosing function and yields
// its value otherwise. `__extension__` keeps -Wpedantic quiet about the GNU
// statement expression, which g++ and clang both support.
#define ZTRY(...)                                                        \
    __extension__({                                                      \
        auto&& zarem_try_result_ = (__VA_ARGS__);                        \
        if (!zarem_try_result_)                                          \
            return ::std::unexpected(::std::move(zarem_try_result_).error()); \
        ::std::move(zarem_try_result_).value();                          \
    })
