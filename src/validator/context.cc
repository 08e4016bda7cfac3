// The per-run state: reference stacks, the validity memo, the text table.

#include "validator/context.h"

#include <algorithm>  // std::find
#include <functional>  // std::hash

namespace varnitel {

std::size_t ValidationContext::PairHash::operator()(const Pair& pair) const noexcept {
  auto a = reinterpret_cast<std::uintptr_t>(pair.first);
  auto b = reinterpret_cast<std::uintptr_t>(pair.second);
  std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
  h ^= h >> 31;
  return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
}

bool ValidationContext::on_reference_stack(Pair pair) const noexcept {
  return std::find(reference_stack_.begin(), reference_stack_.end(), pair) != reference_stack_.end();
}

bool ValidationContext::on_evaluation_stack(Pair pair) const noexcept {
  return std::find(evaluation_stack_.begin(), evaluation_stack_.end(), pair) != evaluation_stack_.end();
}

int ValidationContext::memo_lookup(Pair pair) const noexcept {
  if (!memo_) return -1;
  auto it = memo_->find(pair);
  return it == memo_->end() ? -1 : (it->second ? 1 : 0);
}

void ValidationContext::memo_store(Pair pair, bool valid) {
  if (!memo_) memo_ = std::make_unique<std::unordered_map<Pair, bool, PairHash>>();
  (*memo_)[pair] = valid;
}

std::unordered_map<std::string, std::uint64_t>& ValidationContext::texts() {
  if (!texts_) texts_ = std::make_unique<std::unordered_map<std::string, std::uint64_t>>();
  return *texts_;
}

}  // namespace varnitel
