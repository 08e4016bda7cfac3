// Form encoding analysis. Tested by tests/cpp/openapi/openapi_form_encoding_test.cc.

#include "openapi/parameters/form_encoding.h"

#include <string>  // std::string

#include "json/pointer.h"
#include "lumvex/coverage.h"
#include "lumvex/map.h"
#include "openapi/schema_probes.h"

namespace varnitel {

bool is_plain_text_media_type(std::string_view media_type) noexcept {
  if (media_type.size() < 5 || !media_type.starts_with("text/")) return false;
  if (media_type == "text/json" || media_type == "text/yaml" || media_type == "text/xml") return false;
  // Suffixes are tested at the very end of the text, so "text/x+json" is refused but "text/x+json;
  // charset=utf-8" counts as plain text.
  return !(media_type.ends_with("+xml") || media_type.ends_with("+json") || media_type.ends_with("+yaml"));
}

void relax_form_schema(const Json& schema, KeywordCoverageMap& keywords) {
  const Json* target = &schema;
  // Stays empty while the root itself is the target. With a reference it becomes the pointer to
  // the referenced schema, so "#/definitions/Form" leads to keys such as "/definitions/Form/type".
  std::string_view prefix;
  if (const Json* ref = schema.find("$ref"); ref != nullptr && ref->is_string()) {
    prefix = ref->str();
    while (!prefix.empty() && prefix.front() == '#') prefix.remove_prefix(1);
    if (const Json* found = pointer_lookup(schema, prefix)) {
      if (!found->is_object()) return;
      target = found;
    }
  }
  if (!target->is_object()) return;
  if (const Json* type = target->find("type"); type != nullptr && type->is_string() && type->str() == "object")
    keyword_map_insert(keywords, std::string(prefix) + "/type",
                       KeywordEntry::make(EntryKind::Keyword, Satisfiability::NeedsValid));
  const Json* properties = target->find("properties");
  if (properties == nullptr) return;
  // The relaxer gets the root schema, not the target, and the paths passed to it start with the
  // prefix, so they too are counted from the root.
  StringTypeRelaxer relaxer(schema, keywords);
  for (const JsonMember& member : properties->members()) {
    std::string path(prefix);
    path += "/properties/";
    path += member.name();
    relaxer.relax(member.value, path);
  }
}

FormEncodings compute_form_encodings(const Json& schema, const Json* encoding) {
  FormEncodings encodings;
  const Json* properties = schema.find("properties");
  if (properties == nullptr) return encodings;
  for (const JsonMember& member : properties->members()) {
    auto types = schema_json_types(member.value);
    if (!types) continue;
    // These are the hints of a property without an encoding object: form style, exploded.
    ValueHints hints{.numeric_hint = has_numeric_hint(member.value), .explode = true,
                     .style = ParameterStyle::Form, .json_types = *types};
    const Json* entry = encoding != nullptr ? encoding->find(member.name()) : nullptr;
    if (entry != nullptr && entry->is_object()) {
      if (const Json* style = entry->find("style"); style != nullptr && style->is_string()) {
        auto parsed = query_style_from_text(style->str());
        // Leaves the property out of the result altogether instead of falling back to form style.
        if (!parsed) continue;
        hints.style = *parsed;
      }
      const Json* explode = entry->find("explode");
      // The default depends on the style settled just above, so the style has to be read first. An
      // entry with another style and no "explode" gives false, while one with neither member keeps
      // form and true. An "explode" that is not a boolean counts as absent.
      hints.explode = explode != nullptr && explode->is_bool() ? explode->as_bool()
                                                               : hints.style == ParameterStyle::Form;
    }
    encodings.insert_or_assign(std::string(member.name()), hints);
  }
  return encodings;
}

}  // namespace varnitel
