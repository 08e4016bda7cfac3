// The entry of the compiler: the root's base URI, the per-build state, and
// the compiled root.

#include <optional>  // std::optional

#include "json/value.h"
#include "referencing/uri/uri.h"
#include "referencing/registry.h"
#include "support/panic.h"
#include "validator/compiler/compile.h"
#include "validator/compiler/memo.h"
#include "validator/compiler/scope_impl.h"
#include "validator/compiler/state.h"
#include "validator/meta/meta_check.h"
#include "validator/pattern/engine.h"
#include "validator/undecided.h"
#include "validator/validator.h"

namespace varnitel {

struct ValidatorBuilder {
  // Empties state of its nodes and cells, so it comes last in a build, when nothing will be
  // compiled into that state again.
  static Validator make(CompileState& state, const SchemaNode* root, Draft draft, const CompileMemo* memo) {
    Validator validator;
    // Nodes of this validator may link to nodes of the memo, so it holds on to their store.
    if (memo != nullptr) validator.shared_ = memo_store(*memo);
    validator.nodes_ = std::move(state.own.nodes);
    validator.cells_ = std::move(state.own.cells);
    validator.root_ = root;
    validator.size_ = state.size;
    validator.draft_ = draft;
    return validator;
  }
};

CompileState::CompileState() = default;
CompileState::~CompileState() = default;

Validator::~Validator() = default;
Validator::Validator(Validator&&) noexcept = default;
Validator& Validator::operator=(Validator&&) noexcept = default;

// The schema argument is checked against its meta-schema and selects the vocabularies, both under
// draft. What gets compiled is root_contents under root_draft, which also supplies the identifier
// for the base URI. Failures come back as errors, except for a registry that lacks the root, which
// panics.
std::expected<Validator, ErrorPtr> build_validator(const ValidatorOptions& options, const Json& schema, Draft draft,
                                                   const Json& root_contents, Draft root_draft,
                                                   const Registry& registry, CompileMemo* memo) {
  if (options.meta_schema_check)
    if (ErrorPtr error = check_meta_schema(draft, schema)) return std::unexpected(std::move(error));
  std::string base_text;
  // The base from the options wins over the root's identifier, and the default is used when there
  // is neither. Only the identifier loses its trailing "#" here, so a base from the options can
  // still carry an empty fragment at the lookup below.
  if (options.base_uri) {
    base_text = *options.base_uri;
  } else if (auto id = id_of(root_draft, root_contents)) {
    std::string_view text = *id;
    while (text.ends_with('#')) text.remove_suffix(1);
    base_text = text;
  } else {
    base_text = kDefaultBaseUri;
  }
  auto base = parse_uri(base_text);
  if (!base) return std::unexpected(error_from_reference_error(std::move(base.error())));
  if (!registry.lookup_resource(base->text())) {
    // A base written with an empty fragment is registered without it.
    std::optional<ParsedUri> trimmed;
    if (base->fragment() && base->fragment()->empty())
      if (auto again = parse_uri(base->text_without_fragment()); again && registry.lookup_resource(again->text()))
        trimmed = std::move(*again);
    // Having the root under its base URI is a precondition on the registry, not a schema error to
    // report.
    if (!trimmed) panic("generated registry is missing root URI '" + std::string(base->text()) + "'");
    base = std::move(*trimmed);
  }
  VocabularySet vocabularies = registry.find_vocabularies(draft, schema);
  CompileState state;
  auto shared_base = std::make_shared<const ParsedUri>(std::move(*base));
  // A view into shared_base, since base has been moved from by now. It stays valid as long as
  // shared_base does.
  std::string_view base_text_only = shared_base->text_without_fragment();
  // The context starts at depth 0 and compile_subschema adds 1, so the root schema itself is
  // compiled at depth 1.
  CompileContext root(options, make_root_scope(registry, shared_base, std::move(vocabularies)), empty_location(),
                      empty_location(), state, draft, 0);
  // The compile consults state.memo at each node, so this has to come before it.
  if (memo != nullptr) memo_begin(state, *memo, root_contents, base_text_only);
  auto node = compile_subschema(root, root_contents, root_draft);
  if (!node) return std::unexpected(to_owned_error(std::move(node.error())));
  return ValidatorBuilder::make(state, *node, options.draft.value_or(Draft::Draft202012), memo);
}

// Each entry point gives the run its instance and the schema's size, which
// size its work budget; a run that spends it answers with the budget's
// error alone.
bool Validator::is_valid(const Json& instance) const {
  ValidationContext context;
  context.set_instance(&instance, size_);
  // The left side runs first, so the budget is read after the run. A run that spent it answers
  // false, whatever the nodes said.
  return root_->is_valid(instance, context) && !context.budget_exhausted();
}

ErrorPtr Validator::validate(const Json& instance) const {
  ValidationContext context;
  context.set_instance(&instance, size_);
  ErrorPtr error = root_->validate(instance, LazyLocation(), nullptr, context);
  return context.budget_exhausted() ? evaluation_budget_error(instance) : std::move(error);
}

ErrorList Validator::iter_errors(const Json& instance) const {
  ValidationContext context;
  context.set_instance(&instance, size_);
  // take_all collects every error before the budget is read, so the check below covers the whole
  // run.
  ErrorList errors = std::move(root_->iter_errors(instance, LazyLocation(), nullptr, context)).take_all();
  if (context.budget_exhausted()) {
    // Errors found before the budget ran out are dropped, so a partial list is not taken for a
    // full one.
    errors.clear();
    errors.push_back(evaluation_budget_error(instance));
  }
  return errors;
}

ApplyResult Validator::apply(const Json& instance) const {
  ValidationContext context;
  context.set_instance(&instance, size_);
  ApplyResult result = root_->apply(instance, LazyLocation(), nullptr, context);
  if (context.budget_exhausted()) return ApplyResult::invalid_result({describe_error(*evaluation_budget_error(instance))});
  return result;
}

bool Validator::trace(const Json& instance, TraceCallback& callback, BacktrackBudget* budget) const {
  ValidationContext context;
  context.set_backtrack_budget(budget);
  return trace(instance, callback, context);
}

// The context stays with the caller, who can read its state after the run. The instance and size
// are set here, so the caller need not do it.
bool Validator::trace(const Json& instance, TraceCallback& callback, ValidationContext& context) const {
  context.set_instance(&instance, size_);
  return root_->top_trace(instance, LazyLocation(), callback, context) && !context.budget_exhausted();
}

namespace {

// Decides an instance whose run met unknown answers by trying both values for them. run evaluates
// the root under the answers given so far; if it passes but stays undecided, split takes the first
// unknown asked and calls run for true and for false. Two cases that both fail give Fails, while
// one that holds and one that fails give Undecided. All branches draw on the same count of runs,
// which bounds the recursion.
struct Cases {
  const SchemaNode& root;
  const Json& instance;
  std::uint64_t size;
  BacktrackBudget* patterns;  // null: each match has its own limit only
  unsigned runs;              // left to run
  RefusedAnswers answers;

  // The run that left `answers.asked` undecided, decided by the two cases
  // of the first unknown it asked.
  Decision split() {
    if (answers.asked.empty() || answers.asked.size() > RefusedAnswers::kMostAsked)
      return Decision::Undecided;  // undecided by something else, or too much to tell
    // The list works as a stack: nested splits pop what they push, so back() is still this entry
    // after the first run.
    answers.given.emplace_back(std::move(answers.asked.front()), true);
    Decision matched = run();
    Decision unmatched = Decision::Undecided;
    // An undecided first case already settles the result, so the second is not run and its share
    // of the runs is saved.
    if (matched != Decision::Undecided) {
      answers.given.back().second = false;  // the nested cases' answers are gone again
      unmatched = run();
    }
    answers.given.pop_back();
    return matched == unmatched ? matched : Decision::Undecided;
  }

  // The case `answers.given` makes.
  Decision run() {
    if (runs == 0) return Decision::Undecided;
    --runs;
    ValidationContext context;
    context.set_instance(&instance, size);
    // Leftovers of an earlier run would otherwise be split on as if this run had asked them.
    answers.asked.clear();
    context.set_refused_answers(&answers);
    std::uint64_t stops = 0;
    if (patterns != nullptr) {
      patterns->begin_value(&instance, size);
      context.set_backtrack_budget(patterns);
      // The budget is shared by all runs, so only a change counts: 2 before and 3 after means that
      // this run was stopped.
      stops = patterns->stops();
    }
    bool valid = root.is_valid(instance, context);
    // Comes before the result is looked at, because a run cut short may return false without a
    // real failure.
    if (context.budget_exhausted() || (patterns != nullptr && patterns->stops() != stops)) return Decision::Undecided;
    // A failure counts even if unknowns were met, so only a passing run leads to a split.
    if (!valid) return Decision::Fails;
    if (!context.undecided()) return Decision::Holds;
    return split();
  }
};

}  // namespace

Decision Validator::decide_by_cases(const Json& instance, const RefusedAnswers& asked,
                                    const BacktrackBudget* budget) const {
  std::optional<BacktrackBudget> patterns;
  // The cases get a budget of their own, of the size the caller has left, and do not draw on the
  // caller's.
  if (budget != nullptr) patterns.emplace(budget->remaining());
  // Begins with split, not run: the caller's run has already been made, and what it asked is
  // handed in.
  Cases cases{*root_, instance, size_, patterns ? &*patterns : nullptr, kCaseRuns, RefusedAnswers{{}, asked.asked}};
  return cases.split();
}

}  // namespace varnitel
