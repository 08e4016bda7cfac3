#pragma once
// The matcher of one pattern in the pattern lists of "patternProperties" and
// "additionalProperties": a literal kind or a compiled pattern, built once at
// compile time and shared by copying.
//
/// PatternMatcher m(*analyse_pattern("^x-"));
/// m.is_match("x-rate") == true

#include <memory>       // std::shared_ptr
#include <string_view>  // std::string_view

#include "validator/pattern/analysis.h"
#include "validator/pattern/engine.h"

namespace varnitel {

class PatternMatcher {
 public:
  explicit PatternMatcher(PatternKind kind) : literal_(std::make_shared<const PatternKind>(std::move(kind))) {}
  explicit PatternMatcher(SharedPattern compiled) : compiled_(std::move(compiled)) {}

  /// Whether the pattern matches `name` anywhere, or why it gave no answer
  /// (a literal kind answers unless the budget stops it); the check is
  /// charged to `budget` when there is one. The keywords use this form: an
  /// unanswered match fails the keyword rather than skip a subschema.
  PatternMatch search(std::string_view name, BacktrackBudget* budget = nullptr) const noexcept {
    if (!literal_) return compiled_->search(name, budget);
    if (budget != nullptr && !pay_scan(budget, literal_->bytes_read(name)))
      return std::unexpected(PatternMatchError::BacktrackLimit);
    return literal_->matches(name);
  }
  /// `search` with every engine error or failure counted as no match.
  bool is_match(std::string_view name, BacktrackBudget* budget = nullptr) const noexcept {
    PatternMatch found = search(name, budget);
    return found && *found;
  }

  /// The literal kind, or nullptr for a compiled pattern.
  const PatternKind* literal() const noexcept { return literal_.get(); }
  /// The compiled pattern, or empty for a literal kind.
  const SharedPattern& compiled() const noexcept { return compiled_; }

 private:
  std::shared_ptr<const PatternKind> literal_;
  SharedPattern compiled_;
};

}  // namespace varnitel
