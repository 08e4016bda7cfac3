#pragma once
// Internal invariant failures. They are never expected while the code is
// correct; the binding turns one into its panic exception, which ends the
// Python call (and usually the test run) instead of corrupting state.

#include <exception>  // std::exception
#include <string>     // std::string

namespace varnitel {

class InternalError : public std::exception {
 public:
  explicit InternalError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

/// Throws InternalError with the message: `panic("Missing operation")`.
[[noreturn]] void panic(std::string message);

}  // namespace varnitel
