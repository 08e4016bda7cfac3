#pragma once
// The built-in keywords: their ids, names, evaluation priorities, and which
// compile function serves a keyword under a draft and its vocabularies.

#include <cstdint>      // std::uint8_t
#include <string_view>  // std::string_view

#include "validator/keywords/keywords.h"

namespace varnitel {

/// Ids 0 to 41, in the order of the keyword table.
inline constexpr std::uint8_t kBuiltinKeywordCount = 42;
/// The rank of custom keywords: after every built-in keyword.
inline constexpr std::uint8_t kCustomKeywordPriority = 80;

/// The evaluation rank of each id (distinct, all below 80).
extern const std::uint8_t KEYWORD_PRIORITY[kBuiltinKeywordCount];

std::string_view keyword_name(std::uint8_t id) noexcept;

/// The compile function of the member `name` under `draft` and the scope's
/// vocabularies, with its id; null when no built-in keyword applies.
struct SelectedKeyword {
  std::uint8_t id = 0;
  KeywordCompiler compile = nullptr;
};
SelectedKeyword select_keyword(std::string_view name, Draft draft, const ResourceScope& scope);

/// Whether `name` is a built-in keyword with a compile function of its own
/// under `draft` (vocabularies aside).
bool builtin_keyword_compiled(std::string_view name, Draft draft) noexcept;

}  // namespace varnitel
