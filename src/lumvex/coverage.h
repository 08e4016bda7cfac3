#pragma once
// What the document model and the recorders call in the keyword coverage
// layer: the map builder, the OpenAPI preprocessing writers, the validator
// compilation seam and the trace recorder.

#include <cstdint>      // std::uint8_t
#include <expected>     // std::expected
#include <memory>       // std::shared_ptr
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <unordered_set>  // std::unordered_set
#include <utility>      // std::pair
#include <vector>       // std::vector

#include "json/value.h"
#include "lumvex/map.h"
#include "referencing/draft.h"

namespace varnitel {

class Retriever;  // referencing/retrieval/retriever.h
/// The retriever a whole map build shares (referencing/retrieval/default_retrieve.h).
using SharedRetriever = std::shared_ptr<const Retriever>;
class Validator;  // the compiled JSON Schema validator (validator/)
class CompileMemo;  // validator/compile_memo.h
class KeywordMapMemo;  // below
class ValidatorOptions;  // validator/options.h
class SchemaMemberIndex;  // lumvex/preprocess.h
class CompilerConfig;  // validator/options.h
class BacktrackBudget;  // validator/pattern/engine.h

/// A compiled parameter or body schema with the `pattern` members and
/// "patternProperties" names that had to be taken out for it to compile:
/// (schema path, value), the paths of the "patternProperties" that lost
/// every name so, the paths of the schema objects whose "patternProperties"
/// lost a name (their "additionalProperties" and "unevaluatedProperties"
/// judge no member for sure: a refused pattern might match any name), and
/// of those that lost their "pattern". What such a pattern would have
/// decided is undecided in the validator (validator/undecided.h), never
/// passed: a keyword above it that turns a pass into a failure counts
/// neither way.
struct CompiledSchema {
  std::shared_ptr<const Validator> validator;  // shared by the records that copy it
  std::vector<std::pair<std::string, Json>> invalid_patterns;
  std::vector<std::string> emptied_pattern_keywords;
  std::vector<std::string> refused_pattern_objects;
  std::vector<std::string> refused_pattern_holders;
};

/// The compile memos of one map build, one per draft, each made on first
/// need: a component that many schemas reach is compiled once. Every
/// compilation of a draft uses the same options, as a memo needs, made once
/// too.
class CompileMemos {
 public:
  CompileMemos();
  ~CompileMemos();
  CompileMemos(const CompileMemos&) = delete;
  CompileMemos& operator=(const CompileMemos&) = delete;

  CompileMemo* for_draft(Draft draft, bool nullable = false);
  /// `openapi_validator_options(draft, nullable)` without the meta-schema
  /// check, which each attempt makes itself first.
  const ValidatorOptions& options_for(Draft draft, bool nullable = false);

 private:
  static constexpr int kDrafts = static_cast<int>(Draft::Unknown) + 1;
  std::shared_ptr<CompileMemo> memos_[kDrafts][2];
  std::unique_ptr<ValidatorOptions> options_[kDrafts][2];
};

/// What the keyword-map walks of one map build share: the entries each walk
/// of a reference target made (by the target's pointer, value and draft),
/// which a later walk of the same target replays instead of walking it.
std::shared_ptr<KeywordMapMemo> new_keyword_map_memo();

/// What the schema preparations of one map build share: the retriever (a
/// remote reference that fails is fetched once, whichever schemas and
/// retries ask for it), the compile memos and the keyword-map memo. Empty:
/// each compilation makes its own retriever and shares nothing.
struct CompileShare {
  SharedRetriever retriever;
  std::shared_ptr<CompileMemos> memos;
  std::shared_ptr<KeywordMapMemo> maps;
};

/// Which side of an exchange a schema describes. readOnly properties are
/// the ones a server sends back: a request schema (a parameter, a request
/// body) loses them, a response schema keeps them and their "required".
/// writeOnly properties are the mirror: a response schema loses them.
enum class SchemaSide : std::uint8_t { Request, Response };

/// Why a schema did not compile; `message` is the validation error's text,
/// `location` the pointer inside the schema where it failed (empty when the
/// error names none).
struct SchemaCompileError {
  std::string message;
  std::string location;
};

/// The draft a schema is compiled under: the one its "$schema" names when
/// the validator knows it, else `draft`; with neither, the unknown draft a
/// "$schema" names, else 2020-12.
///   schema_draft(Draft::Draft4, {"$schema": "http://json-schema.org/draft-07/schema#"}) == Draft::Draft7
Draft schema_draft(std::optional<Draft> draft, const Json& schema);

/// Compiles the OpenAPI-flavoured validator of `schema` under
/// `schema_draft(draft, schema)`, each part meta-checked in the draft the
/// validator reads it in (lumvex/meta_regions.h). `schema` is changed in
/// place: "xml" annotations are removed first, and for a request schema
/// (`side`) readOnly properties too (a removal `members` finds nothing for
/// is skipped). The two sides of one component never share a compiled node:
/// the memos match targets by value identity, and a removal makes a new
/// value of every target it changes. A "pattern" the
/// meta-schema check refuses is taken out for compiling and listed; it is
/// back in `schema` afterwards. Any other failure is retried unchanged, and
/// the fifth failure in all is the result. Remote references are fetched
/// through `retriever` (a new `default_retrieve` when null). With `memos`,
/// reference targets that the build's earlier compilations made are shared
/// where they fit (validator/compile_memo.h); the validator is the same.
///   compile_validator({"type": "string", "pattern": "(a"}, Draft::Draft4, r)
///     → a validator where the pattern is undecided; invalid_patterns [("/pattern", "(a")]
std::expected<CompiledSchema, SchemaCompileError> compile_validator(Json& schema, std::optional<Draft> draft,
                                                                    SharedRetriever retriever = nullptr,
                                                                    SchemaMemberIndex* members = nullptr,
                                                                    CompileMemos* memos = nullptr,
                                                                    SchemaSide side = SchemaSide::Request);

/// Stage 5: the entry of every removed pattern becomes Unsupported with
/// InvalidPattern, and so does a "patternProperties" that lost every name,
/// and the "additionalProperties" and "unevaluatedProperties" beside one
/// that lost any (with their subschemas): a keyword that checks nothing, or
/// can never fail, is no coverage target.
void mark_invalid_patterns(KeywordCoverageMap& map, const CompiledSchema& compiled);

/// Enters an entry for every keyword, element, example and subschema met
/// below `path`; references are walked once per reference text, under the
/// target's own pointer. Existing entries stay as they are. A reference that
/// does not resolve gets its "$ref" entry (Both) and walks nothing; a walk
/// stops below `kMaxSchemaWalkDepth` levels (support/limits.h). With `memo`,
/// a target walked before under the same pointer, value and draft has its
/// entries replayed: the map is the same. `draft` is the root's; a
/// "$schema" in a schema object chooses the draft there, and a reference
/// target is walked in the draft of its place in `root`
/// (`draft_at_pointer`), whatever the referrer's, as the compiler reads it.
/// With `config` (the options the schema was compiled with), a keyword that
/// validator never evaluates (`keyword_never_evaluated`) is entered as
/// Unsupported with NotChecked and nothing below it is walked.
void build_keyword_map(const Json& root, const Json& schema, Draft draft,
                       std::unordered_set<std::string>& visited_refs, std::string_view path,
                       KeywordCoverageMap& map, KeywordMapMemo* memo = nullptr,
                       const CompilerConfig* config = nullptr);

/// Marks NeedsValid where a string instance cannot fail (see the writers'
/// own comments); run on a fresh map before `build_keyword_map`.
void relax_string_types(const Json& root, const Json& schema, KeywordCoverageMap& map,
                        std::string_view path);

/// `relax_string_types` for several schemas of one root into one map (the
/// properties of a form, every "propertyNames"): a reference target is
/// relaxed once for all of them, so many schemas that reach one large
/// component cost one walk of it. The entries are those of one call per
/// schema.
class StringTypeRelaxer {
 public:
  StringTypeRelaxer(const Json& root, KeywordCoverageMap& map) : root_(root), map_(map) {}
  StringTypeRelaxer(const StringTypeRelaxer&) = delete;  // holds the root and the map by reference
  StringTypeRelaxer& operator=(const StringTypeRelaxer&) = delete;

  void relax(const Json& schema, std::string_view path);

 private:
  void relax(const Json& schema, const std::string& path, std::size_t depth);
  void relax_items(const Json& list, const std::string& path, std::string_view keyword, std::size_t depth);

  const Json& root_;
  KeywordCoverageMap& map_;
  std::unordered_set<std::string> followed_;  // the pointers of the targets relaxed
};
/// With `members`, a schema without any "propertyNames" is not walked.
void relax_property_names(const Json& schema, KeywordCoverageMap& map, SchemaMemberIndex* members = nullptr);
bool is_binary_string_schema(const Json& schema);
bool mark_binary_schema(const Json& schema, KeywordCoverageMap& map);

/// Traces `instance` through the compiled validator and counts every keyword
/// outcome in `map` (`schema_root` is the value the map was built from),
/// stamping newly covered entries with `timestamp`; then counts the root
/// entry "" Passed or Failed by the instance's validity. The instance is
/// one recorded value (a body, a parameter value); its pattern checks are
/// charged to `budget`, the one of the interaction that carried it. A value
/// with a check that budget stopped, like one the work budget stops, counts
/// on no entry and only adds to the map's `stopped_values`.
/// `text`, when given, is the JSON text `instance` was read from: a text
/// traced again is noted, and what it changed kept (a few short texts per
/// map), so that `replay_trace` can count it the next time.
void trace_value(KeywordCoverageMap& map, const Json& schema_root, const Json& instance,
                 const CompiledSchema& compiled, double timestamp, BacktrackBudget& budget,
                 std::string_view text = {});

/// Counts a JSON text as `trace_value` of its value would, stamping with
/// `timestamp`, when the map kept what tracing that same text changed;
/// false, having counted nothing, when it did not.
bool replay_trace(KeywordCoverageMap& map, std::string_view text, double timestamp);

/// One valid outcome at `path` counted outside a trace (a form's file
/// parameter, whose "type" no validator checks): first_covered is set when
/// the valid count was 0, and the map's flag when it is now fully covered.
/// Nothing when the map holds no entry there.
void count_valid_outside_trace(KeywordCoverageMap& map, std::string_view path, double timestamp);

}  // namespace varnitel
