// `compile_validator`: an OpenAPI parameter or body schema becomes its
// validator, and the stage that turns the patterns removed on the way into
// Unsupported entries.
//
// Every attempt checks the schema against the meta-schema of its draft
// before the registry is built, so a schema the check refuses fetches
// nothing. Its options are those of the draft: made afresh, or once for all
// the compilations that share memos (a build never changes its options, so
// that is the same). A meta-schema error at a "pattern" member
// (Drafts 4 to 7 assert "regex" there) takes that member out and tries again;
// any other error is tried again unchanged, and the fifth failure in all is
// the result. The members taken out are put back once an attempt succeeds,
// so the keyword map built from the same value still lists them.
//
// Remote references go through the caller's retriever, one per map build:
// it remembers the addresses it failed to fetch, so the retries of a schema,
// and every other schema of the build, ask for a failing address once. A
// schema the member index finds no outside reference or identifier in has
// its registry built without the search of its local targets, which could
// only find what is not there.
// Tested by tests/cpp/lumvex/lumvex_openapi_compile_test.cc.

#include <memory>  // std::make_shared

#include "json/pointer.h"
#include "lumvex/coverage.h"
#include "lumvex/openapi_formats.h"
#include "lumvex/preprocess.h"
#include "referencing/collect_resources.h"
#include "referencing/default_retrieve.h"
#include "referencing/uri.h"
#include "validator/compile_memo.h"
#include "validator/meta/meta_check.h"
#include "validator/validator.h"

namespace varnitel {
namespace {

constexpr int kAttempts = 5;
constexpr std::string_view kPattern = "/pattern";

// `pointer_lookup` for editing: each container on the way is unshared.
Json* pointer_lookup_mut(Json& root, std::string_view pointer) {
  Json* current = &root;
  if (pointer.empty()) return current;
  if (pointer.front() != '/') return nullptr;
  pointer.remove_prefix(1);
  while (current != nullptr) {
    std::size_t slash = pointer.find('/');
    std::string_view raw = pointer.substr(0, slash);
    PointerToken token(raw);
    if (current->is_object()) {
      current = current->find_mut(token.view());
    } else if (current->is_array()) {
      auto index = pointer_index(raw, current->size());
      current = index ? current->at_mut(*index) : nullptr;
    } else {
      current = nullptr;
    }
    if (slash == std::string_view::npos) break;
    pointer.remove_prefix(slash + 1);
  }
  return current;
}

Draft draft_of(std::optional<Draft> draft, const Json& schema) {
  if (draft) return *draft;
  if (const Json* meta = schema.find("$schema"); meta != nullptr && meta->is_string())
    return draft_from_meta_schema_url(meta->str());
  return Draft::Draft202012;
}

std::expected<Validator, ErrorPtr> attempt(const Json& schema, Draft draft,
                                           const std::shared_ptr<const Retriever>& retriever, CompileMemos* memos,
                                           bool search_local_targets) {
  if (ErrorPtr error = check_meta_schema(draft, schema)) return std::unexpected(std::move(error));
  // The check is just done, before anything is fetched.
  std::optional<ValidatorOptions> fresh;
  const ValidatorOptions* options = memos != nullptr ? &memos->options_for(draft) : nullptr;
  if (options == nullptr) {
    fresh = openapi_validator_options(draft);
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
  if (!resources) return std::unexpected(error_from_reference_error(std::move(resources.error())));
  auto registry = build_registry(std::move(*resources));
  if (!registry) return std::unexpected(error_from_reference_error(std::move(registry.error())));
  return build_validator(*options, schema, draft, schema, draft, *registry,
                         memos != nullptr ? memos->for_draft(draft) : nullptr);
}

// Takes out the "pattern" member the error names; false when there is none.
bool take_out_pattern(Json& schema, const ValidationError& error,
                      std::vector<std::pair<std::string, Json>>& removed) {
  std::string_view location = error.instance_path.text();
  if (location.size() < kPattern.size() || !location.ends_with(kPattern)) return false;
  std::string_view parent_path = location.substr(0, location.size() - kPattern.size());
  Json* parent = pointer_lookup_mut(schema, parent_path);
  if (parent == nullptr || !parent->is_object()) return false;
  const Json* member = parent->find("pattern");
  if (member == nullptr) return false;
  removed.emplace_back(std::string(location), *member);
  parent->erase("pattern");
  return true;
}

void put_back_patterns(Json& schema, const std::vector<std::pair<std::string, Json>>& removed) {
  for (const auto& [path, value] : removed) {
    std::string_view parent_path = std::string_view(path).substr(0, path.size() - kPattern.size());
    Json* parent = pointer_lookup_mut(schema, parent_path);
    if (parent != nullptr && parent->is_object()) parent->set("pattern", value);
  }
}

}  // namespace

CompileMemos::CompileMemos() = default;
CompileMemos::~CompileMemos() = default;

CompileMemo* CompileMemos::for_draft(Draft draft) {
  std::shared_ptr<CompileMemo>& memo = memos_[static_cast<int>(draft)];
  if (memo == nullptr) memo = new_compile_memo();
  return memo.get();
}

const ValidatorOptions& CompileMemos::options_for(Draft draft) {
  std::unique_ptr<ValidatorOptions>& options = options_[static_cast<int>(draft)];
  if (options == nullptr) {
    options = std::make_unique<ValidatorOptions>(openapi_validator_options(draft));
    options->meta_schema_check = false;
  }
  return *options;
}

ValidatorOptions openapi_validator_options(Draft draft) {
  ValidatorOptions options;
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

std::expected<CompiledSchema, SchemaCompileError> compile_validator(Json& schema, std::optional<Draft> draft,
                                                                    SharedRetriever retriever,
                                                                    SchemaMemberIndex* members,
                                                                    CompileMemos* memos) {
  std::uint8_t names = members != nullptr ? members->names_within(schema) : SchemaMemberIndex::kAll;
  if (names & SchemaMemberIndex::kXml) strip_xml_annotations(schema);
  if (names & SchemaMemberIndex::kReadOnly) strip_read_only_properties(schema);
  if (retriever == nullptr) retriever = default_retrieve();

  CompiledSchema compiled;
  int failures = 0;
  while (true) {
    Draft chosen = draft_of(draft, schema);
    std::uint8_t outside = SchemaMemberIndex::kOutside | (chosen == Draft::Draft4 ? SchemaMemberIndex::kLegacyId : 0);
    auto validator = attempt(schema, chosen, retriever, memos, (names & outside) != 0);
    if (validator) {
      put_back_patterns(schema, compiled.invalid_patterns);
      compiled.validator = std::make_shared<const Validator>(std::move(*validator));
      return compiled;
    }
    failures += 1;
    if (take_out_pattern(schema, *validator.error(), compiled.invalid_patterns)) continue;
    if (failures >= kAttempts) return std::unexpected(SchemaCompileError{describe_error(*validator.error()).message});
  }
}

void mark_invalid_patterns(KeywordCoverageMap& map, const CompiledSchema& compiled) {
  for (const auto& [path, value] : compiled.invalid_patterns)
    keyword_map_insert(map, path, KeywordEntry::unsupported(UnsupportedReason::InvalidPattern));
}

}  // namespace varnitel
