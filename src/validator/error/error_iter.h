#pragma once
// What `iter_errors` hands out: the errors of one evaluation, in order.
// One list-backed type serves every case (none, one, many); a node stamps
// absolute keyword locations as it collects, so nothing stays lazy.

#include <cstddef>  // std::size_t
#include <utility>  // std::move

#include "validator/error/error.h"

namespace varnitel {

class ErrorIterator {
 public:
  /// No errors; allocates nothing.
  ErrorIterator() noexcept = default;
  explicit ErrorIterator(ErrorList errors) noexcept : errors_(std::move(errors)) {}
  /// At most one error (none when `error` is null).
  static ErrorIterator once(ErrorPtr error) {
    ErrorIterator it;
    if (error) it.errors_.push_back(std::move(error));
    return it;
  }

  /// The next error, or null at the end.
  ErrorPtr next() { return next_ < errors_.size() ? std::move(errors_[next_++]) : nullptr; }
  /// The exact number of errors still to come.
  std::size_t size_hint() const noexcept { return errors_.size() - next_; }
  void skip(std::size_t n) noexcept { next_ = n >= size_hint() ? errors_.size() : next_ + n; }
  /// Skips `n` errors and hands out the one after them.
  ErrorPtr nth(std::size_t n) {
    skip(n);
    return next();
  }
  /// Every error not yet taken, in order.
  ErrorList take_all() && {
    if (next_ == 0) return std::move(errors_);
    ErrorList rest;
    for (; next_ < errors_.size(); ++next_) rest.push_back(std::move(errors_[next_]));
    return rest;
  }

 private:
  ErrorList errors_;
  std::size_t next_ = 0;
};

/// Appends every error of `errors` to `list`, in order.
inline void collect_errors(ErrorList& list, ErrorIterator errors) {
  while (ErrorPtr error = errors.next()) list.push_back(std::move(error));
}

}  // namespace varnitel
