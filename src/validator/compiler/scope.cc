// The resource scope of the compiler over the registry's resolver.

#include "validator/compiler/scope.h"

#include "referencing/registry.h"
#include "referencing/resolver.h"
#include "referencing/uri/uri.h"
#include "validator/compiler/scope_impl.h"

namespace varnitel {

namespace {

// Builds the scopes that references resolve in and answers the compiler's questions about them.
// Each scope comes out of make_scope, which works out the real base and both cache keys once, so
// the accessors merely return stored fields. A scope is constant after that: a new id or a
// looked-up target yields a new scope, and contexts sharing the old one are unaffected. Registry
// and resolver failures leave as validation errors through error_from_reference_error.
std::optional<AbsoluteUri> real_base_of(const SharedUri& base) {
  if (base->scheme() == "json-schema") return std::nullopt;
  return base;
}

std::shared_ptr<const ResourceScope> make_scope(Resolver resolver, VocabularySet vocabularies) {
  auto scope = std::make_shared<ResourceScope>(ResourceScope{std::move(resolver), std::move(vocabularies), {}, {}, {}});
  // From here on the resolver is read through `scope`, since the parameter has been moved from.
  scope->real_base = real_base_of(scope->resolver.base());
  for (const ScopeNode* link = scope->resolver.scopes().get(); link != nullptr; link = link->next.get()) {
    scope->chain_key += link->uri->text();
    // The separator keeps neighbouring texts apart: links "u:a" and "u:b" give "u:a u:b ", in the
    // order of the list.
    scope->chain_key += ' ';
  }
  scope->key = std::string(scope->resolver.base()->text());
  scope->key += '\n';
  scope->key += scope->chain_key;
  return scope;
}

Vocabulary vocabulary_of(KeywordVocabulary vocabulary) {
  switch (vocabulary) {
    case KeywordVocabulary::Applicator: return Vocabulary::Applicator;
    case KeywordVocabulary::Validation: return Vocabulary::Validation;
    case KeywordVocabulary::Content: return Vocabulary::Content;
    case KeywordVocabulary::Unevaluated: return Vocabulary::Unevaluated;
    case KeywordVocabulary::None: break;
  }
  // Reached for None, which scope_has_vocabulary answers before calling this.
  return Vocabulary::Core;
}

std::expected<ResolvedTarget, ErrorPtr> target_of(std::expected<Resolved, ReferenceError> resolved) {
  if (!resolved) return std::unexpected(error_from_reference_error(std::move(resolved.error())));
  const Registry& registry = resolved->resolver.registry();
  // Must run before the return statement, where make_scope takes the resolver out of `resolved`.
  VocabularySet vocabularies = vocabularies_of_target(registry, *resolved);
  return ResolvedTarget{*resolved->contents, make_scope(std::move(resolved->resolver), std::move(vocabularies)),
                        resolved->draft};
}

}  // namespace

std::shared_ptr<const ResourceScope> make_root_scope(const Registry& registry, SharedUri base,
                                                     VocabularySet vocabularies) {
  return make_scope(Resolver(registry, std::move(base)), std::move(vocabularies));
}

bool scope_has_vocabulary(const ResourceScope& scope, KeywordVocabulary vocabulary) {
  // A keyword with no gating vocabulary is in force in every scope.
  return vocabulary == KeywordVocabulary::None || scope.vocabularies.contains(vocabulary_of(vocabulary));
}
const std::string& scope_key(const ResourceScope& scope) { return scope.key; }
const std::string& scope_chain_key(const ResourceScope& scope) { return scope.chain_key; }
const std::optional<AbsoluteUri>& scope_real_base(const ResourceScope& scope) { return scope.real_base; }

std::optional<AbsoluteUri> scope_absolute_location(const ResourceScope& scope, const Location& location,
                                                   std::string& buffer) {
  if (!scope.real_base) return std::nullopt;
  const ParsedUri& base = *scope.resolver.base();
  buffer.clear();
  percent_encode_into(location.text(), buffer);
  std::string text(base.text_without_fragment());
  UriLayout layout = base.layout();
  // Set before "#" is appended, so it is the index of that character: base "urn:x" has length 5,
  // and location "/a" gives "urn:x#/a" with the fragment starting at 5. The other offsets carry
  // over from the base because the text before the fragment is unchanged, which saves parsing the
  // result.
  layout.fragment_start = text.size();
  text += '#';
  text += buffer;
  return std::make_shared<const ParsedUri>(std::move(text), layout);
}

std::expected<std::shared_ptr<const ResourceScope>, ErrorPtr> scope_with_id(
    const std::shared_ptr<const ResourceScope>& scope, std::string_view id) {
  const Resolver& resolver = scope->resolver;
  auto base = resolver.registry().resolve_against(*resolver.base(), id);
  if (!base) return std::unexpected(error_from_reference_error(std::move(base.error())));
  // Passing the old chain along keeps chain_key equal; only the base part of `key` can change.
  return make_scope(Resolver(resolver.registry(), std::move(*base), resolver.scopes()), scope->vocabularies);
}

// Works out the URI without fetching its contents, so success does not prove that the target
// exists; scope_lookup finds that out. compile_reference uses this to recognise known targets
// before any lookup.
std::expected<std::string, ErrorPtr> scope_resolve(const ResourceScope& scope, std::string_view reference) {
  auto resolved = scope.resolver.registry().resolve_against(*scope.resolver.base(), reference);
  if (!resolved) return std::unexpected(error_from_reference_error(std::move(resolved.error())));
  return std::string((*resolved)->text());
}

// The returned scope is positioned at the target and carries the vocabularies found for it, not
// those of `scope`.
std::expected<ResolvedTarget, ErrorPtr> scope_lookup(const ResourceScope& scope, std::string_view reference) {
  return target_of(scope.resolver.lookup(reference));
}

std::expected<ResolvedTarget, ErrorPtr> scope_lookup_recursive(const ResourceScope& scope) {
  return target_of(scope.resolver.lookup_recursive_ref());
}

}  // namespace varnitel
