#pragma once
// The compiled validator: a tree of schema nodes that the validator owns in
// one arena, with the draft it was built for. Built once by
// `build_validator`, immutable afterwards; several threads may evaluate it
// at once, each with its own `ValidationContext`.

#include <cstdint>   // std::uint64_t
#include <expected>  // std::expected
#include <memory>    // std::unique_ptr
#include <vector>    // std::vector

#include "json/value.h"
#include "referencing/draft.h"
#include "validator/context.h"
#include "validator/node.h"
#include "validator/options.h"

namespace varnitel {

struct PendingCell;

enum class Decision : std::uint8_t;  // validator/undecided.h
class BacktrackBudget;               // validator/pattern/engine.h
struct RefusedAnswers;               // validator/undecided.h

class Validator {
 public:
  Validator(Validator&&) noexcept;
  Validator& operator=(Validator&&) noexcept;
  Validator(const Validator&) = delete;  // owns its nodes; nodes point at each other
  Validator& operator=(const Validator&) = delete;
  ~Validator();

  const SchemaNode& root() const noexcept { return *root_; }
  /// The draft named in the options, else Draft 2020-12.
  Draft draft() const noexcept { return draft_; }

  // Entry points with a fresh context per call.
  bool is_valid(const Json& instance) const;
  ErrorPtr validate(const Json& instance) const;
  ErrorList iter_errors(const Json& instance) const;
  ApplyResult apply(const Json& instance) const;
  /// Traces the root node (every keyword's events, no event of its own);
  /// with `budget`, every backtracking match of the run is charged to it.
  bool trace(const Json& instance, TraceCallback& callback, BacktrackBudget* budget = nullptr) const;
  /// The same in the caller's context, which tells afterwards whether the
  /// work budget stopped the run (`budget_exhausted`: the events reported
  /// are then only part of the evaluation's, and the verdict is false).
  bool trace(const Json& instance, TraceCallback& callback, ValidationContext& context) const;

  /// Whether `instance`, which a run left undecided (undecided.h), holds
  /// whichever way the refused patterns it met would go. `asked`: what that
  /// run, given no answer, asked. Runs answer them case by case (a
  /// pattern's text at a string is one unknown wherever it is asked),
  /// splitting on one more unknown while a case is undecided. Undecided
  /// when two cases disagree, when something else leaves a case undecided,
  /// past `RefusedAnswers::kMostAsked` unknowns in a run, `kCaseRuns` runs
  /// or a run's work budget; the patterns that run are paid from an
  /// allowance of their own, the size of what `budget` has left, and
  /// nothing of `budget` is spent.
  Decision decide_by_cases(const Json& instance, const RefusedAnswers& asked,
                           const BacktrackBudget* budget = nullptr) const;
  static constexpr unsigned kCaseRuns = 30;  // every case of four unknowns

  /// The nodes, their keywords and the places they are handed to that the
  /// root reaches, each counted once however many paths lead to it: the
  /// size the work budget of a run grows with (context.h).
  std::uint64_t size() const noexcept { return size_; }

 private:
  friend struct ValidatorBuilder;
  Validator() = default;

  std::vector<std::unique_ptr<SchemaNode>> nodes_;
  std::vector<std::unique_ptr<PendingCell>> cells_;
  std::shared_ptr<const void> shared_;  // the nodes of a compile memo, when one was given
  const SchemaNode* root_ = nullptr;
  std::uint64_t size_ = 0;
  Draft draft_ = Draft::Draft202012;
};

class Registry;
class CompileMemo;  // validator/compile_memo.h

/// Compiles `root_contents`, registered in `registry`, under `root_draft`
/// (the caller passes the schema twice: `schema` and `draft` choose the
/// vocabularies). References are resolved now, through the registry, which
/// the validator does not keep. Fails with the first compile error, made
/// self-contained; with `meta_schema_check` set, first with the first
/// violation of `draft`'s meta-schema by `schema`. With `memo`, reference
/// targets compiled by the memo's earlier builds are shared where they fit
/// (validator/compile_memo.h).
std::expected<Validator, ErrorPtr> build_validator(const ValidatorOptions& options, const Json& schema, Draft draft,
                                                   const Json& root_contents, Draft root_draft,
                                                   const Registry& registry, CompileMemo* memo = nullptr);

}  // namespace varnitel
