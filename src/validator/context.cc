// The per-run state: reference stacks, the evaluation memo, the work
// budget, the text table.

#include "validator/context.h"

#include <algorithm>  // std::find

#include "json/value.h"
#include "support/saturating.h"
#include "validator/evaluation_memo.h"
#include "validator/value/hash.h"

namespace varnitel {

namespace {

// Keeps the cycle stacks, the text table and the memo of one run behind two owned pointers, filled
// on first use. A cycle query looks a pair up in one of two stacks and tells the memo, when there
// is one, what was found and where. Steps that reach the limit end in spend_budget, which raises
// the limit once by the size of the instance and after that stops the run.
ValidationContext::KeyedTextHash fresh_text_hash() noexcept {
  HashKey key = fresh_hash_key();
  return {key.k0, key.k1};
}

// Gives the index counted from the bottom of the stack, or the stack's size when the pair is
// absent.
std::size_t find_pair(const std::vector<ValidationContext::Pair>& stack, ValidationContext::Pair pair) {
  return static_cast<std::size_t>(std::find(stack.begin(), stack.end(), pair) - stack.begin());
}

// The values of `root` (itself included), counted up to `limit`.
std::uint64_t count_values(const Json& root, std::uint64_t limit) {
  std::uint64_t count = 0;
  // A list of its own instead of recursion, so deep nesting cannot use up the thread's stack. For
  // [1, [2]] the count is 4: two arrays and two numbers.
  std::vector<const Json*> pending{&root};
  while (!pending.empty() && count < limit) {
    const Json* value = pending.back();
    pending.pop_back();
    ++count;
    if (value->is_array()) {
      for (const Json& item : value->items()) pending.push_back(&item);
    } else if (value->is_object()) {
      for (const JsonMember& member : value->members()) pending.push_back(&member.value);
    }
  }
  return count;
}

}  // namespace

struct ValidationContext::Tables {
  std::vector<Pair> stacks[2];  // references, evaluations
  TextTable texts{0, fresh_text_hash()};
};

void ValidationContext::release() noexcept {
  delete memo_;
  delete tables_;
}

ValidationContext::Tables& ValidationContext::tables() {
  if (!tables_) tables_ = new Tables();
  return *tables_;
}

EvaluationMemo& ValidationContext::memo() {
  if (!memo_) memo_ = new EvaluationMemo(*this);
  return *memo_;
}

const std::vector<ValidationContext::Pair>* ValidationContext::stack_of(int which) const noexcept {
  return tables_ ? &tables_->stacks[which] : nullptr;
}

bool ValidationContext::on_stack(int which, Pair pair) {
  if (!tables_) {
    // No tables means both stacks are empty. The memo still hears of the miss, because the
    // evaluation relied on that answer too.
    if (memo_) memo_->note_query(which, pair, 0, false);
    return false;
  }
  const std::vector<Pair>& stack = tables_->stacks[which];
  std::size_t at = find_pair(stack, pair);
  bool found = at < stack.size();
  if (memo_) memo_->note_query(which, pair, at, found);
  return found;
}

bool ValidationContext::on_reference_stack(Pair pair) { return on_stack(0, pair); }
void ValidationContext::push_reference(Pair pair) { tables().stacks[0].push_back(pair); }
void ValidationContext::pop_reference() noexcept {
  if (tables_ && !tables_->stacks[0].empty()) tables_->stacks[0].pop_back();
}

bool ValidationContext::on_evaluation_stack(Pair pair) { return on_stack(1, pair); }
void ValidationContext::push_evaluation(Pair pair) { tables().stacks[1].push_back(pair); }
void ValidationContext::pop_evaluation() noexcept {
  if (tables_ && !tables_->stacks[1].empty()) tables_->stacks[1].pop_back();
}

std::uint64_t ValidationContext::instance_values() noexcept {
  // Clearing root_ marks the count as done, so later calls skip the walk; sized_ still tells
  // place_allowance that an instance was given.
  if (root_ != nullptr) {
    values_ = values_of(*root_);
    root_ = nullptr;
  }
  return values_;
}

std::uint64_t ValidationContext::steps_per_value() const noexcept {
  return saturating_add(kEvaluationStepsPerValue, saturating_multiply(kEvaluationStepsPerSchemaValue, schema_size_));
}

void ValidationContext::spend_budget() noexcept {
  if (!budget_raised_) {
    budget_raised_ = true;
    // With schema size 10 and 3 values the default limit grows by 3 * (4096 + 640) = 14208 steps.
    // Without an instance it grows by nothing and the run stops here.
    step_limit_ = saturating_add(step_limit_, saturating_multiply(steps_per_value(), instance_values()));
    if (steps_ < step_limit_) return;
  }
  exhaust_budget();
}

std::uint64_t ValidationContext::values_of(const Json& value) noexcept {
  try {
    return count_values(value, std::uint64_t{1} << 40);
  } catch (...) {
    return 0;  // out of memory while counting: nothing is raised by it
  }
}

std::uint64_t ValidationContext::place_allowance(const Json& value) noexcept {
  if (!sized_) return step_base_;
  return saturating_add(step_base_, saturating_multiply(steps_per_value(), values_of(value)));
}

std::size_t ValidationContext::KeyedTextHash::operator()(std::string_view text) const noexcept {
  ValueHasher hasher(HashKey{k0, k1});
  hasher.write_bytes(text);
  return static_cast<std::size_t>(hasher.finish());
}

ValidationContext::TextTable& ValidationContext::texts() { return tables().texts; }

}  // namespace varnitel
