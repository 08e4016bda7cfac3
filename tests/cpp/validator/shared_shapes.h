#pragma once
// Schema and instance texts whose paths through references multiply, shared
// by the shared-node tests and bench/cpp/shared_nodes_bench.cc.

#include <cstddef>      // std::size_t
#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel::testing {

/// Levels L0 .. L<levels-1>, each reaching the next through `refs`
/// references in `form` ("allOf", "anyOf", "oneOf", or "if" for if, then
/// and else); the last level is `leaf`. The root is L0, or reaches
/// {"$ref": L0} through `keywords`, each a subschema of the one before
/// ("items/propertyNames": every member name of every item).
inline std::string chain(std::string_view form, int refs, int levels,
                         std::string_view leaf = R"({"type": "integer"})", std::string_view keywords = "") {
  std::string defs;
  for (int i = 0; i < levels; ++i) {
    std::string next = R"({"$ref": "#/$defs/L)" + std::to_string(i + 1) + R"("})";
    std::string level;
    if (form == "if") {
      level = R"({"if": )" + next + R"(, "then": )" + next + R"(, "else": )" + next + "}";
    } else {
      level = R"({")" + std::string(form) + R"(": [)";
      for (int r = 0; r < refs; ++r) level += (r > 0 ? ", " : "") + next;
      level += "]}";
    }
    defs += R"("L)" + std::to_string(i) + R"(": )" + level + ", ";
  }
  defs += R"("L)" + std::to_string(levels) + R"(": )" + std::string(leaf);
  std::string entry = R"("$ref": "#/$defs/L0")";
  while (!keywords.empty()) {
    std::size_t cut = keywords.rfind('/');
    std::string_view keyword = cut == std::string_view::npos ? keywords : keywords.substr(cut + 1);
    entry = R"(")" + std::string(keyword) + R"(": {)" + entry + "}";
    keywords = cut == std::string_view::npos ? std::string_view() : keywords.substr(0, cut);
  }
  return R"({"$defs": {)" + defs + "}, " + entry + "}";
}

/// Components S0 .. S<components-1>, each {"type": "integer"} with `form`
/// ("anyOf", "allOf") of references to every other one, entered at S0. The
/// references back to components still being compiled are pending, and
/// which of them hold depends on the pairs on the run's stack: an
/// evaluation of a component holds for one set of pairs, so the paths
/// multiply past what the memo can fold (for is_valid too under allOf,
/// which stops at no branch that holds). Entered at the root, or at
/// `property` of an object.
inline std::string clique(int components, std::string_view form = "anyOf", std::string_view property = "") {
  std::string defs;
  for (int i = 0; i < components; ++i) {
    std::string refs;
    for (int j = 0; j < components; ++j)
      if (j != i) (refs += refs.empty() ? "" : ", ") += R"({"$ref": "#/$defs/S)" + std::to_string(j) + R"("})";
    (defs += i > 0 ? ", " : "") += R"("S)" + std::to_string(i) + R"(": {"type": "integer", ")" + std::string(form) +
                                   R"(": [)" + refs + "]}";
  }
  std::string entry = R"({"$ref": "#/$defs/S0"})";
  if (!property.empty()) entry = R"({"properties": {")" + std::string(property) + R"(": )" + entry + "}}";
  return R"({"$defs": {)" + defs + "}, " + entry.substr(1);
}

/// An array whose items are an allOf of `refs` references to one component,
/// {"type": "integer"}, or (`inline_form`) of `refs` copies of it: each
/// item meets the component once per reference.
inline std::string items_of_references(int refs, bool inline_form = false) {
  std::string_view branch = inline_form ? R"({"type": "integer"})" : R"({"$ref": "#/$defs/C"})";
  std::string all_of;
  all_of.reserve(static_cast<std::size_t>(refs) * (branch.size() + 2));
  for (int r = 0; r < refs; ++r) (all_of += r > 0 ? ", " : "") += branch;
  return R"({"$defs": {"C": {"type": "integer"}}, "type": "array", "items": {"allOf": [)" + all_of + "]}}";
}

/// An array of the integers 0 .. count - 1.
inline std::string integers(int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) (text += i > 0 ? ", " : "") += std::to_string(i);
  return text + "]";
}

/// `depth` arrays, each the only item of the one around it.
inline std::string nested_arrays(int depth) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']');
}

/// `innermost` under `depth` objects, each holding the next as "a".
inline std::string nested_objects(int depth, std::string_view innermost = "{}") {
  std::string text(innermost);
  for (int i = 0; i < depth; ++i) text = R"({"a": )" + text + "}";
  return text;
}

}  // namespace varnitel::testing
