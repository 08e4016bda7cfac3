// The draft 2020-12 meta-schema check: the root and its seven vocabularies,
// first errors and collect lists, the vocabularies started alone, and the
// agreement of the three modes.

#include <gtest/gtest.h>

#include "meta_test_util.h"
#include "validator/meta/draft2020_12/draft2020_12.h"
#include "validator/meta/meta_check.h"
#include "validator_test_util.h"

namespace varnitel {
namespace {

using testing::dump;
using testing::dump_all;
using testing::parse;
using V = Draft2020_12Vocabulary;

// Compares the errors of the draft 2020-12 meta-schema check, as exact text, with tables of small
// schemas. A schema text is parsed and handed to the first-error, is-valid and collect functions
// grouped here; the result comes back as instance path, schema path and failed keyword, or "valid"
// when nothing failed. Because the texts are compared whole, a change in check order, in a path or
// in the number of repeated errors makes a test fail. Later tests start single vocabularies
// directly, set them against the root, and ask which property names a vocabulary or the root
// knows.
constexpr testing::MetaModes kRoot{draft2020_12_root_first_error, draft2020_12_root_is_valid,
                                   draft2020_12_root_collect};

// Binds the shared helper to the root's three functions, so a test names just the schema. Entries
// keep their order and their duplicates, which the tests below rely on when they expect eight
// equal lines.
std::vector<std::string> collected(std::string_view schema) { return testing::collected(kRoot, schema); }

/// The entry's first error, which is the root's (the modes checked alike).
std::string first_error(std::string_view schema) {
  // The helper's text is taken first and then held against meta_validate_draft2020_12 on a fresh
  // parse. A row therefore fails if that function and the root's functions part ways, even when
  // one of them gives the expected text.
  std::string error = testing::first_error(kRoot, schema);
  // A null result is dumped as "valid", so passing schemas are compared in the same way as failing
  // ones. EXPECT_EQ does not leave the function, and the caller still gets its string to compare.
  EXPECT_EQ(dump(meta_validate_draft2020_12(parse(schema))), error) << schema;
  return error;
}

// Tail of the error for a value that is neither a boolean nor an object. The order of the two
// types is part of the compared text.
const std::string kTypes = "type:(boolean, object)";

/// The root collect's errors for a value that is neither object nor
/// boolean: one "/type" per vocabulary and the root's own.
std::string eight_type_errors(std::string_view at) {
  // Joined with ", " because the errors of one anyOf branch are dumped as a comma-separated list
  // between brackets. For "/dependencies/a" the text starts "#/dependencies/a /type type:(boolean,
  // object), #/dependencies/a /type" and goes on in that way.
  std::string out;
  // Eight is seven vocabularies plus the root itself; another vocabulary under the root would
  // change this count and the literal 8s in the collect test. The first round writes "#", the
  // other seven ", #", so no separator is left at either end.
  for (int i = 0; i < 8; ++i) out += (i > 0 ? ", #" : "#") + std::string(at) + " /type " + kTypes;
  return out;
}

// Pins where the check stops. Members of one object are taken in byte order of their names, not in
// the order of the text: {"$schema": 1, "$comment": 2} reports "$comment", as 'c' sorts before
// 's'. An array is judged as a whole before its items, so {"required": ["a", "a", 1]} reports
// uniqueItems and not the bad item.
TEST(MetaDraft2020_12, FirstErrors) {
  struct Row {
    std::string_view schema;
    // An owning string, because many expected texts are joined with kTypes at run time; a view of
    // such a temporary would dangle once the row is built. The schema texts are literals, so a
    // view is enough for them.
    std::string error;
  };
  // An anyOf failure is one error whose brackets hold the errors of its branches, in branch order.
  // The branches are listed in full even in first-error mode: {"dependencies": {"a": 5}} shows the
  // eight "/type" errors of the schema branch, then the array type error of stringArray. A plain
  // {"items": 5} stops at the first of those eight. Inside the raw strings \n is a JSON escape, so
  // "a\n#\n" reaches the check with real line feeds: one may stand before the closing '#' of "$id"
  // but not after it.
  const Row rows[] = {
      {"true", "valid"},
      {"false", "valid"},
      {"{}", "valid"},
      {"5", "# /type " + kTypes},
      {"[]", "# /type " + kTypes},
      // The root's own properties.
      {R"({"definitions": 5})", "#/definitions /properties/definitions/type type:object"},
      {R"({"definitions": {"a": 5}})", "#/definitions/a /type " + kTypes},
      {R"({"definitions": {"a": {"$recursiveAnchor": "x"}}})", "valid"},
      {R"({"definitions": {"a": {"$recursiveAnchor": "1x"}}})",
       "#/definitions/a/$recursiveAnchor /$defs/anchorString/pattern pattern"},
      {R"({"dependencies": {"a": ["b"], "c": {}}})", "valid"},
      {R"({"dependencies": {"a": ["b", "b"]}})",
       "#/dependencies/a /properties/dependencies/additionalProperties/anyOf anyOf [" +
           eight_type_errors("/dependencies/a") + "] [#/dependencies/a /$defs/stringArray/uniqueItems uniqueItems]"},
      {R"({"dependencies": {"a": 5}})",
       "#/dependencies/a /properties/dependencies/additionalProperties/anyOf anyOf [" +
           eight_type_errors("/dependencies/a") + "] [#/dependencies/a /$defs/stringArray/type type:array]"},
      {R"({"dependencies": 5})", "#/dependencies /properties/dependencies/type type:object"},
      {R"({"$recursiveRef": 1})", "#/$recursiveRef /$defs/uriReferenceString/type type:string"},
      {R"({"$recursiveRef": "not a reference at all"})", "valid"},
      {R"({"$recursiveAnchor": true})", "#/$recursiveAnchor /$defs/anchorString/type type:string"},
      {R"({"$recursiveRef": 1, "definitions": 5})", "#/$recursiveRef /$defs/uriReferenceString/type type:string"},
      // The vocabularies come before the root's own properties.
      {R"({"type": 5, "definitions": 5})",
       "#/type /properties/type/anyOf anyOf [#/type /$defs/simpleTypes/enum enum] "
       "[#/type /properties/type/anyOf/1/type type:array]"},
      {R"({"properties": {"a": 5}})", "#/properties/a /type " + kTypes},
      {R"({"$schema": "https://example.com/unknown-draft", "minimum": 1})", "valid"},
      // Core.
      {R"({"$id": "item.json", "$anchor": "_a-1.b", "$dynamicAnchor": "Z"})", "valid"},
      {R"({"$id": "item.json#"})", "valid"},
      {R"({"$id": "#"})", "valid"},
      {R"({"$id": ""})", "valid"},
      {R"({"$id": "item.json#frag"})", "#/$id /properties/$id/pattern pattern"},
      {R"({"$id": "a#b#"})", "#/$id /properties/$id/pattern pattern"},
      {R"({"$id": "a\n#\n"})", "#/$id /properties/$id/pattern pattern"},
      {R"({"$id": "a\nb#"})", "valid"},
      {R"({"$id": 5})", "#/$id /$defs/uriReferenceString/type type:string"},
      {R"({"$anchor": "1a"})", "#/$anchor /$defs/anchorString/pattern pattern"},
      {R"({"$anchor": "-a"})", "#/$anchor /$defs/anchorString/pattern pattern"},
      {R"({"$anchor": "a:b"})", "#/$anchor /$defs/anchorString/pattern pattern"},
      {R"({"$anchor": "a b"})", "#/$anchor /$defs/anchorString/pattern pattern"},
      {R"({"$anchor": ""})", "#/$anchor /$defs/anchorString/pattern pattern"},
      {R"({"$anchor": "a\n"})", "#/$anchor /$defs/anchorString/pattern pattern"},
      {R"({"$dynamicAnchor": 1})", "#/$dynamicAnchor /$defs/anchorString/type type:string"},
      {R"({"$schema": "no uri", "$ref": "::", "$dynamicRef": " "})", "valid"},
      {R"({"$schema": 1})", "#/$schema /$defs/uriString/type type:string"},
      {R"({"$vocabulary": {"a": true, "b": 1, "c": null}})",
       "#/$vocabulary/b /properties/$vocabulary/additionalProperties/type type:boolean"},
      {R"({"$vocabulary": []})", "#/$vocabulary /properties/$vocabulary/type type:object"},
      {R"({"$defs": {"a": 1}})", "#/$defs/a /type " + kTypes},
      {R"({"$defs": true})", "#/$defs /properties/$defs/type type:object"},
      {R"({"$schema": 1, "$comment": 2})", "#/$comment /properties/$comment/type type:string"},
      // Applicator.
      {R"({"items": 5})", "#/items /type " + kTypes},
      {R"({"items": true, "properties": {}, "patternProperties": {"[": {}}})", "valid"},
      {R"({"properties": []})", "#/properties /properties/properties/type type:object"},
      {R"({"allOf": {}})", "#/allOf /$defs/schemaArray/type type:array"},
      {R"({"allOf": []})", "#/allOf /$defs/schemaArray/minItems minItems"},
      {R"({"anyOf": [true, 1]})", "#/anyOf/1 /type " + kTypes},
      {R"({"not": 1, "allOf": []})", "#/allOf /$defs/schemaArray/minItems minItems"},
      {R"({"dependentSchemas": {"a": {"minItems": -1}}})",
       "#/dependentSchemas/a/minItems /$defs/nonNegativeInteger/minimum minimum"},
      {R"({"dependentSchemas": {"x": true, "y": false}})", "valid"},
      // Unevaluated.
      {R"({"unevaluatedItems": false, "unevaluatedProperties": {}})", "valid"},
      {R"({"unevaluatedItems": 5})", "#/unevaluatedItems /type " + kTypes},
      {R"({"unevaluatedItems": 1, "unevaluatedProperties": 2})", "#/unevaluatedItems /type " + kTypes},
      {R"({"unevaluatedItems": {"$defs": {"a": 1}}})", "#/unevaluatedItems/$defs/a /type " + kTypes},
      // Validation.
      {R"({"type": "foo"})",
       "#/type /properties/type/anyOf anyOf [#/type /$defs/simpleTypes/enum enum] "
       "[#/type /properties/type/anyOf/1/type type:array]"},
      {R"({"type": []})",
       "#/type /properties/type/anyOf anyOf [#/type /$defs/simpleTypes/enum enum] "
       "[#/type /properties/type/anyOf/1/minItems minItems]"},
      {R"({"type": ["string", "string"]})",
       "#/type /properties/type/anyOf anyOf [#/type /$defs/simpleTypes/enum enum] "
       "[#/type /properties/type/anyOf/1/uniqueItems uniqueItems]"},
      {R"({"type": ["string", "foo"]})",
       "#/type /properties/type/anyOf anyOf [#/type /$defs/simpleTypes/enum enum] "
       "[#/type/1 /$defs/simpleTypes/enum enum]"},
      {R"({"type": ["string"], "const": null, "enum": [1, 1]})", "valid"},
      {R"({"maxLength": -1})", "#/maxLength /$defs/nonNegativeInteger/minimum minimum"},
      {R"({"minItems": 1.5})", "#/minItems /$defs/nonNegativeInteger/type type:integer"},
      {R"({"minItems": 2.0, "maxContains": 1e2})", "valid"},
      {R"({"multipleOf": 0})", "#/multipleOf /properties/multipleOf/exclusiveMinimum exclusiveMinimum"},
      {R"({"multipleOf": -2})", "#/multipleOf /properties/multipleOf/exclusiveMinimum exclusiveMinimum"},
      {R"({"multipleOf": 0.0001})", "valid"},
      {R"({"multipleOf": "2"})", "#/multipleOf /properties/multipleOf/type type:number"},
      {R"({"required": ["a", "a", 1]})", "#/required /$defs/stringArray/uniqueItems uniqueItems"},
      {R"({"required": []})", "valid"},
      {R"({"dependentRequired": {"b": ["x"], "a": 5}})", "#/dependentRequired/a /$defs/stringArray/type type:array"},
      {R"({"dependentRequired": []})", "#/dependentRequired /properties/dependentRequired/type type:object"},
      {R"({"pattern": "("})", "valid"},
      {R"({"pattern": 5})", "#/pattern /properties/pattern/type type:string"},
      {R"({"minimum": "x", "maxProperties": -1, "enum": 3})", "#/enum /properties/enum/type type:array"},
      // Meta-data, format-annotation, content.
      {R"({"title": 5})", "#/title /properties/title/type type:string"},
      {R"({"description": null})", "#/description /properties/description/type type:string"},
      {R"({"examples": {}})", "#/examples /properties/examples/type type:array"},
      {R"({"examples": [1, "x"], "default": {"any": "thing"}, "deprecated": true})", "valid"},
      {R"({"readOnly": 0})", "#/readOnly /properties/readOnly/type type:boolean"},
      {R"({"writeOnly": 1, "deprecated": 1})", "#/deprecated /properties/deprecated/type type:boolean"},
      {R"({"format": 5})", "#/format /properties/format/type type:string"},
      {R"({"format": "foo", "contentMediaType": "foo", "contentEncoding": "bar"})", "valid"},
      {R"({"contentEncoding": 1})", "#/contentEncoding /properties/contentEncoding/type type:string"},
      {R"({"contentSchema": 5})", "#/contentSchema /type " + kTypes},
      {R"({"contentSchema": {"type": "foo"}})",
       "#/contentSchema/type /properties/type/anyOf anyOf [#/contentSchema/type /$defs/simpleTypes/enum enum] "
       "[#/contentSchema/type /properties/type/anyOf/1/type type:array]"},
      {R"({"contentSchema": true})", "valid"},
  };
  // EXPECT_EQ goes on after a failure, so one bad row does not hide the next. The schema is
  // printed because the rows have no other label.
  for (const auto& row : rows) EXPECT_EQ(first_error(row.schema), row.error) << row.schema;
}

// Repeated lines count here: a value of the wrong type fails in the seven vocabularies and again
// in the root, and the eight equal entries are kept rather than merged. In the long list "else",
// "if" and "then" therefore take eight entries each, while "allOf": [] takes one, as its array
// rule is tested in one vocabulary.
TEST(MetaDraft2020_12, CollectListsEveryErrorInCheckOrder) {
  // A scalar: one "/type" per vocabulary, then the root's.
  EXPECT_EQ(collected("5"), std::vector<std::string>(8, "# /type " + kTypes));
  // Count and value: eight copies for "b", whose value 3 is no schema. The members "a": {} and
  // "c": true add nothing to the list.
  std::vector<std::string> b_and_d(8, "#/properties/b /type " + kTypes);
  // The errors of "d" follow those of "b" and are not interleaved with them, because the value of
  // one property goes through the whole root check before the next property is taken. The list
  // ends with 8 + 8 = 16 entries.
  b_and_d.insert(b_and_d.end(), 8, "#/properties/d /type " + kTypes);
  EXPECT_EQ(collected(R"({"properties": {"a": {}, "b": 3, "c": true, "d": "x"}})"), b_and_d);
  // An array is not accepted under "items" in this draft. The errors sit at "#/items" itself, and
  // there are none below it, since the array is refused before its elements matter.
  EXPECT_EQ(collected(R"({"items": [{}]})"), std::vector<std::string>(8, "#/items /type " + kTypes));
  // Vocabulary by vocabulary (core, applicator, ..., content), then the root;
  // inside one, the members in byte order.
  EXPECT_EQ(collected(R"({"title": 1, "then": 1, "if": 1, "else": 1, "$comment": 1, "definitions": 1,
                          "allOf": [], "properties": 5, "contentEncoding": 1, "format": 1, "writeOnly": 1,
                          "deprecated": 1, "maxLength": -1.5, "required": ["a", "a", 1],
                          "minimum": "x", "maxProperties": -1, "enum": 3})"),
            (std::vector<std::string>{
                "#/$comment /properties/$comment/type type:string",
                "#/allOf /$defs/schemaArray/minItems minItems",
                "#/else /type " + kTypes, "#/else /type " + kTypes, "#/else /type " + kTypes,
                "#/else /type " + kTypes, "#/else /type " + kTypes, "#/else /type " + kTypes,
                "#/else /type " + kTypes, "#/else /type " + kTypes,
                "#/if /type " + kTypes, "#/if /type " + kTypes, "#/if /type " + kTypes, "#/if /type " + kTypes,
                "#/if /type " + kTypes, "#/if /type " + kTypes, "#/if /type " + kTypes, "#/if /type " + kTypes,
                "#/properties /properties/properties/type type:object",
                "#/then /type " + kTypes, "#/then /type " + kTypes, "#/then /type " + kTypes,
                "#/then /type " + kTypes, "#/then /type " + kTypes, "#/then /type " + kTypes,
                "#/then /type " + kTypes, "#/then /type " + kTypes,
                "#/enum /properties/enum/type type:array",
                "#/maxLength /$defs/nonNegativeInteger/type type:integer",
                "#/maxLength /$defs/nonNegativeInteger/minimum minimum",
                "#/maxProperties /$defs/nonNegativeInteger/minimum minimum",
                "#/minimum /properties/minimum/type type:number",
                "#/required /$defs/stringArray/uniqueItems uniqueItems",
                "#/required/2 /$defs/stringArray/items/type type:string",
                "#/deprecated /properties/deprecated/type type:boolean",
                "#/title /properties/title/type type:string",
                "#/writeOnly /properties/writeOnly/type type:boolean",
                "#/format /properties/format/type type:string",
                "#/contentEncoding /properties/contentEncoding/type type:string",
                "#/definitions /properties/definitions/type type:object",
            }));
  // A wrong value does not end the walk: "b" and "c" both report, while "a" passes. "$id" precedes
  // "$vocabulary" although the text gives it last, since 'i' sorts before 'v'.
  EXPECT_EQ(collected(R"({"$vocabulary": {"a": true, "b": 1, "c": null}, "$id": 5})"),
            (std::vector<std::string>{"#/$id /$defs/uriReferenceString/type type:string",
                                      "#/$vocabulary/b /properties/$vocabulary/additionalProperties/type type:boolean",
                                      "#/$vocabulary/c /properties/$vocabulary/additionalProperties/type type:boolean"}));
  // The value of "contentSchema" is checked against the whole meta-schema, which is why a
  // "minimum" error, a matter of the validation vocabulary, turns up below a member of the content
  // vocabulary.
  EXPECT_EQ(collected(R"({"contentEncoding": 1, "contentSchema": {"minimum": "x"}})"),
            (std::vector<std::string>{"#/contentEncoding /properties/contentEncoding/type type:string",
                                      "#/contentSchema/minimum /properties/minimum/type type:number"}));
  // "a" passes, as stringArray sets no least length in this draft. "b" and "c" fail both branches
  // and give one anyOf error apiece, so the list has two entries although the brackets of either
  // hold 8 + 1 = 9 errors.
  EXPECT_EQ(collected(R"({"dependencies": {"a": [], "b": 1, "c": ["x", "x"]}})"),
            (std::vector<std::string>{
                "#/dependencies/b /properties/dependencies/additionalProperties/anyOf anyOf [" +
                    eight_type_errors("/dependencies/b") + "] [#/dependencies/b /$defs/stringArray/type type:array]",
                "#/dependencies/c /properties/dependencies/additionalProperties/anyOf anyOf [" +
                    eight_type_errors("/dependencies/c") +
                    "] [#/dependencies/c /$defs/stringArray/uniqueItems uniqueItems]"}));
  // -1.5 is neither an integer nor at least 0. The minimum is tested even after the integer test
  // has failed, so one value gives two errors, the type first.
  EXPECT_EQ(collected(R"({"$defs": {"a": {"minLength": -1.5}, "b": {}}})"),
            (std::vector<std::string>{"#/$defs/a/minLength /$defs/nonNegativeInteger/type type:integer",
                                      "#/$defs/a/minLength /$defs/nonNegativeInteger/minimum minimum"}));
  // The path carries the array position: true at 0 and {} at 2 are schemas, the number at position
  // 1 is not.
  EXPECT_EQ(collected(R"({"prefixItems": [true, 2, {}]})"), std::vector<std::string>(8, "#/prefixItems/1 /type " + kTypes));
  // "(" is no regular expression, yet the name passes, because this check does not assert a regex
  // format on pattern names. What remains is "$id", whose '#' is followed by more text.
  EXPECT_EQ(collected(R"({"patternProperties": {"(": {}}, "$id": "a#b"})"),
            std::vector<std::string>{"#/$id /properties/$id/pattern pattern"});
}

// The pairs below run one document both ways, so a difference comes from the starting point. A
// nested error that the vocabulary passes over is followed by one it does report, which shows that
// it descends into the subschema and merely knows fewer rules.
TEST(MetaDraft2020_12, AVocabularyStartedAloneIsItsOwnScope) {
  // Through the root "#meta" is the whole meta-schema; started alone, a
  // vocabulary checks the subschemas against itself.
  Json nested = parse(R"({"$defs": {"a": {"title": 5}}})");
  // Reached from the root, the nested "title" is judged by the meta-data rules, though "$defs"
  // itself belongs to core.
  EXPECT_EQ(dump(meta_validate_draft2020_12(nested)), "#/$defs/a/title /properties/title/type type:string");
  // Core has no rule for "title", and the schema at "a" is checked against core again, so no error
  // is left and the result is null.
  EXPECT_EQ(draft2020_12_vocabulary_first_error(V::Core, nested), nullptr);
  EXPECT_TRUE(draft2020_12_vocabulary_is_valid(V::Core, nested));
  // The same nesting with a core keyword: the bad "$id" is found, and its path still starts at the
  // document's root.
  EXPECT_EQ(dump(draft2020_12_vocabulary_first_error(V::Core, parse(R"({"$defs": {"a": {"$id": 5}}})"))),
            "#/$defs/a/$id /$defs/uriReferenceString/type type:string");

  Json applicator = parse(R"({"not": {"minLength": -1}})");
  EXPECT_EQ(dump(meta_validate_draft2020_12(applicator)), "#/not/minLength /$defs/nonNegativeInteger/minimum minimum");
  // "minLength" belongs to the validation vocabulary, so the applicator check passes over it
  // inside "not".
  EXPECT_EQ(draft2020_12_vocabulary_first_error(V::Applicator, applicator), nullptr);
  // The inner "not" is the applicator's own keyword. Its value 5 fails the vocabulary's type test
  // one step further down, hence "#/not/not".
  EXPECT_EQ(dump(draft2020_12_vocabulary_first_error(V::Applicator, parse(R"({"not": {"not": 5}})"))),
            "#/not/not /type " + kTypes);

  // The collect function writes into a list owned by the caller; a fresh one keeps this result
  // apart.
  ErrorList errors;
  draft2020_12_vocabulary_collect(V::Content, parse(R"({"contentSchema": {"contentEncoding": 1, "title": 1}})"),
                                  errors);
  // Two bad members but one error: "contentEncoding" is the content vocabulary's own, "title" is
  // unknown to it.
  EXPECT_EQ(dump_all(errors),
            std::vector<std::string>{"#/contentSchema/contentEncoding /properties/contentEncoding/type type:string"});
  // The seven vocabularies are written out, so a new enumerator has to be added here by hand to be
  // covered.
  for (V vocabulary : {V::Core, V::Applicator, V::Unevaluated, V::Validation, V::MetaData, V::FormatAnnotation,
                       V::Content}) {
    // Shows the seven separate type tests which, with the root's own, make up the eight entries
    // expected elsewhere.
    EXPECT_EQ(dump(draft2020_12_vocabulary_first_error(vocabulary, parse("7"))), "# /type " + kTypes);
    EXPECT_TRUE(draft2020_12_vocabulary_is_valid(vocabulary, parse("true")));
  }
  // Names outside the vocabulary are ignored, even "items" with a value that the applicator rules
  // would refuse. "unevaluated" shows that a name is matched whole and not as a prefix of
  // "unevaluatedItems".
  EXPECT_TRUE(draft2020_12_vocabulary_is_valid(V::Unevaluated, parse(R"({"unevaluated": 1, "items": 1})")));
}

// A vocabulary answers for its own names. The root, asked with nullopt, answers for its own and
// for those of a vocabulary too, as "contentMediaType" shows, while "x-vendor" is known to
// neither.
TEST(MetaDraft2020_12, EvaluatedPropertiesNameEachResourcesProperties) {
  // The same scalar goes in with each row, so a difference in the answers comes from the
  // vocabulary and the name.
  Json any = parse("5");
  struct Row {
    std::optional<V> vocabulary;
    std::string_view name;
    bool named;
  };
  // "type" and "items" are real keywords asked of the wrong vocabulary, so the false rows test
  // ownership and not just unknown spellings.
  const Row rows[] = {
      {V::Core, "$defs", true},           {V::Core, "title", false},
      {V::Applicator, "if", true},        {V::Applicator, "propertyNames", true},
      {V::Applicator, "type", false},     {V::Applicator, "$ref", false},
      {V::Unevaluated, "unevaluatedItems", true}, {V::Unevaluated, "unevaluated", false},
      {V::Unevaluated, "items", false},   {V::Validation, "const", true},
      {V::Validation, "minContains", true}, {V::MetaData, "default", true},
      {V::FormatAnnotation, "format", true}, {V::Content, "contentSchema", true},
      {std::nullopt, "dependencies", true}, {std::nullopt, "$recursiveRef", true},
      {std::nullopt, "contentMediaType", true}, {std::nullopt, "x-vendor", false},
  };
  // The name is enough to find a failing row, since no two rows share one.
  for (const auto& row : rows)
    EXPECT_EQ(draft2020_12_evaluated_property(row.vocabulary, any, row.name), row.named) << row.name;
}

}  // namespace
}  // namespace varnitel
