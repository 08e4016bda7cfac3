// The meta-schema checks against the general validator compiled from the
// same embedded meta-schema (formats asserted for Drafts 4, 6 and 7, not for
// 2019-09 and 2020-12), over every schema of the conformance suite's draft4,
// draft6, draft7, draft2019-09 and draft2020-12 folders, the schema objects of the API descriptions in tests/data/openapi,
// and mutations of them (each member's value replaced in turn by null, true,
// 0, -1, 1.5, "x", [] and {}).
//
// For every document: the is-valid answers agree; the check's first error
// is one of the general validator's errors (instance path, kind, schema
// path), an anyOf error with the same branch lists (as multisets); and the
// collect list is the general validator's error list, as a multiset. Every
// intended divergence is a line of the allow-list
// (tests/data/meta/differential_allow_list.txt) with its reason, and an
// allow-list line that no document needs fails the test, so the list stays
// exact.

#include <gtest/gtest.h>

#include <algorithm>    // std::sort
#include <filesystem>   // std::filesystem
#include <fstream>      // std::ifstream
#include <map>          // std::map
#include <sstream>      // std::stringstream
#include <string>       // std::string
#include <unordered_set>  // std::unordered_set
#include <vector>       // std::vector

#include "json/reader.h"
#include "json/writer.h"
#include "json/yaml.h"
#include "meta_test_util.h"
#include "referencing/meta_schemas.h"
#include "suite/suite_cases.h"
#include "validator/meta/draft2019_09/draft2019_09.h"
#include "validator/meta/draft2020_12/draft2020_12.h"
#include "validator/meta/draft4.h"
#include "validator/meta/draft6_7.h"
#include "validator/meta/meta_check.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::dump;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// --- the allow-list ------------------------------------------------------------

/// One intended divergence: where the check reports an error at schema path
/// `meta` and the general validator one at `general` for the same value
/// ("-": reports nothing there).
struct Allowed {
  std::string subjects;  // one or more, separated by ", "
  std::string meta;
  std::string general;
  std::string reason;
  mutable std::size_t uses = 0;

  bool applies_to(std::string_view subject) const {
    std::string_view list = subjects;
    while (!list.empty()) {
      std::size_t comma = list.find(", ");
      if (list.substr(0, comma) == subject) return true;
      list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 2);
    }
    return false;
  }
};

std::vector<Allowed> load_allow_list() {
  std::vector<Allowed> out;
  std::stringstream lines(read_file(std::string(VARNITEL_TESTDATA) + "/meta/differential_allow_list.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (int i = 0; i < 3; ++i) {
      std::size_t bar = line.find(" | ", start);
      if (bar == std::string::npos) break;
      fields.push_back(line.substr(start, bar - start));
      start = bar + 3;
    }
    fields.push_back(line.substr(start));
    if (fields.size() != 4) {
      ADD_FAILURE() << "allow-list line without four fields: " << line;
      continue;
    }
    out.push_back({fields[0], fields[1], fields[2], fields[3]});
  }
  return out;
}

// --- the subjects --------------------------------------------------------------

struct Subject {
  std::string name;
  Draft draft;
  std::string folder;  // of the suite
  Json meta_schema;
  bool assert_formats;
  ErrorPtr (*first_error)(const Json&);
  bool (*is_valid)(const Json&);
  void (*collect)(const Json&, ErrorList&);
};

// --- comparing -----------------------------------------------------------------

class Comparison {
 public:
  Comparison(const Subject& subject, const Validator& general, const std::vector<Allowed>& allowed)
      : subject_(subject), general_(general), allowed_(allowed) {}

  /// What is wrong for `document`, or the empty text.
  std::string compare(const Json& document) {
    std::string problems;
    bool meta_valid = subject_.is_valid(document);
    ErrorPtr first = subject_.first_error(document);
    ErrorList collected;
    subject_.collect(document, collected);
    if (meta_valid != (first == nullptr) || meta_valid != collected.empty()) problems += "the check's modes disagree; ";
    bool general_valid = general_.is_valid(document);
    ErrorList general = general_.iter_errors(document);
    if (general_valid != general.empty()) problems += "the general validator's modes disagree; ";
    // The collect list against the general validator's, as multisets: an
    // is-valid difference shows as errors that only one side has, which
    // only the allow-list may excuse.
    if (std::string left = unmatched(collected, general); !left.empty()) {
      if (meta_valid != general_valid)
        problems += meta_valid ? "valid for the check only: " : "valid for the general validator only: ";
      problems += left;
    }
    if (first != nullptr && !general.empty() && !first_is_among(*first, general))
      problems += "first error " + dump(*first) + " is none of the general validator's; ";
    return problems;
  }

 private:
  /// An allowed divergence, counted as used.
  bool allowed(std::string_view meta, std::string_view general) const {
    for (const auto& entry : allowed_)
      if (entry.applies_to(subject_.name) && entry.meta == meta && entry.general == general) {
        ++entry.uses;
        return true;
      }
    return false;
  }

  /// Whether two errors say the same, branch lists compared as multisets.
  bool same(const ValidationError& meta, const ValidationError& general) {
    if (meta.kind != general.kind || meta.instance_path != general.instance_path ||
        meta.schema_path != general.schema_path)
      return false;
    if (meta.kind != ValidationErrorKind::AnyOf) return true;
    const BranchErrors& a = meta.branches();
    const BranchErrors& b = general.branches();
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!lists_agree(a[i], b[i])) return false;
    return true;
  }

  bool first_is_among(const ValidationError& first, const ErrorList& general) {
    for (const auto& error : general)
      if (same(first, *error)) return true;
    for (const auto& error : general)
      if (error->instance_path == first.instance_path &&
          allowed(first.schema_path.text(), error->schema_path.text()))
        return true;
    return allowed(first.schema_path.text(), "-");
  }

  bool lists_agree(const ErrorList& meta, const ErrorList& general) { return unmatched(meta, general).empty(); }

  std::string settle(std::vector<const ValidationError*> meta, std::vector<const ValidationError*> general) {
    std::vector<bool> taken(general.size(), false);
    std::string left;
    for (const ValidationError* error : meta) {
      bool found = false;
      for (std::size_t i = 0; i < general.size() && !found; ++i)
        if (!taken[i] && general[i]->instance_path == error->instance_path &&
            allowed(error->schema_path.text(), general[i]->schema_path.text()))
          found = taken[i] = true;
      if (!found && !allowed(error->schema_path.text(), "-")) left += "check only: " + dump(*error) + "; ";
    }
    for (std::size_t i = 0; i < general.size(); ++i)
      if (!taken[i] && !allowed("-", general[i]->schema_path.text()))
        left += "general only: " + dump(*general[i]) + "; ";
    return left;
  }

  /// What is left of the two lists after pairing equal errors off, then
  /// allowed pairs at one instance path, then allowed lone errors.
  std::string unmatched(const ErrorList& meta, const ErrorList& general) {
    std::vector<bool> taken(general.size(), false);
    std::vector<const ValidationError*> rest;
    for (const auto& error : meta) {
      bool found = false;
      for (std::size_t i = 0; i < general.size() && !found; ++i)
        if (!taken[i] && same(*error, *general[i])) found = taken[i] = true;
      if (!found) rest.push_back(error.get());
    }
    std::vector<const ValidationError*> general_rest;
    for (std::size_t i = 0; i < general.size(); ++i)
      if (!taken[i]) general_rest.push_back(general[i].get());
    return settle(rest, general_rest);
  }

  const Subject& subject_;
  const Validator& general_;
  const std::vector<Allowed>& allowed_;
};

// --- the documents -------------------------------------------------------------

/// The schema objects of an API description: the values of "schema"
/// members, of "definitions" and of "components/schemas"; a description
/// that is itself a JSON Schema (the OpenAPI meta-schemas) counts whole.
void collect_api_schemas(const Json& value, std::vector<Json>& out, std::size_t depth = 0) {
  if (depth > 64) return;
  if (value.is_array()) {
    for (const Json& item : value.items()) collect_api_schemas(item, out, depth + 1);
    return;
  }
  if (!value.is_object()) return;
  for (const auto& member : value.members()) {
    if (member.name() == "schema" && (member.value.is_object() || member.value.is_bool())) out.push_back(member.value);
    if ((member.name() == "definitions" || member.name() == "schemas") && member.value.is_object())
      for (const auto& entry : member.value.members())
        if (entry.value.is_object()) out.push_back(entry.value);
    collect_api_schemas(member.value, out, depth + 1);
  }
}

std::vector<Json> api_schemas() {
  std::vector<Json> out;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(VARNITEL_TESTDATA) + "/openapi")) {
    std::string name = entry.path().filename().string();
    std::string text = read_file(entry.path());
    std::optional<Json> document;
    if (name.ends_with(".json")) {
      if (auto parsed = parse_json(text)) document = std::move(*parsed);
    } else if (name.ends_with(".yaml")) {
      if (auto parsed = parse_yaml(text)) document = std::move(*parsed);
    }
    if (!document) continue;
    if (document->contains("$schema")) out.push_back(*document);
    collect_api_schemas(*document, out);
  }
  return out;
}

const Json kReplacements[] = {Json(), Json::boolean(true), Json::number(0), Json::number(-1), Json::number("1.5"),
                              Json::string("x"), Json::empty_array(), Json::empty_object()};

/// Every object of `document` (at any depth), each member's value replaced
/// in turn by each of the eight values.
void mutations(const Json& document, std::vector<Json>& out) {
  struct Step {
    bool item;
    std::string name;  // a member's
    std::size_t index;  // an item's
  };
  std::vector<std::vector<Step>> places;  // the objects, as the steps that reach them
  std::vector<std::pair<const Json*, std::vector<Step>>> stack{{&document, {}}};
  while (!stack.empty()) {
    auto [value, steps] = std::move(stack.back());
    stack.pop_back();
    if (value->is_object()) places.push_back(steps);
    for (const auto& member : value->members()) {
      auto child = steps;
      child.push_back({false, std::string(member.name()), 0});
      stack.emplace_back(&member.value, std::move(child));
    }
    for (std::size_t i = 0; i < value->items().size(); ++i) {
      auto child = steps;
      child.push_back({true, "", i});
      stack.emplace_back(&value->items()[i], std::move(child));
    }
  }
  for (const auto& steps : places) {
    auto object_at = [&](Json& root) -> Json* {
      Json* at = &root;
      for (const Step& step : steps) at = step.item ? at->at_mut(step.index) : at->find_mut(step.name);
      return at;
    };
    Json copy = document;
    for (const auto& member : object_at(copy)->members()) {
      for (const Json& replacement : kReplacements) {
        Json mutated = document;
        object_at(mutated)->set(member.name(), replacement);
        out.push_back(std::move(mutated));
      }
    }
  }
}

/// Documents beside the suite's that reach the corners of the checks.
const char* const kExtraDocuments[] = {
    R"({"enum": [1, 1], "required": ["a", "a"], "type": ["null", "null"]})",
    R"({"multipleOf": 0, "items": {"multipleOf": -1}, "properties": {"a": {"maxLength": -1.5}}})",
    R"({"type": [], "items": [true], "additionalItems": {"type": 5}, "dependencies": {"a": [], "b": 1}})",
    R"({"exclusiveMaximum": true, "exclusiveMinimum": 1, "minimum": "x", "pattern": "(", "id": 5})",
    R"({"$id": "a#b", "$anchor": "1", "$defs": {"x": {"$dynamicAnchor": "a:b"}}, "$vocabulary": {"a": 1}})",
    R"({"dependentRequired": {"a": ["b", "b", 1]}, "minContains": -1, "contentSchema": {"title": 1}})",
    R"({"unevaluatedItems": 5, "prefixItems": [], "dependentSchemas": {"a": 1}, "$recursiveAnchor": true})",
    R"({"definitions": {"a": 1}, "dependencies": {"a": ["b", "b"]}, "$recursiveRef": 1})",
    R"({"$schema": "no scheme", "$ref": "a b", "$id": "%zz", "patternProperties": {"(": 5, "a": {"$comment": 1}},
        "if": 1, "then": {"readOnly": 1}, "else": {"writeOnly": "x"}, "contentMediaType": 2})",
    R"({"$anchor": "_a", "$recursiveAnchor": 1, "$vocabulary": {"x": 1}, "dependentRequired": {"a": [1]},
        "deprecated": 1, "unevaluatedProperties": 3, "items": [1, true, {"type": 1}], "maxContains": -1.5})",
    R"({"items": {"$comment": 1, "$id": 2, "title": 3}, "dependencies": {"a": [1, 1]}, "examples": 5,
        "type": ["string", "string", "foo"], "propertyNames": {"format": 1, "pattern": "[", "$anchor": "a:b"}})",
    R"({"$id": "http://example.com/a#frag", "$ref": "#/definitions/a", "definitions": {"a": {"$ref": "http://[::1"}},
        "$schema": "http://json-schema.org/draft-07/schema#", "contentSchema": {"$id": "#", "$schema": ""}})",
};

std::vector<Subject> subjects() {
  std::vector<Subject> out;
  out.push_back({"draft4", Draft::Draft4, "draft4", *embedded_meta_schemas(Draft::Draft4)[0].document, true,
                 meta_validate_draft4, draft4_schema_is_valid, draft4_schema_collect});
  auto published = parse_json(read_file(std::string(VARNITEL_TESTDATA) + "/metaschemas/draft-04/schema.json"));
  out.push_back({"draft4-published", Draft::Draft4, "draft4", published ? *published : Json(), true,
                 meta_validate_draft4, draft4_schema_is_valid, draft4_schema_collect});
  out.push_back({"draft6", Draft::Draft6, "draft6", *embedded_meta_schemas(Draft::Draft6)[0].document, true,
                 meta_validate_draft6, draft6_root_is_valid, draft6_root_collect});
  out.push_back({"draft7", Draft::Draft7, "draft7", *embedded_meta_schemas(Draft::Draft7)[0].document, true,
                 meta_validate_draft7, draft7_root_is_valid, draft7_root_collect});
  out.push_back({"draft2019-09", Draft::Draft201909, "draft2019-09",
                 *embedded_meta_schemas(Draft::Draft201909)[0].document, false, meta_validate_draft2019_09,
                 draft2019_09_root_is_valid, draft2019_09_root_collect});
  out.push_back({"draft2020-12", Draft::Draft202012, "draft2020-12",
                 *embedded_meta_schemas(Draft::Draft202012)[0].document, false, meta_validate_draft2020_12,
                 draft2020_12_root_is_valid, draft2020_12_root_collect});
  return out;
}

TEST(MetaDifferential, AgreesWithTheGeneralValidatorOnEverySchema) {
  std::vector<Allowed> allowed = load_allow_list();
  std::vector<Json> api = api_schemas();
  ASSERT_GT(api.size(), 1000u);
  std::size_t checked = 0;
  for (const Subject& subject : subjects()) {
    ValidatorOptions options;
    options.validate_formats_ = subject.assert_formats ? ValidateFormats::On : ValidateFormats::Off;
    auto general = testing::compile_value(subject.meta_schema, subject.draft, options);
    ASSERT_TRUE(general.has_value()) << subject.name << ": " << describe_error(*general.error()).message;

    std::vector<Json> originals;
    for (const auto& suite_case : testing::load_suite_cases(subject.folder)) originals.push_back(suite_case.schema);
    for (const char* text : kExtraDocuments) originals.push_back(*parse_json(text));
    std::vector<Json> documents = originals;
    for (const Json& schema : originals) mutations(schema, documents);
    documents.insert(documents.end(), api.begin(), api.end());
    for (const Json& schema : api) {
      // Top-level members only: the nested objects are schemas of their own.
      for (const auto& member : schema.members())
        for (const Json& replacement : kReplacements) {
          Json mutated = schema;
          mutated.set(member.name(), replacement);
          documents.push_back(std::move(mutated));
        }
    }

    Comparison comparison(subject, *general, allowed);
    std::unordered_set<std::string> seen;
    std::size_t failures = 0;
    for (const Json& document : documents) {
      if (!seen.insert(to_json(document)).second) continue;
      ++checked;
      std::string problems = comparison.compare(document);
      if (!problems.empty() && ++failures <= 20) {
        std::string text = to_json(document);
        if (text.size() > 300) text = text.substr(0, 300) + "...";
        ADD_FAILURE() << subject.name << ": " << problems << "\n  document: " << text;
      }
    }
    EXPECT_EQ(failures, 0u) << subject.name << ": documents that disagree, of " << seen.size();
  }
  for (const auto& entry : allowed)
    EXPECT_GT(entry.uses, 0u) << "allow-list entry no document needs: " << entry.subjects << " | " << entry.meta
                              << " | " << entry.general;
  EXPECT_GT(checked, 10000u);
}

}  // namespace
}  // namespace varnitel
