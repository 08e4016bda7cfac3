// The keyword table: id, name, priority, drafts, vocabulary and compile
// functions of every built-in keyword.

#include "validator/compiler/keyword_table.h"

#include <algorithm>  // std::lower_bound
#include <array>      // std::array

#include "validator/compiler/scope.h"

namespace varnitel {

namespace {

// Which drafts know a keyword.
enum class Drafts : std::uint8_t {
  All,           // every draft
  From6,         // 6 and later
  From7,         // 7 and later
  From201909,    // 2019-09 and later
  Only201909,    // 2019-09 alone
  From202012,    // 2020-12 and Unknown
};

// The vocabulary of the unevaluated keywords moved between drafts.
enum class Gate : std::uint8_t { None, Applicator, Validation, Content, UnevaluatedMoved };

// One row of the table. A row's position in kRows equals its id, and keyword_name and
// KEYWORD_PRIORITY both index by that id, so a new keyword goes at the end with the next id, a
// rank of its own and a raised kBuiltinKeywordCount.
struct KeywordRow {
  std::string_view name;
  std::uint8_t id;
  Drafts drafts;
  Gate gate;
  // Never null in a row, so a null compile function in a SelectedKeyword can stand for "no
  // keyword".
  KeywordCompiler compile;         // the general form
  KeywordCompiler compile_legacy;  // Draft 4 form (type, maximum, minimum) or the Drafts 6-7 form (content)
};

using G = Gate;
using D = Drafts;

// In id order.
const KeywordRow kRows[kBuiltinKeywordCount] = {
    {"$ref", 0, D::From201909, G::None, compile_ref, nullptr},
    {"additionalItems", 1, D::All, G::Applicator, compile_additional_items, nullptr},
    {"additionalProperties", 2, D::All, G::Applicator, compile_additional_properties, nullptr},
    {"allOf", 3, D::All, G::Applicator, compile_all_of, nullptr},
    {"anyOf", 4, D::All, G::Applicator, compile_any_of, nullptr},
    {"dependencies", 5, D::All, G::Applicator, compile_dependencies, nullptr},
    {"enum", 6, D::All, G::Validation, compile_enum, nullptr},
    {"format", 7, D::All, G::None, compile_format, nullptr},
    {"items", 8, D::All, G::Applicator, compile_items, nullptr},
    {"maxItems", 9, D::All, G::Validation, compile_max_items, nullptr},
    {"maxLength", 10, D::All, G::Validation, compile_max_length, nullptr},
    {"maxProperties", 11, D::All, G::Validation, compile_max_properties, nullptr},
    {"minItems", 12, D::All, G::Validation, compile_min_items, nullptr},
    {"minLength", 13, D::All, G::Validation, compile_min_length, nullptr},
    {"minProperties", 14, D::All, G::Validation, compile_min_properties, nullptr},
    {"multipleOf", 15, D::All, G::Validation, compile_multiple_of, nullptr},
    {"not", 16, D::All, G::Applicator, compile_not, nullptr},
    {"oneOf", 17, D::All, G::Applicator, compile_one_of, nullptr},
    {"pattern", 18, D::All, G::Validation, compile_pattern, nullptr},
    {"patternProperties", 19, D::All, G::Applicator, compile_pattern_properties, nullptr},
    {"properties", 20, D::All, G::Applicator, compile_properties, nullptr},
    {"required", 21, D::All, G::Validation, compile_required, nullptr},
    {"uniqueItems", 22, D::All, G::Validation, compile_unique_items, nullptr},
    {"maximum", 23, D::All, G::Validation, compile_maximum, compile_maximum_draft4},
    {"minimum", 24, D::All, G::Validation, compile_minimum, compile_minimum_draft4},
    {"type", 25, D::All, G::Validation, compile_type, compile_type_draft4},
    {"const", 26, D::From6, G::Validation, compile_const, nullptr},
    {"contains", 27, D::From6, G::Applicator, compile_contains, nullptr},
    {"exclusiveMaximum", 28, D::From6, G::Validation, compile_exclusive_maximum, nullptr},
    {"exclusiveMinimum", 29, D::From6, G::Validation, compile_exclusive_minimum, nullptr},
    {"propertyNames", 30, D::From6, G::Applicator, compile_property_names, nullptr},
    {"contentMediaType", 31, D::From6, G::Content, compile_content_media_type,
     compile_content_media_type_draft6},
    {"contentEncoding", 32, D::From6, G::Content, compile_content_encoding, compile_content_encoding_draft6},
    {"contentSchema", 33, D::From201909, G::Content, compile_content_schema, nullptr},
    {"if", 34, D::From7, G::Applicator, compile_if, nullptr},
    {"$recursiveRef", 35, D::Only201909, G::None, compile_recursive_ref, nullptr},
    {"dependentRequired", 36, D::From201909, G::Validation, compile_dependent_required, nullptr},
    {"dependentSchemas", 37, D::From201909, G::Applicator, compile_dependent_schemas, nullptr},
    {"prefixItems", 38, D::From202012, G::Applicator, compile_prefix_items, nullptr},
    {"unevaluatedItems", 39, D::From201909, G::UnevaluatedMoved, compile_unevaluated_items, nullptr},
    {"unevaluatedProperties", 40, D::From201909, G::UnevaluatedMoved, compile_unevaluated_properties, nullptr},
    {"$dynamicRef", 41, D::From202012, G::None, compile_dynamic_ref, nullptr},
};

// The ranges compare enumerators with >=, so they hold only while Draft lists its values from
// oldest to newest, with Unknown last.
bool draft_knows(Drafts drafts, Draft draft) noexcept {
  switch (drafts) {
    case D::All: return true;
    case D::From6: return draft >= Draft::Draft6;
    case D::From7: return draft >= Draft::Draft7;
    case D::From201909: return draft >= Draft::Draft201909;
    // An equality, not a range: $recursiveRef is the one row that a later draft drops again.
    case D::Only201909: return draft == Draft::Draft201909;
    case D::From202012: return draft >= Draft::Draft202012;
  }
  return false;
}

// Maps a row's gate to the vocabulary that must be active for the keyword to compile. The result
// matters only from 2019-09 on, since select_keyword does not ask for earlier drafts.
KeywordVocabulary vocabulary_of(Gate gate, Draft draft) noexcept {
  switch (gate) {
    case G::None: return KeywordVocabulary::None;
    case G::Applicator: return KeywordVocabulary::Applicator;
    case G::Validation: return KeywordVocabulary::Validation;
    case G::Content: return KeywordVocabulary::Content;
    // unevaluatedItems, for example, needs the Applicator vocabulary under 2019-09 but the
    // Unevaluated one under 2020-12.
    case G::UnevaluatedMoved:
      return draft == Draft::Draft201909 ? KeywordVocabulary::Applicator : KeywordVocabulary::Unevaluated;
  }
  return KeywordVocabulary::None;
}

// Row indexes sorted by name, for the lookup.
const std::array<std::uint8_t, kBuiltinKeywordCount>& by_name() {
  // Built on the first call and shared from then on; the language makes this initialization run
  // once even when threads race to it.
  static const auto sorted = [] {
    std::array<std::uint8_t, kBuiltinKeywordCount> order;
    for (std::uint8_t i = 0; i < kBuiltinKeywordCount; ++i) order[i] = i;
    // Sorts row indexes and leaves kRows itself in id order. "$" sorts before the letters, so the
    // result starts 41, 35, 0, 1: $dynamicRef, $recursiveRef, $ref, additionalItems. The binary
    // searches below must compare names the same way.
    std::sort(order.begin(), order.end(), [](std::uint8_t a, std::uint8_t b) { return kRows[a].name < kRows[b].name; });
    return order;
  }();
  return sorted;
}

}  // namespace

// Indexed by id; a lower rank comes earlier. type (id 25) has rank 1, const 5 and enum 6, the
// applicators lie between 40 and 54, unevaluatedProperties and unevaluatedItems follow at 60 and
// 61, and the three reference keywords end the list at 70 to 72.
const std::uint8_t KEYWORD_PRIORITY[kBuiltinKeywordCount] = {
    70, 46, 42, 50, 51, 48, 6,  31, 44, 23, 21, 25, 22, 20, 24, 14, 53, 52, 30, 41, 40,
    26, 35, 11, 10, 1,  5,  47, 13, 12, 43, 33, 32, 34, 54, 71, 27, 49, 45, 61, 60, 72,
};

// An id past the table, custom keywords included, gives an empty name instead of reading beyond
// kRows.
std::string_view keyword_name(std::uint8_t id) noexcept { return id < kBuiltinKeywordCount ? kRows[id].name : ""; }

// Finds the row by name, then drops it if the draft does not know it or its vocabulary is
// inactive, and last picks the general or the legacy function. Callers must test compile, not id:
// an empty result has id 0, which is also the id of $ref.
SelectedKeyword select_keyword(std::string_view name, Draft draft, const ResourceScope& scope) {
  const auto& order = by_name();
  auto it = std::lower_bound(order.begin(), order.end(), name,
                             [](std::uint8_t row, std::string_view key) { return kRows[row].name < key; });
  // lower_bound gives the first name not less than the key, which may be another keyword: "foo"
  // lands on "format". The end check must come first, as a key after the last name has no row to
  // read.
  if (it == order.end() || kRows[*it].name != name) return {};
  const KeywordRow& row = kRows[*it];
  // $ref stops here under Drafts 4 to 7, because its row starts at 2019-09.
  if (!draft_knows(row.drafts, draft)) return {};
  if (draft >= Draft::Draft201909) {
    KeywordVocabulary vocabulary = vocabulary_of(row.gate, draft);
    // Rows without a gate, such as format and $ref, stay whatever vocabularies the scope has.
    if (vocabulary != KeywordVocabulary::None && !scope_has_vocabulary(scope, vocabulary)) return {};
  }
  KeywordCompiler compile = row.compile;
  if (row.compile_legacy != nullptr) {
    bool content = row.gate == G::Content;
    // The legacy form covers different drafts by gate: "contentEncoding" under Draft 7 takes
    // compile_content_encoding_draft6, while "maximum" takes compile_maximum_draft4 under Draft 4
    // alone and the general form from Draft 6 on.
    if (content ? draft <= Draft::Draft7 : draft == Draft::Draft4) compile = row.compile_legacy;
  }
  return {row.id, compile};
}

// Repeats the search and draft test of select_keyword without needing a scope, so the two must
// change together. keyword_reach.cc settles $ref, then, else and the Draft 4 exclusive flags
// before asking here, since this table alone would call them not compiled.
bool builtin_keyword_compiled(std::string_view name, Draft draft) noexcept {
  const auto& order = by_name();
  auto it = std::lower_bound(order.begin(), order.end(), name,
                             [](std::uint8_t row, std::string_view key) { return kRows[row].name < key; });
  return it != order.end() && kRows[*it].name == name && draft_knows(kRows[*it].drafts, draft);
}

}  // namespace varnitel
