// The regular-expression cases of the JSON Schema test suite run straight
// through the pattern layer (analysis, translation, engine choice, matcher),
// ahead of the keyword validators: every case whose schema uses only
// "pattern", "patternProperties" with boolean or single-"type" subschemas,
// "additionalProperties": false, "type" and "format": "regex". A small
// evaluator here stands in for the validator; cases it cannot read are
// skipped and counted. Known failures are listed, each with its reason, in
// tests/data/regex-suite-known-failures.txt; a listed case that passes is an
// error too, so the list stays true.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "json/reader.h"
#include "regex_dialect/translate.h"
#include "validator/pattern/analysis.h"
#include "validator/pattern/cache.h"
#include "validator/types.h"

namespace varnitel {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// "file :: group :: test" -> reason.
std::map<std::string, std::string> known_failures() {
  std::map<std::string, std::string> out;
  std::istringstream lines(read(fs::path(VARNITEL_TESTDATA) / "regex-suite-known-failures.txt"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.front() == '#') continue;
    auto last = line.rfind(" :: ");
    if (last != std::string::npos) out[line.substr(0, last)] = line.substr(last + 4);
  }
  return out;
}

class Evaluator {
 public:
  // Whether `instance` is valid; nothing when the schema uses more than this
  // evaluator knows, or a pattern does not compile.
  std::optional<bool> valid(const Json& schema, const Json& instance) {
    if (schema.is_bool()) return schema.as_bool();
    if (!schema.is_object()) return std::nullopt;
    const Json* patterns = nullptr;
    const Json* additional = nullptr;
    bool ok = true;
    for (const auto& member : schema.members()) {
      const std::string_view key = member.name();
      const Json& value = member.value;
      if (key == "$schema") continue;
      if (key == "type") {
        if (!value.is_string()) return std::nullopt;
        ok = ok && has_type(instance, value.str());
      } else if (key == "pattern") {
        if (!value.is_string()) return std::nullopt;
        if (!instance.is_string()) continue;
        auto found = matches(value.str(), instance.str());
        if (!found) return std::nullopt;
        ok = ok && *found;
      } else if (key == "format") {
        if (value.is_string() && value.str() == "regex") {
          if (instance.is_string()) ok = ok && translate_ecma_regex(instance.str()).is_valid();
        } else {
          return std::nullopt;
        }
      } else if (key == "patternProperties") {
        if (!value.is_object()) return std::nullopt;
        patterns = &value;
      } else if (key == "additionalProperties") {
        if (!value.is_bool()) return std::nullopt;
        additional = &value;
      } else {
        return std::nullopt;
      }
    }
    if (!instance.is_object()) return ok;
    for (const auto& property : instance.members()) {
      bool matched = false;
      if (patterns) {
        for (const auto& entry : patterns->members()) {
          auto found = matches(entry.name(), property.name());
          if (!found) return std::nullopt;
          if (!*found) continue;
          matched = true;
          auto sub = valid(entry.value, property.value);
          if (!sub) return std::nullopt;
          ok = ok && *sub;
        }
      }
      if (!matched && additional && additional->is_false()) ok = false;
    }
    return ok;
  }

 private:
  static bool has_type(const Json& instance, std::string_view type) {
    if (type == "string") return instance.is_string();
    if (type == "object") return instance.is_object();
    if (type == "integer") return instance.is_number() && is_integer_text(instance.number_text());
    if (type == "number") return instance.is_number();
    if (type == "boolean") return instance.is_bool();
    if (type == "null") return instance.is_null();
    return instance.is_array();
  }

  // The pipeline of the keywords: literal kinds first, then the cache.
  std::optional<bool> matches(std::string_view pattern, std::string_view text) {
    if (auto kind = analyse_pattern(pattern)) return kind->matches(text);
    auto compiled = compile_pattern(cache_, pattern, PatternEngine{});
    if (!compiled) return std::nullopt;
    return compiled->is_match(text);
  }

  PatternCache cache_;
};

TEST(ValidatorPatternSuite, RegexCases) {
  const fs::path root = fs::path(VARNITEL_TESTDATA) / "json-schema-test-suite" / "tests";
  const char* files[] = {"optional/ecmascript-regex.json", "optional/non-bmp-regex.json",
                         "optional/format/ecmascript-regex.json", "optional/format/regex.json"};
  auto known = known_failures();
  std::set<std::string> failed;
  std::size_t run = 0, skipped = 0;
  for (const char* draft : {"draft4", "draft6", "draft7", "draft2019-09", "draft2020-12"}) {
    for (const char* file : files) {
      const fs::path path = root / draft / file;
      if (!fs::exists(path)) continue;
      auto groups = parse_json(read(path));
      ASSERT_TRUE(groups.has_value()) << path;
      for (const auto& group : groups->items()) {
        Evaluator evaluator;
        for (const auto& test : group.find("tests")->items()) {
          std::string name = std::string(draft) + "/" + file + " :: " + std::string(group.find("description")->str()) +
                             " :: " + std::string(test.find("description")->str());
          auto answer = evaluator.valid(*group.find("schema"), *test.find("data"));
          if (!answer) {
            ++skipped;
            continue;
          }
          ++run;
          if (*answer != test.find("valid")->as_bool()) failed.insert(name);
        }
      }
    }
  }
  for (const auto& name : failed)
    EXPECT_TRUE(known.contains(name)) << "fails: " << name;
  for (const auto& [name, reason] : known)
    EXPECT_TRUE(failed.contains(name)) << "listed as failing but passes: " << name;
  EXPECT_GT(run, 400u);
  EXPECT_LT(skipped, 10u);
}

}  // namespace
}  // namespace varnitel
