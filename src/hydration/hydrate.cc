// Schema hydration.
//
// One depth-first walk with an explicit stack examines the schema and every
// part of the root document that it reaches. Each value on the stack carries
// its pointer inside the root document (empty for the schema's own values);
// the pointer is kept as a chain of tokens and spelled out only when an
// object with a "$ref" needs the self-or-ancestor check, so walking a large
// component graph allocates no path texts.
//
// The followed pointers are collected first and the copy is assembled once
// at the end: a part named by a pointer is copied whole (a shared handle, so
// "copying" costs a reference count), and the containers on the way hold
// only what lies on some pointer. That is what copying member by member into
// a growing mirror ends with as well, without inserting into sorted objects
// one member at a time. Two choices where a member-by-member copy would be
// lossy: a reference to a value that is not an object (false, an array)
// copies that value instead of leaving an empty {} that would accept
// everything, and an array element that no pointer names gets an empty
// container of its own kind.
//
// Work is bounded by the schema plus, per distinct pointer, the part it
// names (texts that decode to one pointer share its walk). With a cache,
// the walk of a part is done once per root: the cache keeps, per reference
// text, its pointer and the texts met inside its part, and the pointers a
// schema reaches are then found on that graph of texts. A failing reference
// anywhere on the way sends the schema through the plain walk, which reports
// the failure it meets first; so does a loop of parts that are each an
// object holding a "$ref", since whether one of them leads to no schema
// depends on the drafts they are read in.
//
// A reference leads to no schema when its part is a reference and nothing
// else, and so is the part that one names, and so on round a loop. The
// plain walk follows that chain from every part it follows, keeping each
// part's answer (only reference parts get one), so a chain is walked once
// however many references enter it.
// Tested by tests/cpp/hydration/hydration_hydrate_test.cc.

#include "hydration/hydrate.h"

#include <algorithm>      // std::sort, std::unique
#include <cstdint>        // std::uint32_t
#include <deque>          // std::deque
#include <optional>       // std::optional
#include <string_view>    // std::string_view
#include <unordered_map>  // std::unordered_map
#include <unordered_set>  // std::unordered_set
#include <utility>        // std::pair
#include <vector>         // std::vector

#include "json/pointer.h"
#include "support/stack_guard.h"
#include "support/utf8.h"

namespace varnitel {
namespace {

// Pointers deeper than this are reported as unresolved: the copy is built
// recursively, one level per token.
constexpr std::size_t kMaxPointerTokens = 1024;

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void percent_decode_into(std::string& out, std::string_view text) {
  out.clear();
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_value(text[i + 1]);
      int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
}

std::string percent_decode_bytes(std::string_view text) {
  std::string out;
  percent_decode_into(out, text);
  return out;
}

HydrationError failure(HydrationErrorKind kind, std::string_view reference) {
  HydrationError error;
  error.kind = kind;
  error.reference = std::string(reference);
  return error;
}

// One link of a value's pointer: the followed part's own pointer at the top
// of a chain, then member names (escaped when spelled out) and indices.
struct PathLink {
  std::uint32_t parent;  // 0: top of the chain
  std::uint32_t top;     // the chain's top link
  std::string_view text;  // pointer (top) or member name
  std::size_t index;
  bool is_index;
};

// A "$dynamicRef" that is a pointer into the document, as a "$ref" is.
const Json* pointer_dynamic_ref(const Json& part) {
  const Json* dynamic = part.find("$dynamicRef");
  return dynamic != nullptr && dynamic->is_string() && dynamic->str().starts_with("#/") ? dynamic : nullptr;
}

// The reference a part is and nothing else: its "$ref" when it is an object
// holding a string "$ref" and, where the draft of its place reads what
// stands beside one (2019-09 on), nothing more; or, where the draft reads
// "$dynamicRef" (2020-12), its "$dynamicRef" that is a pointer, alone;
// nullptr otherwise.
const Json* only_reference(const Json& part, const Json& root, std::string_view pointer, Draft draft) {
  if (!part.is_object()) return nullptr;
  if (const Json* ref = part.find("$ref"); ref != nullptr && ref->is_string()) {
    if (part.size() == 1 || draft_at_pointer(draft, root, pointer) <= Draft::Draft7) return ref;
    return nullptr;
  }
  const Json* dynamic = part.size() == 1 ? pointer_dynamic_ref(part) : nullptr;
  if (dynamic == nullptr) return nullptr;
  return draft_at_pointer(draft, root, pointer) == Draft::Draft202012 ? dynamic : nullptr;
}

// The pointer a part names, as a "$ref" or a "$dynamicRef" that is one: the
// chain a loop of references would go round.
const Json* next_reference(const Json& part) {
  if (!part.is_object()) return nullptr;
  if (const Json* ref = part.find("$ref"); ref != nullptr && ref->is_string()) return ref;
  return pointer_dynamic_ref(part);
}

// The depth-first walk. Following (a schema read in `draft`), it goes on
// into every part a new reference text names; otherwise it stops at
// references and lists the new texts it met, which is how the cache learns
// one part at a time.
class Walk {
 public:
  Walk(const Json& root, std::optional<Draft> draft)
      : root_(root), follow_(draft.has_value()), draft_(draft.value_or(Draft::Draft4)) {
    links_.push_back({0, 0, {}, 0, false});
  }

  // Queues the schema's own values (no pointer) or a part at `pointer`,
  // which must outlive the walk.
  void add(const Json& value) { push(value, 0); }
  void add_part(const Json& value, std::string_view pointer) { push(value, link(0, pointer, 0, false)); }

  // Empties the walk for another start, keeping what it has allocated.
  void restart() {
    stack_.clear();
    links_.resize(1);
    seen_.clear();
    pointers_.clear();
    met_.clear();
    ends_.clear();
  }

  std::expected<void, HydrationError> run() {
    while (!stack_.empty()) {
      auto [value, path, below_id] = stack_.back();
      stack_.pop_back();
      if (value->is_array()) {
        std::size_t index = 0;
        for (const Json& item : value->items()) {
          if (item.is_array() || item.is_object())
            push(item, path == 0 ? 0 : link(path, {}, index, true), below_id);
          ++index;
        }
        continue;
      }
      // Only the walk that reports failures needs to know.
      if (follow_ && !below_id)
        if (const Json* id = value->find("$id"); id != nullptr && id->is_string()) below_id = true;
      // A "$dynamicRef" that is a pointer names its part as a "$ref" does;
      // one that is an anchor, or names nothing here, is the validator's.
      bool to_itself = false;  // skipped whole, members and all
      for (std::string_view keyword : {std::string_view("$ref"), std::string_view("$dynamicRef")}) {
        const Json* ref = value->find(keyword);
        if (ref == nullptr || !ref->is_string()) continue;
        bool dynamic = keyword != "$ref";
        std::string_view text = ref->str();
        if (text.size() < 2 || text[0] != '#' || text[1] != '/') {
          if (dynamic) continue;
          return std::unexpected(failure(HydrationErrorKind::NotLocal, text));
        }
        // Decoded into one buffer: most references are only checked here.
        std::string& pointer = decoded_;
        percent_decode_into(pointer, text.substr(1));
        if (auto invalid = utf8_error(pointer)) {
          if (dynamic) continue;
          HydrationError error = failure(HydrationErrorKind::InvalidUtf8, {});
          error.valid_up_to = invalid->valid_up_to;
          error.error_length = invalid->error_len.value_or(0);
          return std::unexpected(std::move(error));
        }
        if (path != 0 && may_be_within(links_[links_[path].top].text, pointer) && is_within(spell(path), pointer)) {
          to_itself = true;
          break;
        }
        if (!follow_) {
          if (seen_.insert(text).second) met_.push_back(text);
        } else if (!seen_.contains(pointer)) {
          // Keyed by the pointer, not the text: spellings of one pointer
          // ("#/a", "#/%61") name one part, walked once.
          const Json* target = pointer_lookup(root_, pointer);
          if (target == nullptr || token_count(pointer) > kMaxPointerTokens) {
            if (dynamic) continue;
            HydrationError error = failure(HydrationErrorKind::Unresolved, text);
            error.below_id = below_id;
            return std::unexpected(std::move(error));
          }
          pointers_.push_back(pointer);
          seen_.insert(pointers_.back());
          if (leads_to_no_schema(pointers_.back(), *target))
            return std::unexpected(failure(HydrationErrorKind::NoSchema, text));
          push(*target, link(0, pointers_.back(), 0, false));
        }
      }
      if (to_itself) continue;
      for (const JsonMember& member : value->members()) {
        const Json& child = member.value;
        if (child.is_array() || child.is_object())
          push(child, path == 0 ? 0 : link(path, member.name(), 0, false), below_id);
      }
    }
    return {};
  }

  // Following: the decoded pointer of every text followed.
  const std::deque<std::string>& pointers() const { return pointers_; }
  // Not following: every reference text met, once each, in order.
  const std::vector<std::string_view>& met() const { return met_; }

  static std::size_t token_count(std::string_view pointer) {
    return static_cast<std::size_t>(std::count(pointer.begin(), pointer.end(), '/'));
  }

 private:
  // Whether the part at `pointer` is a reference and nothing else, and so
  // is every part on from it, round a loop. Each reference part on the way
  // keeps its answer: Pending while its chain is followed, so meeting one
  // again is the loop. A step that fails (no "#/", no such place) ends the
  // chain at a schema; the walk reports the failure where it meets it.
  bool leads_to_no_schema(std::string_view pointer, const Json& part) {
    if (only_reference(part, root_, pointer, draft_) == nullptr) return false;  // most parts
    std::vector<Ends*> chain;
    Ends end = Ends::Schema;
    const Json* value = &part;
    std::string at(pointer);
    while (const Json* ref = only_reference(*value, root_, at, draft_)) {
      auto [known, fresh] = ends_.try_emplace(at, Ends::Pending);
      if (!fresh) {
        end = known->second == Ends::Schema ? Ends::Schema : Ends::Loop;
        break;
      }
      chain.push_back(&known->second);
      std::string_view text = ref->str();
      if (text.size() < 2 || text[0] != '#' || text[1] != '/') break;
      percent_decode_into(at, text.substr(1));
      if (!is_valid_utf8(at) || token_count(at) > kMaxPointerTokens) break;
      value = pointer_lookup(root_, at);
      if (value == nullptr) break;
    }
    for (Ends* link : chain) *link = end;
    return end == Ends::Loop;
  }

  // A part reached through a reference starts outside any identifier of the
  // schema that named it.
  void push(const Json& value, std::uint32_t path, bool below_id = false) {
    stack_.push_back({&value, path, below_id});
  }

  std::uint32_t link(std::uint32_t parent, std::string_view text, std::size_t index, bool is_index) {
    auto at = static_cast<std::uint32_t>(links_.size());
    links_.push_back({parent, parent == 0 ? at : links_[parent].top, text, index, is_index});
    return at;
  }

  std::string spell(std::uint32_t path) const {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = path; at != 0; at = links_[at].parent) chain.push_back(at);
    std::string out;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      const PathLink& l = links_[*it];
      if (it == chain.rbegin()) {
        out.append(l.text);
      } else if (l.is_index) {
        out.push_back('/');
        out += std::to_string(l.index);
      } else {
        out.push_back('/');
        write_pointer_token(out, l.text);
      }
    }
    return out;
  }

  // A path below the part at `top` can lie within `pointer` only when one of
  // `top` and `pointer` begins with the other; most references fail this
  // without the path being spelled out.
  static bool may_be_within(std::string_view top, std::string_view pointer) {
    return top.starts_with(pointer) || pointer.starts_with(top);
  }

  static bool is_within(std::string_view path, std::string_view pointer) {
    if (path.size() < pointer.size() || path.substr(0, pointer.size()) != pointer) return false;
    return path.size() == pointer.size() || path[pointer.size()] == '/';
  }

  const Json& root_;
  bool follow_;
  Draft draft_;
  struct Pending {
    const Json* value;
    std::uint32_t path;
    bool below_id;
  };
  std::vector<Pending> stack_;
  std::vector<PathLink> links_;
  std::unordered_set<std::string_view> seen_;  // texts met, or (following) pointers followed
  std::deque<std::string> pointers_;  // stable: links and `seen_` point into them
  std::vector<std::string_view> met_;
  std::string decoded_;
  enum class Ends : std::uint8_t { Pending, Schema, Loop };
  std::unordered_map<std::string, Ends> ends_;  // reference parts by pointer: where they lead
};

using Tokens = std::vector<std::string>;

Tokens split_pointer(std::string_view pointer) {
  Tokens tokens;
  std::size_t start = 1;
  for (;;) {
    std::size_t slash = pointer.find('/', start);
    std::size_t length = slash == std::string_view::npos ? std::string_view::npos : slash - start;
    std::string_view raw = pointer.substr(start, length);
    tokens.emplace_back(unescape_pointer_token(raw).view());
    if (slash == std::string_view::npos) return tokens;
    start = slash + 1;
  }
}

Json empty_like(const Json& value) { return value.is_array() ? Json::empty_array() : Json::empty_object(); }

// The part of `value` that the pointers of [first, last) name; all of them
// share their first `depth` tokens, which lead to `value`.
// One level per token: a pointer goes no deeper than the document (512
// levels from the binding, about 300 bytes each at -O2), so where the
// thread's stack is short the rest is assembled on a stack of its own.
Json assemble(const Tokens* const* first, const Tokens* const* last, std::size_t depth, const Json& value) {
  if ((*first)->size() == depth) return value;  // named whole; descendants were dropped
  if (!stack_space_left()) return on_own_stack([&] { return assemble(first, last, depth, value); });
  auto token = [depth](const Tokens* const* at) -> const std::string& { return (**at)[depth]; };
  if (value.is_object()) {
    std::vector<JsonMember> members;
    // A part keeps the draft of where it sits: the "$schema" of each schema
    // on its way comes along (the document's own root is no schema).
    if (const Json* meta = value.find("$schema"); depth > 0 && meta != nullptr && meta->is_string())
      members.push_back({Json::string("$schema"), *meta});
    for (const Tokens* const* group = first; group != last;) {
      const Tokens* const* end = group + 1;
      while (end != last && token(end) == token(group)) ++end;
      const std::string& name = token(group);
      members.push_back({Json::string(name), assemble(group, end, depth + 1, *value.find(name))});
      group = end;
    }
    return Json::object(std::move(members));
  }
  // An array: the pointers resolved, so every token is an index in range.
  std::vector<std::pair<std::size_t, Json>> placed;
  std::size_t length = 0;
  for (const Tokens* const* group = first; group != last;) {
    const Tokens* const* end = group + 1;
    while (end != last && token(end) == token(group)) ++end;
    std::size_t index = std::stoull(token(group));
    placed.emplace_back(index, assemble(group, end, depth + 1, *value.at(index)));
    length = std::max(length, index + 1);
    group = end;
  }
  std::vector<Json> items(length);
  std::vector<bool> filled(length, false);
  for (auto& [index, item] : placed) {
    items[index] = std::move(item);
    filled[index] = true;
  }
  for (std::size_t i = 0; i < length; ++i)
    if (!filled[i]) items[i] = empty_like(*value.at(i));
  return Json::array(std::move(items));
}

}  // namespace

// One reference text as the cache knows it: its part, scanned on first need.
struct HydrationCache::Part {
  std::string_view text;  // the key of its entry in the cache
  bool scanned = false;
  bool failed = false;  // the text, or something met inside its part, fails
  std::string pointer;
  Tokens tokens;
  std::vector<Part*> refs;  // the texts met inside the part, followed from it
  Part* same = nullptr;     // the text that names the same pointer and was scanned first
  Part* next = nullptr;     // the text of the part's own "$ref" (or pointer "$dynamicRef"), when it holds one
  std::uint64_t visit = 0;  // the hydration that last reached it
  std::uint64_t chain_visit = 0;  // the hydration whose look for loops last passed it
  Part* chain_start = nullptr;    // where that look started
};

struct HydrationCache::State {
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  Json root;  // held, so that its node, which identifies it, stays its own
  std::unordered_map<std::string, Part, Hash, std::equal_to<>> parts;
  std::unordered_map<std::string_view, Part*> by_pointer;  // the scanned part of each pointer
  std::uint64_t visits = 0;
  Walk scanner{root, std::nullopt};  // reused for every part

  Part& part(std::string_view text) {
    auto found = parts.find(text);
    if (found == parts.end()) {
      found = parts.try_emplace(std::string(text)).first;
      found->second.text = found->first;
    }
    return found->second;
  }

  // Resolves the part's pointer and lists the texts met inside it. A
  // failure anywhere only marks the part: the caller then hydrates without
  // the cache, whose walk reports the failure it meets first.
  void scan(Part& p) {
    p.scanned = true;
    std::string_view text = p.text;
    if (text.size() < 2 || text[0] != '#' || text[1] != '/') {
      p.failed = true;
      return;
    }
    p.pointer = percent_decode_bytes(text.substr(1));
    const Json* target = utf8_valid_prefix(p.pointer) == p.pointer.size() ? pointer_lookup(root, p.pointer) : nullptr;
    if (target == nullptr || Walk::token_count(p.pointer) > kMaxPointerTokens) {
      p.failed = true;
      return;
    }
    if (auto [known, fresh] = by_pointer.try_emplace(p.pointer, &p); !fresh) {
      p.same = known->second;  // another spelling of a pointer already scanned
      return;
    }
    p.tokens = split_pointer(p.pointer);
    if (const Json* ref = next_reference(*target)) p.next = &part(ref->str());
    scanner.restart();
    scanner.add_part(*target, p.pointer);
    if (!scanner.run()) {
      p.failed = true;
      return;
    }
    for (std::string_view met : scanner.met()) p.refs.push_back(&part(met));
  }

  // The pointers `schema` reaches, or nothing when some reference on the
  // way fails or the parts reached hold a loop of "$ref" objects. Reaching
  // is the walk's: the texts met in the schema's own values, then,
  // transitively, those met in the parts they name.
  bool reach(const Json& schema, std::vector<const Tokens*>& out) {
    Walk own(root, std::nullopt);
    own.add(schema);
    if (!own.run()) return false;
    std::uint64_t visit = ++visits;
    std::vector<Part*> stack;
    std::vector<Part*> reached;
    for (std::string_view text : own.met()) stack.push_back(&part(text));
    for (Part* p : stack) p->visit = visit;
    while (!stack.empty()) {
      Part* p = stack.back();
      stack.pop_back();
      if (!p->scanned) scan(*p);
      if (p->same != nullptr) {
        p = p->same;
        if (p->visit == visit) continue;
        p->visit = visit;
      }
      if (p->failed) return false;
      out.push_back(&p->tokens);
      reached.push_back(p);
      for (Part* next : p->refs) {
        if (next->visit == visit) continue;
        next->visit = visit;
        stack.push_back(next);
      }
    }
    // Each part names at most one next, so a look from each part reached,
    // stopping where an earlier look passed, finds every loop in one pass.
    for (Part* start : reached) {
      for (Part* p = start; p != nullptr; p = p->next) {
        if (!p->scanned) scan(*p);
        if (p->same != nullptr) p = p->same;
        if (p->failed) return false;
        if (p->chain_visit == visit) {
          if (p->chain_start == start) return false;
          break;
        }
        p->chain_visit = visit;
        p->chain_start = start;
      }
    }
    return true;
  }
};

HydrationCache::HydrationCache() : state_(std::make_unique<State>()) {}
HydrationCache::~HydrationCache() = default;

std::expected<Json, HydrationError> hydrate_schema(Json schema, const Json& root, Draft draft, HydrationCache* cache) {
  std::vector<Tokens> owned;
  std::vector<const Tokens*> pointers;
  if (cache != nullptr && (root.identity() == nullptr || cache->state_->root.identity() != root.identity())) {
    // A cache learns one root document; a new root starts it afresh.
    cache->state_->parts.clear();
    cache->state_->by_pointer.clear();
    cache->state_->root = root;
  }
  if (cache == nullptr || !cache->state_->reach(schema, pointers)) {
    pointers.clear();
    Walk walk(root, draft);
    walk.add(schema);
    if (auto done = walk.run(); !done) return std::unexpected(std::move(done.error()));
    owned.reserve(walk.pointers().size());
    for (const std::string& pointer : walk.pointers()) owned.push_back(split_pointer(pointer));
    for (const Tokens& tokens : owned) pointers.push_back(&tokens);
  }
  if (pointers.empty() || !schema.is_object() || !root.is_object()) return schema;

  std::sort(pointers.begin(), pointers.end(), [](const Tokens* a, const Tokens* b) { return *a < *b; });
  // Equal pointers and the pointers below one named whole go: a part copied
  // whole already holds everything below it, and sorted order puts those
  // right after it.
  std::vector<const Tokens*> kept;
  for (const Tokens* tokens : pointers) {
    if (!kept.empty() && tokens->size() >= kept.back()->size() &&
        std::equal(kept.back()->begin(), kept.back()->end(), tokens->begin()))
      continue;
    kept.push_back(tokens);
  }
  Json mirror = assemble(kept.data(), kept.data() + kept.size(), 0, root);
  for (const JsonMember& member : mirror.members()) schema.set(member.name(), member.value);
  return schema;
}

}  // namespace varnitel
