#pragma once
// The resource scope of a compile context: where references resolve from
// (the registry's resolver with its base URI and dynamic scope) and which
// vocabularies are in force. Shared by every context inside one resource;
// the compiler asks it only through the functions below.

#include <cstdint>      // std::uint8_t
#include <expected>     // std::expected
#include <memory>       // std::shared_ptr
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view

#include "json/value.h"
#include "referencing/draft.h"
#include "validator/absolute_uri.h"
#include "validator/error/error.h"
#include "validator/location.h"

namespace varnitel {

struct ResourceScope;

/// The vocabulary that gates a keyword from Draft 2019-09 on.
enum class KeywordVocabulary : std::uint8_t { None, Applicator, Validation, Content, Unevaluated };

bool scope_has_vocabulary(const ResourceScope& scope, KeywordVocabulary vocabulary);

/// The base URI's text with the dynamic scope chain's texts: two places
/// with equal keys and equal locations are the same node.
const std::string& scope_key(const ResourceScope& scope);
/// The dynamic scope chain's texts alone.
const std::string& scope_chain_key(const ResourceScope& scope);
/// The base URI, none under the default base "json-schema:///".
const std::optional<AbsoluteUri>& scope_real_base(const ResourceScope& scope);

/// The base URI up to its fragment, "#" and `location` percent-encoded
/// (into `buffer`, the build's scratch text); none under the default base.
std::optional<AbsoluteUri> scope_absolute_location(const ResourceScope& scope, const Location& location,
                                                   std::string& buffer);

/// The scope of a schema that declares `id`: its id resolved against this
/// base; chain and vocabularies unchanged.
std::expected<std::shared_ptr<const ResourceScope>, ErrorPtr> scope_with_id(
    const std::shared_ptr<const ResourceScope>& scope, std::string_view id);

/// `reference` resolved against the base URI: the absolute URI's text.
std::expected<std::string, ErrorPtr> scope_resolve(const ResourceScope& scope, std::string_view reference);

/// A reference target: its contents, the scope positioned at it (with the
/// target resource's vocabularies), and its draft.
struct ResolvedTarget {
  Json contents;
  std::shared_ptr<const ResourceScope> scope;
  Draft draft;
};
std::expected<ResolvedTarget, ErrorPtr> scope_lookup(const ResourceScope& scope, std::string_view reference);
/// "$recursiveRef": "#" with the "$recursiveAnchor" of the dynamic scope.
std::expected<ResolvedTarget, ErrorPtr> scope_lookup_recursive(const ResourceScope& scope);

}  // namespace varnitel
