// The per-run state: reference stacks, the validity memo, the text table.

#include "validator/context.h"

#include <algorithm>  // std::find

#include "validator/value_hash.h"

namespace varnitel {

namespace {

// A memoised answer: the pair, the frame it was found in and the depth.
struct MemoKey {
  ValidationContext::Pair pair;
  std::uint64_t frame;
  std::uint32_t depth;
  friend bool operator==(const MemoKey&, const MemoKey&) = default;
};

struct MemoKeyHash {
  std::size_t operator()(const MemoKey& key) const noexcept {
    auto a = reinterpret_cast<std::uintptr_t>(key.pair.first);
    auto b = reinterpret_cast<std::uintptr_t>(key.pair.second);
    std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (a << 6) + (a >> 2));
    h ^= (key.frame << 32 | key.depth) * 0xD6E8FEB86659FD93ull;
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
  // The frames of both stacks' pushes, innermost last, and the last frame
  // number given out.
  std::vector<std::uint64_t> frames;
  std::uint64_t last_frame = 0;
  std::unordered_map<MemoKey, bool, MemoKeyHash> memo;

  void push_frame() { frames.push_back(++last_frame); }
  void pop_frame() noexcept {
    if (!frames.empty()) frames.pop_back();
  }
  std::uint64_t frame() const noexcept { return frames.empty() ? 0 : frames.back(); }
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
void ValidationContext::push_reference(Pair pair) {
  Tables& state = tables();
  state.references.push_back(pair);
  state.push_frame();
}
void ValidationContext::pop_reference() noexcept {
  if (!tables_ || tables_->references.empty()) return;
  tables_->references.pop_back();
  tables_->pop_frame();
}

bool ValidationContext::on_evaluation_stack(Pair pair) const noexcept {
  return tables_ && on_stack(tables_->evaluations, pair);
}
void ValidationContext::push_evaluation(Pair pair) {
  Tables& state = tables();
  state.evaluations.push_back(pair);
  state.push_frame();
}
void ValidationContext::pop_evaluation() noexcept {
  if (!tables_ || tables_->evaluations.empty()) return;
  tables_->evaluations.pop_back();
  tables_->pop_frame();
}

int ValidationContext::memo_lookup(Pair pair) const noexcept {
  if (!tables_) return -1;
  auto it = tables_->memo.find(MemoKey{pair, tables_->frame(), depth_});
  return it == tables_->memo.end() ? -1 : (it->second ? 1 : 0);
}

void ValidationContext::memo_store(Pair pair, bool valid) {
  Tables& state = tables();
  state.memo[MemoKey{pair, state.frame(), depth_}] = valid;
}

std::size_t ValidationContext::KeyedTextHash::operator()(std::string_view text) const noexcept {
  ValueHasher hasher(HashKey{k0, k1});
  hasher.write_bytes(text);
  return static_cast<std::size_t>(hasher.finish());
}

ValidationContext::TextTable& ValidationContext::texts() { return tables().texts; }

}  // namespace varnitel
