// The resource scope of the compiler.
//
// INTERIM: until the registry and its resolver land, a scope holds the one
// root document and resolves JSON Pointer fragments inside it; identifiers
// move the base URI, every vocabulary is in force, and references to other
// resources or to anchors fail as unresolvable. The registry's resolver
// replaces this file.

#include "validator/compiler/scope.h"

#include "json/pointer.h"
#include "referencing/uri.h"
#include "validator/compiler/scope_impl.h"

namespace varnitel {

namespace {

std::optional<AbsoluteUri> real_base(const SharedUri& base) {
  if (base->scheme() == "json-schema") return std::nullopt;
  return base;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

}  // namespace

std::shared_ptr<const ResourceScope> make_root_scope(SharedUri base, Json root, Draft draft) {
  auto scope = std::make_shared<ResourceScope>();
  scope->real_base = real_base(base);
  scope->key = std::string(base->text()) + "\n";
  scope->base = std::move(base);
  scope->root = std::move(root);
  scope->root_base = scope->base;
  scope->draft = draft;
  return scope;
}

bool scope_has_vocabulary(const ResourceScope&, KeywordVocabulary) { return true; }
const std::string& scope_key(const ResourceScope& scope) { return scope.key; }
const std::string& scope_chain_key(const ResourceScope& scope) { return scope.chain_key; }
const std::optional<AbsoluteUri>& scope_real_base(const ResourceScope& scope) { return scope.real_base; }
std::string_view scope_base_text(const ResourceScope& scope) { return scope.base->text(); }

std::optional<AbsoluteUri> scope_absolute_location(const ResourceScope& scope, const Location& location,
                                                   std::string& buffer) {
  if (!scope.real_base) return std::nullopt;
  buffer.clear();
  percent_encode_into(location.text(), buffer);
  std::string text(scope.base->text_without_fragment());
  UriLayout layout = scope.base->layout();
  layout.fragment_start = text.size();
  text += '#';
  text += buffer;
  return std::make_shared<const ParsedUri>(std::move(text), layout);
}

std::expected<std::shared_ptr<const ResourceScope>, ErrorPtr> scope_with_id(
    const std::shared_ptr<const ResourceScope>& scope, std::string_view id) {
  auto resolved = resolve_uri(*scope->base, id);
  if (!resolved) return std::unexpected(error_from_reference_error(std::move(resolved.error())));
  auto child = std::make_shared<ResourceScope>(*scope);
  child->base = std::make_shared<const ParsedUri>(std::move(*resolved));
  child->real_base = real_base(child->base);
  child->key = std::string(child->base->text()) + "\n" + child->chain_key;
  return child;
}

std::expected<std::string, ErrorPtr> scope_resolve(const ResourceScope& scope, std::string_view reference) {
  auto resolved = resolve_uri(*scope.base, reference);
  if (!resolved) return std::unexpected(error_from_reference_error(std::move(resolved.error())));
  return std::string(resolved->text());
}

std::expected<ResolvedTarget, ErrorPtr> scope_lookup(const ResourceScope& scope, std::string_view reference) {
  auto resolved = resolve_uri(*scope.base, reference);
  if (!resolved) return std::unexpected(error_from_reference_error(std::move(resolved.error())));
  std::string fragment(resolved->fragment().value_or(""));
  if (resolved->text_without_fragment() != scope.root_base->text_without_fragment())
    return std::unexpected(error_from_reference_error(ReferenceError(ReferenceError::Unretrievable{
        std::string(resolved->text_without_fragment()), RetrievalError{"not present in a registry", "", nullptr}})));
  const Json* target = pointer_lookup(scope.root, percent_decoded(fragment));
  if (target == nullptr)
    return std::unexpected(error_from_reference_error(ReferenceError(ReferenceError::PointerToNowhere{fragment})));
  auto target_scope = std::make_shared<ResourceScope>(scope);
  target_scope->base = std::make_shared<const ParsedUri>(resolved->without_fragment());
  target_scope->real_base = real_base(target_scope->base);
  target_scope->key = std::string(target_scope->base->text()) + "\n";
  Draft draft = scope.draft;
  return ResolvedTarget{*target, std::move(target_scope), draft};
}

std::expected<ResolvedTarget, ErrorPtr> scope_lookup_recursive(const ResourceScope& scope) {
  return scope_lookup(scope, "#");
}

}  // namespace varnitel
