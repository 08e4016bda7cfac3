#pragma once
// Failures inside the binding are values: `Result<T>` holds the value or an
// `Error`. An error either names the exception to raise with its message,
// or says that the interpreter already holds the exception (`Python`), as
// it does after every failed C API call. Only the entry points raise.

#include <expected>  // std::expected, std::unexpected
#include <string>    // std::string

#include "binding/compat.h"

namespace varnitel::binding {

struct Error {
  enum class Kind : unsigned char {
    Python,  // the interpreter's error indicator holds the exception
    TypeError,
    ValueError,
    KeyError,
    OverflowError,
    FileNotFoundError,
    OSError,
    RuntimeError,
    Exception,  // the base class itself
    Panic,
    // The interpreter holds what saying a CoverageWarning raised (a filter
    // made it an error): the call's own work is done, so no caller takes
    // it for a failure of that work.
    Warning,
  };
  Kind kind = Kind::Python;
  std::string message;

  static Error python() { return {}; }
};

template <class T>
using Result = std::expected<T, Error>;

[[gnu::cold, gnu::noinline]] std::unexpected<Error> fail(Error::Kind kind, std::string message);
/// The exception is already set in the interpreter.
[[gnu::cold, gnu::noinline]] std::unexpected<Error> python_error();

/// Propagates the error of a `Result` out of the enclosing body.
#define VARNITEL_TRY(result)                                                       \
  do {                                                                             \
    if (auto&& varnitel_result_ = (result); !varnitel_result_)                     \
      return std::unexpected(std::move(varnitel_result_.error()));                 \
  } while (false)

/// Sets the Python exception of `error` (nothing to do for `Python`).
void raise(const Error& error);

/// The refusal of a value of the wrong type: "'int' object is not an
/// instance of 'str'" with the qualified name of the object's type.
[[gnu::cold]] Error not_instance(PyObject* object, const char* expected);

/// A conversion failure of an argument: a TypeError gets the prefix
/// "argument '<name>': "; other errors pass unchanged.
Error for_argument(Error error, const char* name);

/// The interpreter's current exception as "TypeName: text"
/// ("<exception str() failed>" after the name when str() fails); clears it.
std::string describe_python_error();

}  // namespace varnitel::binding
