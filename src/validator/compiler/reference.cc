// Compiling a reference: the no-op reference to the schema itself, reuse of
// a target already compiled or pending, or the target compiled on the spot.

#include "validator/compiler/reference.h"

#include "referencing/uri/uri.h"
#include "support/panic.h"
#include "support/utf8.h"
#include "validator/compiler/compile.h"
#include "validator/compiler/memo.h"
#include "validator/compiler/scope.h"

namespace varnitel {

namespace {

// Turns a reference keyword into a validator, or into a null pointer when the reference leads back
// to the schema that holds it. compile_reference resolves the reference to a URI text, compares
// that with the schema's own URI, then asks find_known_target for a finished node or pending cell.
// Failing that, it looks the target up and compiles it in a context of its own. The caches in
// CompileState tie these steps together, and a target's URI must enter seen_targets before its
// compilation starts, or a recursive reference inside it would not find the pending cell.
int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes "%XX" escapes; anything else is kept as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a cut-off "%4" at the end is copied literally.
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // "%7E" gives 7 * 16 + 14 = 126, the byte of "~".
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Invalid UTF-8 becomes U+FFFD.
std::string to_valid_utf8(const std::string& bytes) {
  if (is_valid_utf8(bytes)) return bytes;
  std::string out;
  // No increment in the loop header: utf8_next moves `at` forward itself.
  for (std::size_t at = 0; at < bytes.size();) utf8_append(out, utf8_next(bytes, at));
  return out;
}

// A URI without "#" and one ending in "#" both give an empty view. The view points into the
// caller's text.
std::string_view fragment_of(std::string_view uri) {
  std::size_t hash = uri.find('#');
  return hash == std::string_view::npos ? std::string_view() : uri.substr(hash + 1);
}

// Without "#", find gives npos and substr keeps the whole text.
std::string_view before_fragment(std::string_view uri) { return uri.substr(0, uri.find('#')); }

// Whether `reference` can resolve to the schema at `location` itself. A
// fragment-only reference resolves to the base with its fragment, and
// normalising a fragment keeps the bytes it decodes to, so it can only when
// those bytes are the location's.
bool may_point_here(std::string_view reference, const Location& location) {
  // True here means only "not ruled out": other forms need full resolution before they can be
  // compared.
  if (!reference.starts_with('#')) return true;
  std::string_view encoded = reference.substr(1);
  std::string_view text = location.text();
  std::size_t at = 0;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%' && i + 2 < encoded.size()) {
      int high = hex_value(encoded[i + 1]);
      int low = hex_value(encoded[i + 2]);
      if (high >= 0 && low >= 0) {
        c = static_cast<char>(high * 16 + low);
        i += 2;
      }
    }
    // The length test comes first, so a reference longer than the location never reads past its
    // end.
    if (at == text.size() || text[at] != c) return false;
    ++at;
  }
  // Rejects a mere prefix: "#/a" matches two bytes of "/a/b" and stops short of its four.
  return at == text.size();
}

}  // namespace

Location relative_location(const CompileContext& context) {
  std::string_view location = context.location().text();
  std::string_view base = context.resource_base().text();
  if (!location.starts_with(base)) panic("location must start with resource_base");
  if (base.empty()) return context.location();
  // With base "/$defs/x", the location "/$defs/x/items" becomes "/items".
  return Location(location.substr(base.size()));
}

Location target_location_of(std::string_view target_uri) {
  std::string_view fragment = fragment_of(target_uri);
  if (!fragment.starts_with('/')) return empty_location();
  // Decoding precedes the UTF-8 check because one character can span several escapes: "%C3%A9" is
  // valid only once both bytes stand together.
  return Location(to_valid_utf8(percent_decode(fragment)));
}

KnownTarget find_known_target(const CompileContext& context, const std::string& target_uri, std::size_t depth) {
  CompileState& state = context.state();
  // Cheap way out before a key is built: a URI that was never compiled as a target has nothing to
  // reuse.
  if (!state.seen_targets.contains(target_uri)) return {};
  std::string key(target_uri);
  key += '\n';
  // The scope chain is part of the key because dynamic references inside the target may resolve
  // differently under another chain.
  key += scope_chain_key(context.scope());
  if (auto found = state.nodes_by_resource.find(key); found != state.nodes_by_resource.end()) {
    if (state.memo != nullptr) memo_note_link(state, found->second.record, depth);
    return {state.hand_out(found->second.node), nullptr, found->second.record};
  }
  // Pending cells are keyed by the URI alone, so a target still being compiled is found whatever
  // the current scope chain is.
  if (auto found = state.pending_by_resource.find(target_uri); found != state.pending_by_resource.end()) {
    note_unshareable(state);  // a cycle
    found->second->taken = true;
    // There is no node to pass to hand_out yet, so the extra place is counted here.
    ++state.size;
    return {nullptr, found->second};
  }
  // Reached, for example, when the target was compiled under another scope chain; the caller then
  // compiles it again for this one.
  return {};
}

std::expected<std::unique_ptr<Validate>, ErrorPtr> compile_reference(const CompileContext& context,
                                                                     std::string_view reference,
                                                                     std::string_view keyword) {
  CompileState& state = context.state();
  std::optional<std::string> here;
  if (may_point_here(reference, context.location())) {
    std::string here_reference = "#";
    // The scratch buffer is shared by the whole build and may still hold an earlier fragment.
    state.fragment_buffer.clear();
    percent_encode_into(context.location().text(), state.fragment_buffer);
    here_reference += state.fragment_buffer;
    // The schema's own location is resolved against the same base as the reference, so that the
    // two texts can be compared.
    auto resolved = scope_resolve(context.scope(), here_reference);
    if (!resolved) return std::unexpected(std::move(resolved.error()));
    here = std::move(*resolved);
  }
  auto target = state.memo != nullptr ? memo_resolve(context, reference) : scope_resolve(context.scope(), reference);
  if (!target) return std::unexpected(std::move(target.error()));
  if (here && (*here == *target || (reference.empty() && before_fragment(*here) == before_fragment(*target))))
    return std::unique_ptr<Validate>();

  Location keyword_location = context.location().join(keyword);
  Location evaluation_location = relative_location(context).join(keyword);
  Location target_location = target_location_of(*target);
  // Only "$ref" resolves the same from every scope.
  if (keyword != "$ref") note_unshareable(state);
  // The depth is the one the target's context would get below, so a reused target is noted as if
  // compiled here.
  if (KnownTarget known = find_known_target(context, *target, context.depth() + 1))
    return new_reference_validator(known.node, known.cell, std::move(evaluation_location),
                                   std::move(keyword_location), std::move(target_location));

  state.seen_targets.insert(*target);
  auto resolved = scope_lookup(context.scope(), reference);
  if (!resolved) return std::unexpected(std::move(resolved.error()));
  // Scope and draft come from the target, which may belong to another resource. `target_location`
  // is copied, not moved, because the validator below still needs it.
  CompileContext target_context(context.config(), std::move(resolved->scope), target_location, target_location,
                                state, resolved->draft, context.depth() + 1);
  auto node = compile_node(target_context, resolved->contents, &*target);
  if (!node) return std::unexpected(to_owned_error(std::move(node.error())));
  return new_reference_validator(*node, nullptr, std::move(evaluation_location), std::move(keyword_location),
                                 std::move(target_location));
}

}  // namespace varnitel
