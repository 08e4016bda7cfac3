// The reference check of the suite harness: a walk over the schema's
// subresources with an explicit stack, keeping a resolver per schema
// object.

#include "suite/reference_check.h"

#include "json/pointer.h"
#include "referencing/resolver.h"
#include "referencing/subresources.h"

namespace varnitel::testing {
namespace {

// Walks a schema and its subresources depth first, looks up each reference it meets and collects a
// message for each failure. A stack item carries the resolver of the enclosing schema object;
// entering the item's value gives the resolver for its own references and its children. The lookup
// counter belongs to the thread and restarts with each walk, so read it on the same thread before
// the next one.
thread_local std::size_t checked = 0;

struct Item {
  Resolver resolver;  // at the enclosing schema object
  // Not owned: the first item points at the caller's schema, which must outlive the walk.
  const Json* value;
  Draft draft;
  std::string pointer;
};

std::optional<std::string_view> string_member(const Json& object, std::string_view name) {
  const Json* member = object.find(name);
  if (member == nullptr || !member->is_string()) return std::nullopt;
  return member->str();
}

}  // namespace

std::size_t references_checked() { return checked; }

std::vector<std::string> unresolved_references(const Registry& registry, const Json& schema, const SharedUri& base,
                                               Draft draft) {
  checked = 0;
  std::vector<std::string> failures;
  std::vector<Item> stack{Item{Resolver(registry, base), &schema, draft, ""}};
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    const Json& value = *item.value;
    // A boolean schema has no keywords to look at.
    if (!value.is_object()) continue;
    auto here = item.resolver.enter_subresource(value, item.draft);
    // Without a resolver for this object nothing below it can be looked up, so the whole subtree
    // is skipped after one message.
    if (!here) {
      failures.push_back("identifier at " + item.pointer + ": " + here.error().message());
      continue;
    }
    auto check = [&](std::string_view keyword, std::string_view text, auto&& resolved) {
      ++checked;
      if (!resolved) failures.push_back(std::string(keyword) + " " + std::string(text) + " at " + item.pointer + ": " +
                                        resolved.error().message());
    };
    auto ref = string_member(value, "$ref");
    if (ref) check("$ref", *ref, here->lookup(*ref));
    if (item.draft >= Draft::Draft202012)
      if (auto dynamic = string_member(value, "$dynamicRef")) check("$dynamicRef", *dynamic, here->lookup(*dynamic));
    if (item.draft == Draft::Draft201909 && string_member(value, "$recursiveRef"))
      check("$recursiveRef", *string_member(value, "$recursiveRef"), here->lookup_recursive_ref());
    if (item.draft >= Draft::Draft201909)
      if (auto anchor = string_member(value, "$anchor"))
        check("$anchor", *anchor, here->lookup("#" + std::string(*anchor)));
    // This also skips the children, so a reference under "definitions" beside a "$ref" is not
    // checked.
    if (ref && item.draft <= Draft::Draft7) continue;  // its siblings are not compiled
    std::vector<Item> children;
    for (const auto& member : value.members()) {
      Subresources subresources = subresources_of_keyword(item.draft, member.name(), member.value);
      std::size_t index = 0;
      for (std::size_t cursor = 0; const Json* child = subresources.next(cursor); ++index) {
        std::string pointer = item.pointer + "/";
        write_pointer_token(pointer, member.name());
        // Kinds other than Single add the child's position, so the second schema of a root "allOf"
        // is at "/allOf/1".
        if (subresources.kind != SubresourceKind::Single) pointer += "/" + std::to_string(index);
        // The draft is detected for each child, starting from its parent's.
        children.push_back(Item{*here, child, detect_draft(item.draft, *child), std::move(pointer)});
      }
    }
    // The stack pops its last item first; pushing in reverse makes the walk, and so the failures,
    // follow document order.
    for (auto child = children.rbegin(); child != children.rend(); ++child) stack.push_back(std::move(*child));
  }
  return failures;
}

}  // namespace varnitel::testing
