// The per-run state: reference stacks, the validity memo, the text table.

#include "validator/context.h"

#include <algorithm>  // std::find

#include "validator/value_hash.h"

namespace varnitel {

namespace {

struct PairHash {
  std::size_t operator()(const ValidationContext::Pair& pair) const noexcept {
    auto a = reinterpret_cast<std::uintptr_t>(pair.first);
    auto b = reinterpret_cast<std::uintptr_t>(pair.second);
    std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    h ^= h >> 31;
    return static_cast<std::size_t>(h * 0xBF58476D1CE4E5B9ull);
  }
};

ValidationContext::KeyedTextHash fresh_text_hash() noexcept {
  HashKey key = fresh_hash_key();
  return {key.k0, key.k1};
}

bool on_stack(const std::vector<ValidationContext::Pair>& stack, ValidationContext::Pair pair) {
  return std::find(stack.begin(), stack.end(), pair) != stack.end();
}

}  // namespace

struct ValidationContext::Tables {
  std::vector<Pair> references;
  std::vector<Pair> evaluations;
  std::unordered_map<Pair, bool, PairHash> memo;
  TextTable texts{0, fresh_text_hash()};
};

ValidationContext::~ValidationContext() { delete tables_; }

ValidationContext::Tables& ValidationContext::tables() {
  if (!tables_) tables_ = new Tables();
  return *tables_;
}

bool ValidationContext::on_reference_stack(Pair pair) const noexcept {
  return tables_ && on_stack(tables_->references, pair);
}
void ValidationContext::push_reference(Pair pair) { tables().references.push_back(pair); }
void ValidationContext::pop_reference() noexcept {
  if (tables_ && !tables_->references.empty()) tables_->references.pop_back();
}

bool ValidationContext::on_evaluation_stack(Pair pair) const noexcept {
  return tables_ && on_stack(tables_->evaluations, pair);
}
void ValidationContext::push_evaluation(Pair pair) { tables().evaluations.push_back(pair); }
void ValidationContext::pop_evaluation() noexcept {
  if (tables_ && !tables_->evaluations.empty()) tables_->evaluations.pop_back();
}

int ValidationContext::memo_lookup(Pair pair) const noexcept {
  if (!tables_) return -1;
  auto it = tables_->memo.find(pair);
  return it == tables_->memo.end() ? -1 : (it->second ? 1 : 0);
}

void ValidationContext::memo_store(Pair pair, bool valid) { tables().memo[pair] = valid; }

std::size_t ValidationContext::KeyedTextHash::operator()(std::string_view text) const noexcept {
  ValueHasher hasher(HashKey{k0, k1});
  hasher.write_bytes(text);
  return static_cast<std::size_t>(hasher.finish());
}

ValidationContext::TextTable& ValidationContext::texts() { return tables().texts; }

}  // namespace varnitel
