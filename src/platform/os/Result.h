#pragma once
// A value or the reason it could not be had: what our code below the broker returns where a
// call can fail for a reason the user must read. A failure carries a sentence (the system's own
// words included) and a kind a caller can act on; a success carries the value.
//
//   Result<std::string> bytes = readFile(path);
//   if (!bytes)
//       return bytes.failure(); // passes the reason on, whatever the value's type
//   use(*bytes);
#include <string>
#include <utility>
#include <variant>

// What kind of failure a reason is, for callers that act on it; Other for the rest.
enum class FailureKind {
    Other,
    NotFound,     // the file or folder is not there
    Exists,       // a file of that name is there already
    Link,         // a symbolic link stands where a file was to be
    NotRegular,   // a folder, device, FIFO or socket stands where a file was to be
    OtherOwner,   // the file belongs to another account
    TooLarge,     // past the size the caller allows
    AccessDenied, // the system refuses this account
    NoSpace,      // the disk (or the file size limit) is full
    Busy,         // another program holds it
};

struct Failure {
    std::string reason;
    FailureKind kind = FailureKind::Other;
    std::string detail; // the system's own words when it refused ("No space left on device"), else empty
};

template <class T> class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only on a failure.
    const Failure& failure() const { return std::get<1>(state_); }
    const std::string& reason() const { return failure().reason; }
    FailureKind kind() const { return failure().kind; }

private:
    std::variant<T, Failure> state_;
};

// A step that gives nothing back but may fail.
template <> class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Failure failure) : failure_(std::move(failure)), ok_(false) {}

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok_; }
    const Failure& failure() const { return failure_; }
    const std::string& reason() const { return failure_.reason; }
    FailureKind kind() const { return failure_.kind; }

private:
    Failure failure_;
    bool ok_ = true;
};

inline Failure fail(std::string reason, FailureKind kind = FailureKind::Other) {
    return Failure{std::move(reason), kind, {}};
}
