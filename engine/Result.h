// What an operation that can fail gives back: its value, or the reason it could not be had. The
// core throws nothing; its callers look at the reason and decide what the player is told.
#pragma once

#include <optional>
#include <string>
#include <utility>

struct VelError {
    std::string reason;  // UTF-8, for the player or the error stream
    int sysErrno = 0;    // the system's error number, when the system refused
};

template <typename T>
class [[nodiscard]] VelResult {
  public:
    VelResult(T value) : m_value(std::move(value)) {}
    VelResult(VelError error) : m_error(std::move(error)) {}
    explicit operator bool() const { return m_value.has_value(); }
    const T& value() const { return *m_value; }
    const VelError& error() const { return m_error; }

  private:
    std::optional<T> m_value;
    VelError m_error;
};

// A result with no value: success, or the reason.
template <>
class [[nodiscard]] VelResult<void> {
  public:
    VelResult() = default;
    VelResult(VelError error) : m_failed(true), m_error(std::move(error)) {}
    explicit operator bool() const { return !m_failed; }
    const VelError& error() const { return m_error; }

  private:
    bool m_failed = false;
    VelError m_error;
};
