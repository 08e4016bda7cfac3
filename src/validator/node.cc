// Evaluation of schema nodes: validity, the first error, all errors, trace.

#include "validator/node.h"

#include "validator/evaluation_memo.h"
#include "validator/false_schema.h"

namespace varnitel {

namespace {

// What error walks cost in the run's work budget. They are not memoised
// (their errors and output units carry the path that led to them), so
// where the paths through the schema multiply, so do these walks and what
// they build: the budget ends them while it still fits in a few tens of
// megabytes. A walk into an invalid shared node, and every output unit, by
// its nesting (its locations grow with it); subschemas.cc charges the
// branch errors of anyOf and oneOf likewise.
constexpr std::uint64_t kSharedErrorWalkSteps = 64;
// The steps charged for `units` output units at the current depth, with the halving rounded down:
// at depth 10, three units cost (4 + 5) * 3 = 27 steps, and at depth 1 a single unit costs 4.
std::uint64_t unit_steps(const ValidationContext& context, std::size_t units) noexcept {
  return (4 + std::uint64_t{context.depth()} / 2) * units;
}

// Leaves the node on every path out of an operation.
class Nesting {
 public:
  // `enter` may refuse. The answer is kept so that the destructor leaves only a level that was
  // really entered; callers must test the guard before they evaluate any entry.
  explicit Nesting(ValidationContext& context) noexcept : context_(context), entered_(context.enter()) {}
  Nesting(const Nesting&) = delete;
  Nesting& operator=(const Nesting&) = delete;
  ~Nesting() {
    if (entered_) context_.leave();
  }
  explicit operator bool() const noexcept { return entered_; }

 private:
  ValidationContext& context_;
  bool entered_;
};

// Fills the location only when it is missing. Errors pass through the nodes from the inside out,
// so the innermost node with a location sets it and the outer ones leave it as it is.
void stamp(ValidationError& error, const std::optional<AbsoluteUri>& absolute) {
  if (!error.absolute_keyword_location && absolute) error.absolute_keyword_location = absolute;
}

}  // namespace

std::string_view evaluation_depth_message() noexcept {
  return "Schema evaluation nested deeper than the limit of 1024 schemas";
}

std::string_view evaluation_budget_message() noexcept {
  return "Schema evaluation stopped: the value needs more work than its budget allows";
}

// Carries only the message and the instance: no paths are set here, unlike in `stop_error`, which
// knows its node and where the instance lies.
ErrorPtr evaluation_budget_error(const Json& instance) {
  auto error = std::make_unique<ValidationError>();
  error->kind = ValidationErrorKind::Custom;
  error->payload = CustomData{"", std::string(evaluation_budget_message())};
  error->instance = instance;
  return error;
}

// The other factories start from this node and then change its kind, so the location fields are
// set in one place. The output location is formatted first, because the two arguments it reads are
// moved from right after.
std::unique_ptr<SchemaNode> SchemaNode::make_true(Location location, std::optional<AbsoluteUri> absolute_path) {
  std::unique_ptr<SchemaNode> node(new SchemaNode());
  node->kind_ = Kind::True;
  node->output_location_ = format_absolute_location(location, absolute_path);
  node->location_ = std::move(location);
  node->absolute_path_ = std::move(absolute_path);
  return node;
}

// A false schema is a node with one entry whose validator does the rejecting, so `validate` and
// `iter_errors` need no case for it. The arguments are copied into `make_true` because `location`
// is still needed for the entry.
std::unique_ptr<SchemaNode> SchemaNode::make_false(Location location, std::optional<AbsoluteUri> absolute_path) {
  std::unique_ptr<SchemaNode> node = make_true(location, absolute_path);
  node->kind_ = Kind::False;
  ValidatorEntry entry;
  entry.validator = std::make_unique<FalseSchemaValidator>(location);
  entry.keyword_location = location;
  entry.absolute_keyword_location = node->absolute_path_;
  entry.output_location = node->output_location_;
  node->entries_.push_back(std::move(entry));
  // `rest_` and `end_` are raw pointers into the storage of `entries_`, so they are taken after
  // the push. Anything that makes `entries_` reallocate later has to set them again.
  node->rest_ = node->entries_.data();
  node->end_ = node->entries_.data() + 1;
  return node;
}

std::unique_ptr<SchemaNode> SchemaNode::make_entries(Kind kind, std::vector<ValidatorEntry> entries,
                                                     std::optional<Json> annotations, Location location,
                                                     std::optional<AbsoluteUri> absolute_path) {
  std::unique_ptr<SchemaNode> node = make_true(std::move(location), std::move(absolute_path));
  node->kind_ = kind;
  node->entries_ = std::move(entries);
  node->annotations_ = std::move(annotations);
  // Taken from the node's own vector after the move. With no entries both pointers are equal and
  // the range is empty.
  node->rest_ = node->entries_.data();
  node->end_ = node->entries_.data() + node->entries_.size();
  return node;
}

ErrorPtr SchemaNode::stop_error(const Json& instance, const LazyLocation& instance_path,
                                const ValidationContext& context) const {
  auto error = std::make_unique<ValidationError>();
  error->kind = ValidationErrorKind::Custom;
  // The context is asked why it stopped, in order of precedence: a spent budget wins over an
  // exhausted stack, and the depth limit is what remains when neither is reported.
  std::string message = context.budget_exhausted() ? std::string(evaluation_budget_message())
                        : context.out_of_stack()   ? std::string("Schema evaluation ") + kStackExhaustedMessage
                                                   : std::string(evaluation_depth_message());
  error->payload = CustomData{"", std::move(message)};
  error->instance = instance;
  error->instance_path = instance_path.to_location();
  error->schema_path = location_;
  return error;
}

ErrorPtr SchemaNode::validate(const Json& instance, const LazyLocation& instance_path,
                              const LazyEvaluationPath* evaluation_path, ValidationContext& context) const {
  if (kind_ == Kind::True) return nullptr;
  // A shared node can be reached along many paths, so validity is asked first: a valid instance
  // returns here without an error walk, and only an invalid one is charged the extra steps.
  if (shared()) {
    if (is_valid(instance, context)) return nullptr;
    context.add_steps(kSharedErrorWalkSteps);
  }
  Nesting nesting(context);
  if (!nesting) return stop_error(instance, instance_path, context);
  // The order of `entries_` decides which error is reported: the walk ends at the first entry that
  // fails, and later ones are not run.
  for (const ValidatorEntry& entry : entries_) {
    if (ErrorPtr error = entry.validator->validate(instance, instance_path, evaluation_path, context)) {
      stamp(*error, entry.absolute_keyword_location);
      return error;
    }
  }
  return nullptr;
}

ErrorIterator SchemaNode::iter_errors(const Json& instance, const LazyLocation& instance_path,
                                      const LazyEvaluationPath* evaluation_path, ValidationContext& context) const {
  if (kind_ == Kind::True) return {};
  if (shared()) {
    if (is_valid(instance, context)) return {};
    context.add_steps(kSharedErrorWalkSteps);
  }
  Nesting nesting(context);
  if (!nesting) return ErrorIterator::once(stop_error(instance, instance_path, context));
  // With a single entry its list can be taken whole and stamped in place, which saves moving each
  // error into a second list.
  if (entries_.size() == 1) {
    const ValidatorEntry& entry = entries_.front();
    ErrorList errors = std::move(entry.validator->iter_errors(instance, instance_path, evaluation_path, context)).take_all();
    for (ErrorPtr& error : errors) stamp(*error, entry.absolute_keyword_location);
    return ErrorIterator(std::move(errors));
  }
  ErrorList all;
  for (const ValidatorEntry& entry : entries_) {
    ErrorIterator errors = entry.validator->iter_errors(instance, instance_path, evaluation_path, context);
    // Drained here, while the nesting guard is still held, so the returned iterator owns finished
    // errors. Errors come out in entry order, and a failing entry does not stop the ones after it.
    while (ErrorPtr error = errors.next()) {
      stamp(*error, entry.absolute_keyword_location);
      all.push_back(std::move(error));
    }
  }
  return ErrorIterator(std::move(all));
}

bool SchemaNode::trace_entries(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                               ValidationContext& context) const {
  bool valid = true;
  // The call stands to the left of `&&` so that every entry is traced even after one has failed.
  // Swapping the operands would cut the trace short at the first failure.
  for (const ValidatorEntry& entry : entries_)
    valid = entry.validator->trace(instance, instance_path, callback, context) && valid;
  return valid;
}

bool SchemaNode::nested_trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                              ValidationContext& context) const {
  Nesting nesting(context);
  // A refused level counts as invalid and reports nothing to the callback, since a trace has no
  // error to return.
  if (!nesting) return false;
  return trace_entries(instance, instance_path, callback, context);
}

bool SchemaNode::trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                       ValidationContext& context) const {
  if (kind_ == Kind::True) return true;
  if (shared()) [[unlikely]]
    return memo_trace(instance, instance_path, callback, context);
  return nested_trace(instance, instance_path, callback, context);
}

bool SchemaNode::top_trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                           ValidationContext& context) const {
  if (kind_ == Kind::True) return true;
  // Set before any entry runs, so the context knows the path and callback of the whole run while
  // nested nodes are traced. Nested nodes go through `trace`, which does not touch this.
  context.set_trace_top(instance_path, callback);
  bool valid = shared() ? memo_trace(instance, instance_path, callback, context)
                        : nested_trace(instance, instance_path, callback, context);
  // The run's trace ends here: the replays of shared nodes are reported
  // now, each record once with all its visits.
  if (context.memo_made()) context.memo().report_replays(instance_path, callback);
  return valid;
}

// A kept entry remembers whether its pass was undecided (undecided.h), and
// a use of it says so again.
bool SchemaNode::memo_is_valid(const Json& instance, ValidationContext& context) const {
  EvaluationMemo& memo = context.memo();
  EvaluationMemo::Key key{this, &instance, 0, EvaluationMemo::Kind::Validity};
  // The first visit evaluates without storing anything, so a pair met once costs no entry. The
  // second visit can store its verdict and the third is then answered by `find`.
  if (memo.first_visit(key)) return entries_valid(instance, context);
  if (const EvaluationMemo::Entry* found = memo.find(key, instance)) {
    if (found->undecided) context.mark_undecided();
    return found->valid;
  }
  // When the memo declines to open an evaluation, the verdict is computed directly and not kept.
  // Once opened, it must be closed with the decision below.
  if (!memo.open(instance)) return entries_valid(instance, context);
  Decision valid = decide(context, [&] { return entries_valid(instance, context); });
  memo.close(key, instance, valid);
  return settle(context, valid);
}

// The first trace of a node at an instance reports as it goes; the second
// records what it reports; later ones replay the record
// (evaluation_memo.h).
bool SchemaNode::memo_trace(const Json& instance, const LazyLocation& instance_path, TraceCallback& callback,
                            ValidationContext& context) const {
  EvaluationMemo& memo = context.memo();
  EvaluationMemo::Key key{this, &instance, 0, EvaluationMemo::Kind::Trace};
  if (memo.first_visit(key)) return nested_trace(instance, instance_path, callback, context);
  // The path is added only after the first-visit test, so visits are counted per node and
  // instance, while records are kept per instance path: what a trace reports contains that path.
  key.path = memo.path_id(instance_path);
  if (const EvaluationMemo::Entry* recorded = memo.find(key, instance)) {
    bool valid = recorded->valid;
    if (recorded->undecided) context.mark_undecided();
    memo.replay(*recorded);
    return valid;
  }
  if (!memo.open(instance, key.path)) return nested_trace(instance, instance_path, callback, context);
  // Stands in for the callback while the node is traced. `finish` has to come before `close`,
  // which needs the record's id.
  EvaluationMemo::Recording recording(memo, callback);
  Decision valid = decide(context, [&] { return nested_trace(instance, instance_path, recording, context); });
  std::uint32_t record = recording.finish();
  // The same key `memo_is_valid` builds, with the path left at 0 because the verdict does not
  // depend on where the instance was reached.
  EvaluationMemo::Key validity{this, &instance, 0, EvaluationMemo::Kind::Validity};
  // A record dropped meanwhile (kNone) was dropped by a memo that filled
  // up, which keeps no entry of this evaluation either; without a record
  // there is nothing to replay, whatever the memo says.
  if (record == EvaluationMemo::kNone)
    memo.close(validity, instance, valid);
  else
    memo.close(key, instance, valid, record, &validity);
  return settle(context, valid);
}

ApplyResult SchemaNode::apply(const Json& instance, const LazyLocation& instance_path,
                              const LazyEvaluationPath* evaluation_path, ValidationContext& context) const {
  if (kind_ == Kind::True) return ApplyResult::valid_result();
  // Charged before the level is entered, so the depth used is that of the surrounding node, and
  // the cost covers one unit per entry.
  context.add_steps(unit_steps(context, entries_.size()));
  Nesting nesting(context);
  if (!nesting) return ApplyResult::invalid_result({describe_error(*stop_error(instance, instance_path, context))});
  // The validator's result is returned as the node's own, without wrapping it in a child unit.
  if (kind_ == Kind::False)
    return entries_.front().validator->apply(instance, instance_path, evaluation_path, context);
  Location instance_location = instance_path.to_location();
  ApplyResult result;
  result.children.reserve(entries_.size());
  for (const ValidatorEntry& entry : entries_) {
    ApplyResult child = entry.validator->apply(instance, instance_path, evaluation_path, context);
    OutputUnit unit;
    unit.keyword_location = evaluation_path ? keyword_location_through(*evaluation_path, entry.keyword_location)
                                            : entry.keyword_location;
    // A validator that names a target has its absolute location formatted from that target; the
    // others use the location stored with the entry. `absolute_uri` stays the entry's own in both
    // cases.
    const Location* target = entry.validator->target_location();
    unit.absolute_keyword_location =
        target ? format_absolute_location(*target, entry.absolute_keyword_location) : entry.output_location;
    unit.instance_location = instance_location;
    unit.absolute_uri = entry.absolute_keyword_location;
    unit.valid = child.valid;
    unit.errors = std::move(child.errors);
    unit.children = std::move(child.children);
    // Annotations of a failed child are kept apart instead of discarded, so they cannot be
    // mistaken for those of a valid one.
    if (child.valid)
      unit.annotations = std::move(child.annotations);
    else
      unit.dropped_annotations = std::move(child.annotations);
    if (!child.valid) result.valid = false;
    result.children.push_back(std::move(unit));
  }
  // Copied, because the node is const and may be applied again. They are attached even when an
  // entry failed; `apply_unit` then files them as dropped.
  if (kind_ == Kind::Keyword) result.annotations = annotations_;
  return result;
}

// Wraps the result of `apply` in a unit for the node itself, whereas `apply` builds the units of
// its entries. Without an evaluation path, the node's own location serves as the keyword location.
OutputUnit SchemaNode::apply_unit(const Json& instance, const LazyLocation& instance_path,
                                  const LazyEvaluationPath* evaluation_path, ValidationContext& context) const {
  OutputUnit unit;
  unit.instance_location = instance_path.to_location();
  unit.keyword_location = evaluation_path ? keyword_location_through(*evaluation_path, location_) : location_;
  unit.absolute_keyword_location = output_location_;
  unit.absolute_uri = absolute_path_;
  ApplyResult result = apply(instance, instance_path, evaluation_path, context);
  unit.valid = result.valid;
  unit.errors = std::move(result.errors);
  unit.children = std::move(result.children);
  if (result.valid)
    unit.annotations = std::move(result.annotations);
  else
    unit.dropped_annotations = std::move(result.annotations);
  return unit;
}

}  // namespace varnitel
