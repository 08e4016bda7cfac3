#pragma once
// Schema nodes: compiled schemas. A node is the schema true, the schema
// false, keyword validators in keyword-priority order with the members that
// compiled to nothing (annotations), or a plain list of validators. Nodes
// live in their validator's arena and are referred to by plain pointers;
// they never change after compilation.
//
// Applicator keywords evaluate their subschemas only through the node
// operations below, handing the context on. Every operation counts the
// nesting and the work in the context: past `kMaxEvaluationDepth`, short
// of the thread's stack (support/stack_guard.h), or once the run's work
// budget is spent, it stops and fails (is_valid and trace false without
// further events, validate and iter_errors one error saying so).
//
// A node that the compiler handed to more than one place is shared: its
// is_valid and trace go through the run's evaluation memo (one evaluation
// per instance location, evaluation_memo.h), and its error walks first ask
// is_valid, so a valid shared subschema is never walked for errors.

#include <atomic>    // std::atomic
#include <memory>    // std::unique_ptr
#include <optional>  // std::optional
#include <string_view>
#include <vector>    // std::vector

#include "json/value.h"
#include "validator/absolute_uri.h"
#include "validator/type_check.h"
#include "validator/validate.h"

namespace varnitel {

/// One keyword of a node.
struct ValidatorEntry {
  std::unique_ptr<Validate> validator;
  Location keyword_location;
  std::optional<AbsoluteUri> absolute_keyword_location;
  /// The output text of the absolute keyword location (apply), made once at
  /// compile time.
  Location output_location;
};

class SchemaNode {
 public:
  enum class Kind : std::uint8_t { True, False, Keyword, Array };

  /// The schema true.
  static std::unique_ptr<SchemaNode> make_true(Location location, std::optional<AbsoluteUri> absolute_path);
  /// The schema false (holds its false-schema validator).
  static std::unique_ptr<SchemaNode> make_false(Location location, std::optional<AbsoluteUri> absolute_path);
  /// Keyword validators already in priority order (`Kind::Keyword`, with
  /// annotations) or a plain list (`Kind::Array`).
  static std::unique_ptr<SchemaNode> make_entries(Kind kind, std::vector<ValidatorEntry> entries,
                                                  std::optional<Json> annotations, Location location,
                                                  std::optional<AbsoluteUri> absolute_path);

  SchemaNode(const SchemaNode&) = delete;  // lives at one address in its arena
  SchemaNode& operator=(const SchemaNode&) = delete;

  /// Marks the node reachable from more than one place (compiler only; a
  /// later build of a compile memo may mark a node another build uses).
  void mark_shared() const noexcept { shared_.store(true, std::memory_order_relaxed); }
  bool shared() const noexcept { return shared_.load(std::memory_order_relaxed); }

  /// Lets `is_valid` check the node's leading "type" keyword inline.
  void set_leading_type_check(TypeCheck check) noexcept {
    type_check_ = check;
    leading_type_ = true;
    rest_ = entries_.data() + 1;
  }

  Kind kind() const noexcept { return kind_; }
  const std::vector<ValidatorEntry>& entries() const noexcept { return entries_; }
  const std::optional<Json>& annotations() const noexcept { return annotations_; }
  const Location& location() const noexcept { return location_; }
  const std::optional<AbsoluteUri>& absolute_path() const noexcept { return absolute_path_; }

  bool is_valid(const Json& instance, ValidationContext& context) const {
    // "type" ranks first: when present it is checked inline, without a call.
    if (leading_type_ && !type_check_accepts(type_check_, instance)) return false;
    // Past the nesting bound every operation fails on a node that is not
    // the true schema, this one too.
    if (rest_ == end_) return kind_ == Kind::True || !context.at_bound();
    if (shared()) [[unlikely]]
      return memo_is_valid(instance, context);
    return entries_valid(instance, context);
  }
  ErrorPtr validate(const Json& instance, const LazyLocation& instance_path,
                    const LazyEvaluationPath* evaluation_path, ValidationContext& context) const;
  ErrorIterator iter_errors(const Json& instance, const LazyLocation& instance_path,
                            const LazyEvaluationPath* evaluation_path, ValidationContext& context) const;
  ApplyResult apply(const Json& instance, const LazyLocation& instance_path,
                    const LazyEvaluationPath* evaluation_path, ValidationContext& context) const;
  /// The node's result as one output unit (what applicators add per
  /// subschema).
  OutputUnit apply_unit(const Json& instance, const LazyLocation& instance_path,
                        const LazyEvaluationPath* evaluation_path, ValidationContext& context) const;
  /// Every entry's trace in order, never stopping early; the node reports
  /// nothing of its own. For a node inside a run; the run's top node is
  /// traced by `top_trace`.
  bool trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
             ValidationContext& context) const;
  /// The trace of a run's top node (Validator::trace): the replays of
  /// shared nodes are reported last, when the run's trace ends.
  bool top_trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                 ValidationContext& context) const;

  /// Every entry's trace without the nesting count.
  bool trace_entries(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                     ValidationContext& context) const;

 private:
  SchemaNode() = default;
  bool entries_valid(const Json& instance, ValidationContext& context) const {
    if (!context.enter()) return false;
    for (const ValidatorEntry* entry = rest_; entry != end_; ++entry)
      if (!entry->validator->is_valid(instance, context)) {
        context.leave();
        return false;
      }
    context.leave();
    return true;
  }
  bool memo_is_valid(const Json& instance, ValidationContext& context) const;
  bool memo_trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                  ValidationContext& context) const;
  bool nested_trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                    ValidationContext& context) const;
  // The error that ends an evaluation stopped by the nesting bound or the
  // work budget.
  ErrorPtr stop_error(const Json& instance, const LazyLocation& instance_path, const ValidationContext& context) const;

  Kind kind_ = Kind::True;
  std::vector<ValidatorEntry> entries_;
  std::optional<Json> annotations_;
  Location location_;
  std::optional<AbsoluteUri> absolute_path_;
  Location output_location_;  // format_absolute_location(location, absolute_path)
  // The entries `is_valid` calls: all, or all but a leading type check.
  const ValidatorEntry* rest_ = nullptr;
  const ValidatorEntry* end_ = nullptr;
  TypeCheck type_check_;
  bool leading_type_ = false;
  mutable std::atomic<bool> shared_{false};
};

/// The message of the error that ends an evaluation nested too deep.
std::string_view evaluation_depth_message() noexcept;
/// The message of the error that ends an evaluation out of work budget.
std::string_view evaluation_budget_message() noexcept;
/// That error for a whole instance (the validator's entry points).
ErrorPtr evaluation_budget_error(const Json& instance);

}  // namespace varnitel
