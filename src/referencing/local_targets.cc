// The pass over local reference targets. The walks reach subschemas only
// through subresource keywords, but a local "$ref" may point anywhere in
// its document, for example into a container of shared schemas under a
// member no keyword covers. Each recorded target is followed from its
// document's root (tracking base URI and draft on the way) and searched,
// with all its subschemas, for further "$ref" and "$schema" texts, so the
// documents named there are fetched as well. Nothing is registered here.

#include <cstdint>  // std::uint64_t
#include <utility>  // std::exchange
#include <vector>   // std::vector

#include "json/pointer.h"
#include "referencing/build_state.h"
#include "referencing/subresources.h"
#include "support/panic.h"

namespace varnitel {
namespace {

// An array index of a pointer token: plain decimal, no sign, no leading
// zero except "0" itself, within 64 bits.
std::optional<std::size_t> plain_index(std::string_view token) {
  if (token.empty() || (token.size() > 1 && token[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return static_cast<std::size_t>(value);
}

// The base for `value`: its identifier (an empty one included) read against
// `base`, unless it has none or one that starts with "#".
std::expected<SharedUri, ReferenceError> apply_identifier(BuildState& state, const SharedUri& base,
                                                          const Json& value, Draft draft) {
  auto id = id_of(draft, value);
  if (!id || id->starts_with('#')) return base;
  if (id->ends_with('#')) id->remove_suffix(1);
  return state.cache.resolve(*base, *id);
}

struct SearchItem {
  SharedUri base;  // the enclosing base, or the value's own when `id_applied`
  const Json* value;
  Draft draft;
  bool id_applied;
};

// Searches a value and every subschema below it, pre-order, for
// references; an explicit stack in place of recursion, in the same order
// (so the same first error). The first value's identifier was applied by
// the caller, once: applying it twice would read a relative identifier of
// several segments against itself.
std::expected<void, ReferenceError> collect_subtree_references(BuildState& state, SearchItem first,
                                                               const Json& document_root,
                                                               const SharedUri& document_uri,
                                                               LocalReferenceSet& local) {
  std::vector<SearchItem> stack{std::move(first)};
  std::vector<SearchItem> children;
  while (!stack.empty()) {
    SearchItem item = std::move(stack.back());
    stack.pop_back();
    if (!item.id_applied) {
      auto base = apply_identifier(state, item.base, *item.value, item.draft);
      if (!base) return std::unexpected(std::move(base).error());
      item.base = *std::move(base);
    }
    if (mark_visited(state.references, *item.value, item.base, item.draft)) continue;
    const Json& value = *item.value;
    if (!value.is_object()) continue;
    if (item.base->scheme() != "urn") {
      auto string_of = [&value](std::string_view name) -> std::optional<std::string_view> {
        const Json* member = value.find(name);
        if (member == nullptr || !member->is_string()) return std::nullopt;
        return member->str();
      };
      auto ref = string_of("$ref");
      auto schema = string_of("$schema");
      if (ref || schema) {
        auto collected = collect_references(item.base, document_root, ref, schema, state, document_uri, local);
        if (!collected) return collected;
      }
    }
    children.clear();
    for (const auto& member : value.members())
      subresources_of_keyword(item.draft, member.name(), member.value).for_each([&](const Json& subresource) {
        children.push_back(SearchItem{item.base, &subresource, detect_draft(item.draft, subresource), false});
      });
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(std::move(*child));
  }
  return {};
}

}  // namespace

std::expected<void, ReferenceError> process_local_targets(BuildState& state) {
  LocalReferenceSet local;
  while (!state.references.local_targets.empty()) {
    std::vector<LocalTarget> targets = std::exchange(state.references.local_targets, {});
    for (const LocalTarget& item : targets) {
      auto found = state.documents.find(item.document_uri);
      if (found == state.documents.end()) continue;
      const Json& root = found->second->contents();
      Draft draft = found->second->draft();
      auto base = apply_identifier(state, item.document_uri, root, draft);
      if (!base) return std::unexpected(std::move(base).error());
      // The fragment was found by a pointer lookup, so it is empty or starts
      // with "/"; each step applies the draft and identifier it enters.
      const Json* current = &root;
      std::string_view rest = item.fragment;
      bool reached = true;
      while (!rest.empty()) {
        rest.remove_prefix(1);
        std::size_t slash = rest.find('/');
        PointerToken token(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (current->is_array()) {
          auto index = plain_index(token.view());
          current = index ? current->at(*index) : nullptr;
        } else {
          current = current->find(token.view());
        }
        if (current == nullptr) {
          reached = false;
          break;
        }
        draft = detect_draft(draft, *current);
        base = apply_identifier(state, *base, *current, draft);
        if (!base) return std::unexpected(std::move(base).error());
      }
      if (!reached) continue;
      if (item.target == nullptr) panic("Value pointer should never be null");
      auto searched =
          collect_subtree_references(state, SearchItem{*std::move(base), item.target, draft, true}, root,
                                     found->first, local);
      if (!searched) return searched;
    }
  }
  return {};
}

}  // namespace varnitel
