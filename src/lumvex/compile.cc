// `compile_validator`: an OpenAPI parameter or body schema becomes its
// validator, and the stage that turns the patterns removed on the way into
// Unsupported entries.
//
// readOnly properties leave request schemas only: a response carries them,
// so a response schema keeps them, and the "required" that names them.
//
// Every attempt checks the schema against the meta-schema of its draft
// before the registry is built, so a schema the check refuses fetches
// nothing; a part that names another draft in "$schema" is checked in that
// one, as the validator reads it (meta_regions.h). Its options are those of
// the draft: made afresh, or once for all the compilations that share memos
// (a build never changes its options, so that is the same). A meta-schema error at a "pattern" member
// (Drafts 4 to 7 assert "regex" there) takes that member out and tries again;
// any other error is tried again unchanged, and the fifth failure in all is
// the result. What a member taken out would have checked is not passed but
// undecided: a mark in its place (validator/keywords/object/member_folding.h)
// compiles to a check that is (validator/undecided.h), so "not", "oneOf" and
// the rest above it count neither way where the pattern could have swayed
// them. The members taken out are put back, and the marks taken away, once
// an attempt succeeds, so the keyword map built from the same value still
// lists them.
//
// Remote references go through the caller's retriever, one per map build:
// it remembers the addresses it failed to fetch, so the retries of a schema,
// and every other schema of the build, ask for a failing address once. A
// schema the member index finds no outside reference or identifier in has
// its registry built without the search of its local targets, which could
// only find what is not there.
// Tested by tests/cpp/lumvex/lumvex_openapi_compile_test.cc.

#include <array>   // std::array
#include <memory>  // std::make_shared
#include <string>  // std::string, std::to_string

#include "json/pointer.h"
#include "lumvex/coverage.h"
#include "lumvex/meta_regions.h"
#include "lumvex/openapi_formats.h"
#include "lumvex/preprocess.h"
#include "referencing/collect_resources.h"
#include "referencing/retrieval/default_retrieve.h"
#include "referencing/subresources.h"
#include "referencing/uri/uri.h"
#include "validator/compile_memo.h"
#include "validator/keywords/object/member_folding.h"
#include "validator/meta/meta_check.h"
#include "validator/validator.h"

namespace varnitel {
namespace {

constexpr int kAttempts = 5;
constexpr std::string_view kPattern = "/pattern";

struct Failure {
  ErrorPtr error;
  bool meta_schema = false;
};

std::expected<Validator, Failure> attempt(const Json& schema, Draft draft, bool nullable,
                                          const std::shared_ptr<const Retriever>& retriever, CompileMemos* memos,
                                          bool search_local_targets, bool names_drafts) {
  // Without a "$schema" anywhere every part is read in `draft`.
  ErrorPtr refused = names_drafts ? check_meta_schemas(draft, schema) : check_meta_schema(draft, schema);
  if (refused) return std::unexpected(Failure{std::move(refused), true});
  // The check is just done, before anything is fetched.
  std::optional<ValidatorOptions> fresh;
  const ValidatorOptions* options = memos != nullptr ? &memos->options_for(draft, nullable) : nullptr;
  if (options == nullptr) {
    fresh = openapi_validator_options(draft, nullable);
    fresh->meta_schema_check = false;
    options = &*fresh;
  }
  std::string_view base = kDefaultBaseUri;
  std::string trimmed;
  if (auto id = id_of(draft, schema)) {
    trimmed = *id;
    while (trimmed.ends_with('#')) trimmed.pop_back();
    base = trimmed;
  }
  RegistryInput input;
  input.retriever = retriever;
  input.draft = draft;
  input.search_local_targets = search_local_targets;
  auto resources = collect_resources(std::move(input), base, schema, draft);
  if (!resources) return std::unexpected(Failure{error_from_reference_error(std::move(resources.error()))});
  auto registry = build_registry(std::move(*resources));
  if (!registry) return std::unexpected(Failure{error_from_reference_error(std::move(registry.error()))});
  auto built = build_validator(*options, schema, draft, schema, draft, *registry,
                               memos != nullptr ? memos->for_draft(draft, nullable) : nullptr);
  if (!built) return std::unexpected(Failure{std::move(built.error())});
  return std::move(*built);
}

// Takes `name` out of the object at `parent_path` and lists it under its
// own path; false when there is no such member.
bool take_out_member(Json& schema, std::string_view parent_path, std::string_view name,
                     std::vector<std::pair<std::string, Json>>& removed) {
  Json* parent = pointer_lookup_mut(schema, parent_path);
  if (parent == nullptr || !parent->is_object()) return false;
  const Json* member = parent->find(name);
  if (member == nullptr) return false;
  std::string path(parent_path);
  path += '/';
  write_pointer_token(path, name);
  removed.emplace_back(std::move(path), *member);
  parent->erase(name);
  return true;
}

// Whether the schema object's `keyword` is the text `pattern` ("pattern")
// or has it among its names ("patternProperties").
bool holds_pattern(const Json& object, std::string_view keyword, std::string_view pattern) {
  const Json* found = object.find(keyword);
  return found != nullptr && (keyword == "pattern" ? found->is_string() && found->str() == pattern
                                                   : found->is_object() && found->find(pattern) != nullptr);
}

// Appends to `path` the place of the first schema object, depth first in
// member order through the subschemas `draft` reads, whose `keyword` is
// the text `pattern` ("pattern") or has it among its names
// ("patternProperties"); false, `path` as it was, for none.
bool find_pattern_holder(const Json& schema, Draft draft, std::string_view keyword, std::string_view pattern,
                         std::string& path, std::size_t depth) {
  if (schema_walk_stops(depth) || !schema.is_object()) return false;
  if (holds_pattern(schema, keyword, pattern)) return true;
  const std::size_t size = path.size();
  for (const auto& member : schema.members()) {
    // A refused name's subschema lives on in its mark, and is compiled there.
    Subresources found = member.name() == kRefusedPatternsMember && member.value.is_object()
                             ? Subresources{SubresourceKind::ObjectMemberValues, &member.value}
                             : subresources_of_keyword(draft, member.name(), member.value);
    if (found.kind == SubresourceKind::NoSubresource) continue;
    path += '/';
    write_pointer_token(path, member.name());
    const std::size_t at_member = path.size();
    if (found.kind == SubresourceKind::Single) {
      if (find_pattern_holder(member.value, draft, keyword, pattern, path, depth + 1)) return true;
    } else if (found.kind == SubresourceKind::ArrayElements) {
      std::size_t index = 0;
      for (const Json& item : member.value.items()) {
        path += '/';
        path += std::to_string(index++);
        if (find_pattern_holder(item, draft, keyword, pattern, path, depth + 1)) return true;
        path.resize(at_member);
      }
    } else {
      for (const auto& named : member.value.members()) {
        path += '/';
        write_pointer_token(path, named.name());
        if (find_pattern_holder(named.value, draft, keyword, pattern, path, depth + 1)) return true;
        path.resize(at_member);
      }
    }
    path.resize(size);
  }
  return false;
}

// Where the schema holds the refused `pattern` under `keyword`: at `holder`,
// the place the error names, when it is there; else the first place it is
// (a schema a reference reached through an anchor is compiled, and its
// errors placed, from that anchor, not from the root).
std::string refused_holder(const Json& schema, Draft draft, std::string_view holder, std::string_view keyword,
                           std::string_view pattern) {
  if (const Json* object = pointer_lookup(schema, holder);
      object != nullptr && object->is_object() && holds_pattern(*object, keyword, pattern))
    return std::string(holder);
  std::string path;
  return find_pattern_holder(schema, draft, keyword, pattern, path, 0) ? path : std::string(holder);
}

bool is_refused_regex(const ValidationError& error) {
  const auto* format = std::get_if<std::string>(&error.payload);
  return error.kind == ValidationErrorKind::Format && format != nullptr && *format == "regex" &&
         error.instance.is_string();
}

// Takes out the pattern the error is about; false when it names none. A
// meta-schema error names its place by instance location: a "pattern"
// member there, or a "patternProperties" name the check refused. A compile
// error (no instance location) of a pattern an engine refused names its
// keyword by schema path, with the pattern as its instance: the "pattern"
// member, or that name of "patternProperties" (the path may end at the
// keyword or at the name). A "patternProperties" left without a name checks
// nothing, which the result notes. The schema object that held the pattern
// is marked for the validator: `kRefusedPatternMember` for a "pattern";
// `kRefusedPatternsMember`, the names with their subschemas, for
// "patternProperties" (the pattern might have matched any member, so none
// is additional or unevaluated for sure).
bool take_out_pattern(Json& schema, Draft draft, const ValidationError& error, CompiledSchema& result) {
  auto& removed = result.invalid_patterns;
  constexpr std::string_view kPatternProperties = "/patternProperties";
  bool compiled = error.instance_path.text().empty() && is_refused_regex(error);
  std::string_view location = compiled ? error.schema_path.text() : error.instance_path.text();
  if (location.ends_with(kPattern)) {
    std::string found;
    std::string_view holder = location.substr(0, location.size() - kPattern.size());
    if (is_refused_regex(error))
      holder = found = refused_holder(schema, draft, holder, "pattern", error.instance.str());
    if (!take_out_member(schema, holder, "pattern", removed)) return false;
    // Only a pattern the engines refuse leaves a check behind: a value of
    // another kind (or a member that only bears the name) is no pattern.
    if (Json* object = pointer_lookup_mut(schema, holder);
        is_refused_regex(error) && object != nullptr && object->is_object()) {
      object->set(kRefusedPatternMember, removed.back().second);  // its text names the unknown
      result.refused_pattern_holders.emplace_back(holder);
    }
    return true;
  }
  if (!is_refused_regex(error)) return false;
  if (compiled && !location.ends_with(kPatternProperties)) {
    std::size_t slash = location.rfind('/');
    if (slash == std::string_view::npos || !location.substr(0, slash).ends_with(kPatternProperties)) return false;
    location = location.substr(0, slash);
  }
  if (!location.ends_with(kPatternProperties)) return false;
  std::string found = refused_holder(schema, draft, location.substr(0, location.size() - kPatternProperties.size()),
                                     "patternProperties", error.instance.str());
  found += kPatternProperties;
  location = found;
  if (!take_out_member(schema, location, error.instance.str(), removed)) return false;
  const Json* rest = pointer_lookup(schema, location);
  if (rest != nullptr && rest->empty()) result.emptied_pattern_keywords.emplace_back(location);
  std::string_view holder = location.substr(0, location.size() - kPatternProperties.size());
  if (Json* object = pointer_lookup_mut(schema, holder); object != nullptr && object->is_object()) {
    Json names = Json::empty_object();
    if (const Json* marked = object->find(kRefusedPatternsMember); marked != nullptr && marked->is_object())
      names = *marked;
    else
      result.refused_pattern_objects.emplace_back(holder);
    names.set(error.instance.str(), removed.back().second);  // each name's text names its unknown
    object->set(kRefusedPatternsMember, std::move(names));
  }
  return true;
}

// A meta-schema "anyOf" of shapes (Drafts 4 to 7 read "items" as a schema
// or a list of them) reports the failure of every branch, not the pattern
// that failed one: the first refused pattern among its branches, depth
// first, is the error to act on.
const ValidationError& refused_regex_within(const ValidationError& error) {
  if (error.kind != ValidationErrorKind::AnyOf) return error;
  const auto* branches = std::get_if<BranchErrors>(&error.payload);
  if (branches == nullptr) return error;
  for (const ErrorList& branch : *branches)
    for (const ErrorPtr& inner : branch) {
      if (inner == nullptr) continue;
      const ValidationError& found = refused_regex_within(*inner);
      if (is_refused_regex(found)) return found;
    }
  return error;
}

// The marks go; the members taken out stay out (a failed compilation
// leaves them so).
void take_away_marks(Json& schema, const CompiledSchema& compiled) {
  for (const std::string& path : compiled.refused_pattern_holders)
    if (Json* object = pointer_lookup_mut(schema, path); object != nullptr && object->is_object())
      object->erase(kRefusedPatternMember);
  for (const std::string& path : compiled.refused_pattern_objects)
    if (Json* object = pointer_lookup_mut(schema, path); object != nullptr && object->is_object())
      object->erase(kRefusedPatternsMember);
}

// Every member taken out goes back where it was, the last first: a
// "patternProperties" name taken out after a pattern inside its subschema
// must be back before that pattern can be (a missing parent is skipped:
// what was taken out of a mark's copy goes with the mark). Then the marks
// go.
void put_back_patterns(Json& schema, const CompiledSchema& compiled) {
  for (auto taken = compiled.invalid_patterns.rbegin(); taken != compiled.invalid_patterns.rend(); ++taken) {
    std::string_view path = taken->first;
    std::size_t slash = path.rfind('/');
    Json* parent = pointer_lookup_mut(schema, path.substr(0, slash));
    if (parent != nullptr && parent->is_object())
      parent->set(std::string_view(unescape_pointer_token(path.substr(slash + 1)).view()), taken->second);
  }
  take_away_marks(schema, compiled);
}

}  // namespace

Draft schema_draft(std::optional<Draft> draft, const Json& schema) {
  if (const Json* meta = schema.find("$schema"); meta != nullptr && meta->is_string()) {
    Draft named = draft_from_meta_schema_url(meta->str());
    if (named != Draft::Unknown || !draft) return named;
  }
  return draft.value_or(Draft::Draft202012);
}

CompileMemos::CompileMemos() = default;
CompileMemos::~CompileMemos() = default;

CompileMemo* CompileMemos::for_draft(Draft draft, bool nullable) {
  std::shared_ptr<CompileMemo>& memo = memos_[static_cast<int>(draft)][nullable];
  if (memo == nullptr) memo = new_compile_memo();
  return memo.get();
}

const ValidatorOptions& CompileMemos::options_for(Draft draft, bool nullable) {
  std::unique_ptr<ValidatorOptions>& options = options_[static_cast<int>(draft)][nullable];
  if (options == nullptr) {
    options = std::make_unique<ValidatorOptions>(openapi_validator_options(draft, nullable));
    options->meta_schema_check = false;
  }
  return *options;
}

ValidatorOptions openapi_validator_options(Draft draft, bool nullable) {
  ValidatorOptions options;
  options.nullable_types_ = nullable;
  register_openapi_formats(options);
  register_openapi_keywords(options);
  options.validate_formats_ = ValidateFormats::On;
  options.ignore_unknown_formats_ = true;
  options.meta_schema_check = true;
  options.draft = draft;
  // The backtracking engine, for look-around and back-references in
  // descriptions, with its default step limit: a hostile pattern cannot
  // stall recording (a match it cannot finish fails the keyword).
  options.patterns.engine = 1;
  options.patterns.size_limit = 134217728;
  options.patterns.dfa_size_limit = 134217728;
  return options;
}

const CompilerConfig& openapi_validator_config(Draft draft) {
  static const auto all = [] {
    std::array<std::unique_ptr<const ValidatorOptions>, static_cast<int>(Draft::Unknown) + 1> options;
    for (int d = 0; d <= static_cast<int>(Draft::Unknown); ++d)
      options[d] = std::make_unique<const ValidatorOptions>(openapi_validator_options(static_cast<Draft>(d)));
    return options;
  }();
  return *all[static_cast<int>(draft)];
}

std::expected<CompiledSchema, SchemaCompileError> compile_validator(Json& schema, std::optional<Draft> draft,
                                                                    SharedRetriever retriever,
                                                                    SchemaMemberIndex* members,
                                                                    CompileMemos* memos, SchemaSide side) {
  std::uint8_t names = members != nullptr ? members->names_within(schema) : SchemaMemberIndex::kAll;
  if (names & SchemaMemberIndex::kXml) strip_xml_annotations(schema);
  if (side == SchemaSide::Request && (names & SchemaMemberIndex::kReadOnly)) strip_read_only_properties(schema);
  if (side == SchemaSide::Response && (names & SchemaMemberIndex::kWriteOnly)) strip_write_only_properties(schema);
  if (retriever == nullptr) retriever = default_retrieve();

  // Swagger 2.0 and OpenAPI 3.0 schemas (Draft 4 by the caller) read
  // "nullable" as part of "type", whatever draft a "$schema" chooses.
  bool nullable = draft == Draft::Draft4;
  CompiledSchema compiled;
  int failures = 0;
  while (true) {
    Draft chosen = schema_draft(draft, schema);
    std::uint8_t outside = SchemaMemberIndex::kOutside | (chosen == Draft::Draft4 ? SchemaMemberIndex::kLegacyId : 0);
    auto validator = attempt(schema, chosen, nullable, retriever, memos, (names & outside) != 0,
                             (names & SchemaMemberIndex::kMetaSchema) != 0);
    if (validator) {
      put_back_patterns(schema, compiled);
      compiled.validator = std::make_shared<const Validator>(std::move(*validator));
      return compiled;
    }
    failures += 1;
    const ValidationError& error = *validator.error().error;
    if (take_out_pattern(schema, chosen, validator.error().meta_schema ? refused_regex_within(error) : error,
                         compiled))
      continue;
    if (failures >= kAttempts) {
      take_away_marks(schema, compiled);
      // A meta-schema error's instance is the schema; a compile error names
      // its keyword by schema path.
      const Location& at = validator.error().meta_schema ? error.instance_path : error.schema_path;
      return std::unexpected(SchemaCompileError{describe_error(error).message, std::string(at.text())});
    }
  }
}

void mark_invalid_patterns(KeywordCoverageMap& map, const CompiledSchema& compiled) {
  // A pattern taken out of a mark's copy of a subschema has no place in the
  // map: its original goes Unsupported with the name that held it.
  auto in_mark = [](std::string_view path) { return path.find('\0') != std::string_view::npos; };
  for (const std::string& path : compiled.emptied_pattern_keywords)
    if (!in_mark(path)) keyword_map_insert(map, path, KeywordEntry::unsupported(UnsupportedReason::InvalidPattern));
  for (const auto& [path, value] : compiled.invalid_patterns)
    if (!in_mark(path)) keyword_map_insert(map, path, KeywordEntry::unsupported(UnsupportedReason::InvalidPattern));
  // A "patternProperties" name taken out takes its subschema with it; the
  // keywords beside it that judge the members no pattern matches, with
  // their subschemas, are left with nothing to judge.
  std::vector<std::string> silenced;
  for (const auto& [path, value] : compiled.invalid_patterns)
    if (!path.ends_with(kPattern)) silenced.push_back(path + '/');
  for (const std::string& holder : compiled.refused_pattern_objects)
    for (std::string_view keyword : {"/additionalProperties", "/unevaluatedProperties"}) {
      std::string path = holder + std::string(keyword);
      if (KeywordEntry* entry = map.find(path)) {
        *entry = KeywordEntry::unsupported(UnsupportedReason::InvalidPattern);
        silenced.push_back(std::move(path) + '/');
      }
    }
  if (silenced.empty()) return;
  for (auto& [path, entry] : map)
    for (const std::string& prefix : silenced)
      if (path.starts_with(prefix)) {
        entry = KeywordEntry::unsupported(UnsupportedReason::InvalidPattern);
        break;
      }
}

}  // namespace varnitel
