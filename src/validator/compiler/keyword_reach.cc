// The members the compiler's dispatch leaves without a validator. Most
// answers come from the keyword table; the rest are the keywords that
// another keyword's compile step takes or leaves inert, each beside the
// compile function that decides it:
//   then, else          keywords/combinators/if.cc (nothing without "if")
//   maxContains, ...    keywords/array/contains.cc (nothing without "contains")
//   additionalItems     keywords/array/additional_items.cc (nothing unless "items"
//                       is an array or false)
//   exclusiveMaximum    keywords/number/exclusive_flag.cc (Draft 4: traced
//                       only as a true flag beside its limit)
//   format              keywords/format/format.cc (unknown names ignored)
// Tested by tests/cpp/validator/validator_keyword_reach_test.cc against the
// trace of compiled schemas.

#include "validator/keyword_reach.h"

#include "validator/compiler/keyword_table.h"
#include "validator/formats/format_table.h"
#include "validator/options.h"

namespace varnitel {

namespace {

bool formats_asserted(const CompilerConfig& config, Draft draft) noexcept {
  switch (config.validate_formats()) {
    case ValidateFormats::On: return true;
    case ValidateFormats::Off: return false;
    case ValidateFormats::Unset: break;
  }
  return draft == Draft::Draft4 || draft == Draft::Draft6 || draft == Draft::Draft7;
}

// The answer of the dispatch for built-in names alone.
bool builtin_never_evaluated(const CompilerConfig& config, Draft draft, const Json& schema, std::string_view name,
                             const Json& value) {
  if (name == "$ref") return false;  // Drafts 4 to 7 compile it outside the table
  if (name == "then" || name == "else") return draft < Draft::Draft7 || !schema.contains("if");
  if (name == "maxContains" || name == "minContains") return draft < Draft::Draft201909 || !schema.contains("contains");
  if (draft == Draft::Draft4 && (name == "exclusiveMaximum" || name == "exclusiveMinimum")) {
    std::string_view limit = name == "exclusiveMaximum" ? "maximum" : "minimum";
    return !value.is_true() || !schema.contains(limit);
  }
  if (!builtin_keyword_compiled(name, draft)) return true;
  if (name == "format") {
    if (!value.is_string() || !formats_asserted(config, draft)) return false;
    if (config.custom_format(value.str()) || builtin_format(value.str(), draft)) return false;
    return config.ignore_unknown_formats();
  }
  if (name == "additionalItems") {
    const Json* items = schema.find("items");
    return items == nullptr || items->is_true() || items->is_object();
  }
  return false;
}

}  // namespace

bool keyword_never_evaluated(const CompilerConfig& config, Draft draft, const Json& schema, std::string_view name,
                             const Json& value) {
  // A custom keyword takes the name whatever the table says; asked last,
  // since the walk of every schema object asks about each member.
  return builtin_never_evaluated(config, draft, schema, name, value) && !config.keyword_factory(name);
}

}  // namespace varnitel
