// The per-thread answers of the meta-schema "regex" format.

#include "validator/meta/regex_cache.h"

#include "regex_dialect/translate.h"
#include "validator/meta/thread_state.h"

namespace varnitel {

std::optional<bool> RegexCheckCache::find(std::string_view text) const noexcept {
  for (const auto& [stored, answer] : entries_)
    if (stored == text) return answer;
  return std::nullopt;
}

void RegexCheckCache::insert(std::string_view text, bool answer) {
  if (entries_.size() < kCapacity) {
    if (entries_.capacity() == 0) entries_.reserve(kCapacity);
    entries_.emplace_back(std::string(text), answer);
    return;
  }
  entries_[next_replacement_] = Entry(std::string(text), answer);
  next_replacement_ = (next_replacement_ + 1) % kCapacity;
}

bool is_valid_regex_cached(RegexCheckCache& cache, std::string_view text) {
  if (auto known = cache.find(text)) return *known;
  // The values of "pattern" and the names of "patternProperties": read as
  // the keywords read them.
  bool answer = is_ecma_regex(text, RegexSyntax::Lenient);
  cache.insert(text, answer);
  return answer;
}

bool is_valid_regex_cached(std::string_view text) {
  MetaThreadStateLease lease;
  return is_valid_regex_cached(lease.state().regex, text);
}

}  // namespace varnitel
