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
// Work is bounded by the schema plus, per distinct reference text, the part
// it names. Tested by tests/cpp/hydration/hydration_hydrate_test.cc.

#include "hydration/hydrate.h"

#include <algorithm>      // std::sort, std::unique
#include <cstdint>        // std::uint32_t
#include <deque>          // std::deque
#include <string_view>    // std::string_view
#include <unordered_set>  // std::unordered_set
#include <utility>        // std::pair
#include <vector>         // std::vector

#include "json/pointer.h"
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

std::string percent_decode_bytes(std::string_view text) {
  std::string out;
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
  return out;
}

// Length of the invalid UTF-8 sequence at `at`: the maximal subpart that
// cannot start a character, or 0 when the text ends inside a sequence that
// could still have been valid.
std::size_t invalid_sequence_length(std::string_view s, std::size_t at) noexcept {
  auto b = static_cast<unsigned char>(s[at]);
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1;
  } else if (b == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
    need = 2;
  } else if (b == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b >= 0xF1 && b <= 0xF3) {
    need = 3;
  } else if (b == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    return 1;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (at + i >= s.size()) return 0;
    auto c = static_cast<unsigned char>(s[at + i]);
    if (c < (i == 1 ? lo : 0x80) || c > (i == 1 ? hi : 0xBF)) return i;
  }
  return need + 1;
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
  std::string_view text;  // pointer (top) or member name
  std::size_t index;
  bool is_index;
};

class Walk {
 public:
  explicit Walk(const Json& root) : root_(root) { links_.push_back({0, {}, 0, false}); }

  std::expected<void, HydrationError> run(const Json& schema) {
    push(schema, 0);
    while (!stack_.empty()) {
      auto [value, path] = stack_.back();
      stack_.pop_back();
      if (value->is_array()) {
        std::size_t index = 0;
        for (const Json& item : value->items()) {
          if (item.is_array() || item.is_object())
            push(item, path == 0 ? 0 : link(path, {}, index, true));
          ++index;
        }
        continue;
      }
      const Json* ref = value->find("$ref");
      if (ref != nullptr && ref->is_string()) {
        std::string_view text = ref->str();
        if (text.size() < 2 || text[0] != '#' || text[1] != '/')
          return std::unexpected(failure(HydrationErrorKind::NotLocal, text));
        std::string pointer = percent_decode_bytes(text.substr(1));
        std::size_t valid = utf8_valid_prefix(pointer);
        if (valid != pointer.size()) {
          HydrationError error = failure(HydrationErrorKind::InvalidUtf8, {});
          error.valid_up_to = valid;
          error.error_length = invalid_sequence_length(pointer, valid);
          return std::unexpected(std::move(error));
        }
        if (path != 0 && is_within(spell(path), pointer)) continue;
        if (seen_.insert(text).second) {
          const Json* target = pointer_lookup(root_, pointer);
          if (target == nullptr || token_count(pointer) > kMaxPointerTokens)
            return std::unexpected(failure(HydrationErrorKind::Unresolved, text));
          pointers_.push_back(std::move(pointer));
          push(*target, link(0, pointers_.back(), 0, false));
        }
      }
      for (const JsonMember& member : value->members()) {
        const Json& child = member.value;
        if (child.is_array() || child.is_object())
          push(child, path == 0 ? 0 : link(path, member.name(), 0, false));
      }
    }
    return {};
  }

  const std::deque<std::string>& pointers() const { return pointers_; }

 private:
  void push(const Json& value, std::uint32_t path) { stack_.push_back({&value, path}); }

  std::uint32_t link(std::uint32_t parent, std::string_view text, std::size_t index, bool is_index) {
    links_.push_back({parent, text, index, is_index});
    return static_cast<std::uint32_t>(links_.size() - 1);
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

  static bool is_within(std::string_view path, std::string_view pointer) {
    if (path.size() < pointer.size() || path.substr(0, pointer.size()) != pointer) return false;
    return path.size() == pointer.size() || path[pointer.size()] == '/';
  }

  static std::size_t token_count(std::string_view pointer) {
    return static_cast<std::size_t>(std::count(pointer.begin(), pointer.end(), '/'));
  }

  const Json& root_;
  std::vector<std::pair<const Json*, std::uint32_t>> stack_;
  std::vector<PathLink> links_;
  std::unordered_set<std::string_view> seen_;
  std::deque<std::string> pointers_;  // stable: links point into them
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
Json assemble(const Tokens* first, const Tokens* last, std::size_t depth, const Json& value) {
  if (first->size() == depth) return value;  // named whole; descendants were dropped
  if (value.is_object()) {
    std::vector<JsonMember> members;
    for (const Tokens* group = first; group != last;) {
      const Tokens* end = group + 1;
      while (end != last && (*end)[depth] == (*group)[depth]) ++end;
      const std::string& name = (*group)[depth];
      members.push_back({Json::string(name), assemble(group, end, depth + 1, *value.find(name))});
      group = end;
    }
    return Json::object(std::move(members));
  }
  // An array: the pointers resolved, so every token is an index in range.
  std::vector<std::pair<std::size_t, Json>> placed;
  std::size_t length = 0;
  for (const Tokens* group = first; group != last;) {
    const Tokens* end = group + 1;
    while (end != last && (*end)[depth] == (*group)[depth]) ++end;
    std::size_t index = std::stoull((*group)[depth]);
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

std::expected<Json, HydrationError> hydrate_schema(Json schema, const Json& root) {
  Walk walk(root);
  if (auto done = walk.run(schema); !done) return std::unexpected(std::move(done.error()));
  if (walk.pointers().empty() || !schema.is_object() || !root.is_object()) return schema;

  std::vector<Tokens> pointers;
  pointers.reserve(walk.pointers().size());
  for (const std::string& pointer : walk.pointers()) pointers.push_back(split_pointer(pointer));
  std::sort(pointers.begin(), pointers.end());
  pointers.erase(std::unique(pointers.begin(), pointers.end()), pointers.end());
  // A part copied whole already holds everything below it; sorted order puts
  // those descendants right after it.
  std::vector<Tokens> kept;
  for (Tokens& tokens : pointers) {
    if (!kept.empty() && tokens.size() > kept.back().size() &&
        std::equal(kept.back().begin(), kept.back().end(), tokens.begin()))
      continue;
    kept.push_back(std::move(tokens));
  }
  Json mirror = assemble(kept.data(), kept.data() + kept.size(), 0, root);
  for (const JsonMember& member : mirror.members()) schema.set(member.name(), member.value);
  return schema;
}

}  // namespace varnitel
