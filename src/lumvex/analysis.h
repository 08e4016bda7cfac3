#pragma once
// Schema analysis for the keyword coverage map: whether a
// schema accepts every instance, rejects every instance, whether one-type
// branches cover all JSON types, and whether a pattern matches every string
// or none. Every test is conservative: true means proven, false only "not
// proven".
//
/// is_always_valid(parse_json(R"({"description": "any"})").value())  // true
/// is_universal_pattern("^[\\s\\S]*$")                                // true
/// is_never_matching_pattern("a^b")                                    // true
//
// Every recursion is bounded by `kMaxSchemaWalkDepth` (support/limits.h); a
// schema deeper than that is "not proven" (false) for both schema tests.

#include <span>           // std::span
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map
#include <unordered_set>  // std::unordered_set

#include "json/value.h"
#include "regex_dialect/ast.h"
#include "regex_dialect/code_point_set.h"

namespace varnitel {

/// Schema values by identity (`Json::identity`), for stopping reference cycles.
using SchemaIdentitySet = std::unordered_set<const void*>;

/// The texts recognised as universal without parsing.
inline constexpr std::string_view kUniversalPatternTexts[] = {
    ".*",         "[^\\/]*",    "^[\\w\\W]*$", "^[\\W\\w]*$",        "^[\\s\\S]*$",
    "^[\\S\\s]*$", "^[\\d\\D]*$", "^[\\D\\d]*$", "^[\\w\\W\\s\\S]*$",
};

/// "x-" keys and the fifteen annotation keywords ("title", "description",
/// "example", "default", "examples", "readOnly", "writeOnly", "deprecated",
/// "$id", "$schema", "$anchor", "$comment", "$defs", "definitions",
/// "$vocabulary").
bool is_annotation_keyword(std::string_view key) noexcept;
/// The member never rejects an instance ("not" of an unsatisfiable schema,
/// an always-valid "items"/"additional*"/"unevaluated*", empty "properties").
bool is_trivial_member(std::string_view key, const Json& value);
/// Every member other than `keyword` is an annotation keyword or trivial.
bool only_trivial_besides(const Json& object, std::string_view keyword);
bool is_always_valid(const Json& schema);
/// The one-type branches ({"type": "<name>"} and annotations) of `items`
/// together name all seven types.
bool types_cover_all(std::span<const Json> items);
bool is_unsatisfiable(const Json& schema);

/// As `is_always_valid`, following local "$ref"s inside `root`; a target
/// already in `visited` (a cycle) is not proven. `visited` is restored.
bool is_always_valid_with_refs(const Json& schema, const Json& root, SchemaIdentitySet& visited);
bool is_trivial_member_with_refs(std::string_view key, const Json& value, const Json& root,
                                 SchemaIdentitySet& visited);
bool only_trivial_besides_with_refs(const Json& object, std::string_view keyword, const Json& root,
                                    SchemaIdentitySet& visited);
void forget_visited(SchemaIdentitySet& visited, const Json& schema);

/// `is_always_valid_with_refs` (target, root, {target}) for the reference
/// targets of one root, each target analysed once however many references
/// and paths lead to it: one walk over the schema graph in all. Inside a
/// reference cycle a target keeps the answer of the first analysis that
/// reached it.
class ReferenceAnswers {
 public:
  explicit ReferenceAnswers(const Json& root) : root_(root) {}
  ReferenceAnswers(const ReferenceAnswers&) = delete;  // holds a reference to its root
  ReferenceAnswers& operator=(const ReferenceAnswers&) = delete;

  bool target_always_valid(const Json& target);

 private:
  const Json& root_;
  SchemaIdentitySet visited_;
  std::unordered_map<const void*, bool> answers_;
};

/// The pattern finds a match in every string. Patterns with look-arounds or
/// back-references are never proven universal.
bool is_universal_pattern(std::string_view pattern);
/// The pattern matches no string.
bool is_never_matching_pattern(std::string_view pattern);

// The building blocks of the two pattern tests, over the parsed form.
/// Whether the node can match the empty string: counting every assertion
/// as holding (`matches_empty`), or none (`matches_empty_anywhere`: it
/// matches the empty string wherever it is tried, whatever the text).
bool matches_empty(const RegexNode& node);
bool matches_empty_anywhere(const RegexNode& node);
bool is_universal_element(const RegexNode& node);
CodePointSet collect_single_chars(const RegexNode& node);
bool never_matches(const RegexNode& node);

}  // namespace varnitel
