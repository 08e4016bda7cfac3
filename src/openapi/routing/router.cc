// The path router. Tested by tests/cpp/openapi/openapi_router_test.cc.

#include "openapi/routing/router.h"

#include <algorithm>  // std::count, std::lower_bound
#include <array>      // std::array
#include <optional>   // std::optional
#include <utility>    // std::pair

namespace varnitel {

struct PathRouter::Segment {
  enum class Kind : std::uint8_t { Literal, Param, CatchAll } kind = Kind::Literal;
  std::string prefix;  // the whole text of a literal segment
  std::string name;
  std::string suffix;
};

namespace {

using Segment = PathRouter::Segment;

struct Parsed {
  std::vector<Segment> segments;
  RouteInsertOutcome error = RouteInsertOutcome::Inserted;
};

// One piece between slashes. `last` says whether a catch-all may stand here.
RouteInsertOutcome parse_piece(std::string_view piece, bool last, Segment& out) {
  std::string literal;
  bool has_param = false;
  for (std::size_t i = 0; i < piece.size();) {
    char c = piece[i];
    if (c == '}') {
      if (i + 1 < piece.size() && piece[i + 1] == '}') {
        literal.push_back('}');
        i += 2;
        continue;
      }
      return RouteInsertOutcome::InvalidParam;
    }
    if (c != '{') {
      literal.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 < piece.size() && piece[i + 1] == '{') {
      literal.push_back('{');
      i += 2;
      continue;
    }
    std::size_t close = i + 1;
    while (close < piece.size() && piece[close] != '}' && piece[close] != '{') ++close;
    if (close == piece.size() || piece[close] == '{') return RouteInsertOutcome::InvalidParam;
    std::string_view name = piece.substr(i + 1, close - i - 1);
    if (has_param) return RouteInsertOutcome::MultipleParams;
    bool catch_all = !name.empty() && name[0] == '*';
    std::string_view bare = catch_all ? name.substr(1) : name;
    if (bare.empty() || bare.find('*') != std::string_view::npos) return RouteInsertOutcome::InvalidParam;
    if (catch_all) {
      if (!last || i != 0 || close + 1 != piece.size()) return RouteInsertOutcome::InvalidCatchAll;
      out.kind = Segment::Kind::CatchAll;
      out.name = std::string(bare);
      return RouteInsertOutcome::Inserted;
    }
    has_param = true;
    out.kind = Segment::Kind::Param;
    out.prefix = std::move(literal);
    out.name = std::string(bare);
    literal.clear();
    i = close + 1;
  }
  if (has_param)
    out.suffix = std::move(literal);
  else
    out.prefix = std::move(literal);
  return RouteInsertOutcome::Inserted;
}

Parsed parse_route(std::string_view route) {
  Parsed parsed;
  std::size_t params = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t slash = route.find('/', start);
    bool last = slash == std::string_view::npos;
    std::string_view piece = route.substr(start, last ? std::string_view::npos : slash - start);
    Segment segment;
    if (RouteInsertOutcome error = parse_piece(piece, last, segment); error != RouteInsertOutcome::Inserted) {
      parsed.error = error;
      return parsed;
    }
    if (segment.kind == Segment::Kind::Param && ++params > PathRouter::kMaxParams) {
      parsed.error = RouteInsertOutcome::InvalidParam;
      return parsed;
    }
    parsed.segments.push_back(std::move(segment));
    if (last) return parsed;
    start = slash + 1;
  }
}

// The child of the literal segment `text` among a node's `literals`
// (sorted by text), or 0.
std::uint32_t literal_child(const std::vector<std::pair<std::string, std::uint32_t>>& literals,
                            std::string_view text) {
  auto at = std::lower_bound(literals.begin(), literals.end(), text,
                             [](const auto& entry, std::string_view t) { return entry.first < t; });
  return at != literals.end() && at->first == text ? at->second : 0;
}

}  // namespace

PathRouter::PathRouter() { nodes_.emplace_back(); }

std::uint32_t PathRouter::child_for(std::uint32_t node, const Segment& segment) {
  auto fresh = [this]() {
    nodes_.emplace_back();
    return static_cast<std::uint32_t>(nodes_.size() - 1);
  };
  if (segment.kind == Segment::Kind::Literal) {
    auto& literals = nodes_[node].literals;
    auto at = std::lower_bound(literals.begin(), literals.end(), segment.prefix,
                               [](const auto& entry, const std::string& text) { return entry.first < text; });
    if (at != literals.end() && at->first == segment.prefix) return at->second;
    std::size_t offset = static_cast<std::size_t>(at - literals.begin());
    std::uint32_t child = fresh();
    auto& list = nodes_[node].literals;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(offset), {segment.prefix, child});
    return child;
  }
  if (segment.prefix.empty() && segment.suffix.empty()) {
    if (nodes_[node].param == 0) {
      std::uint32_t child = fresh();
      nodes_[node].param = child;
    }
    return nodes_[node].param;
  }
  for (const Affixed& affixed : nodes_[node].affixed)
    if (affixed.prefix == segment.prefix && affixed.suffix == segment.suffix) return affixed.child;
  std::uint32_t child = fresh();
  auto& affixed = nodes_[node].affixed;
  std::size_t weight = segment.prefix.size() + segment.suffix.size();
  auto at = std::find_if(affixed.begin(), affixed.end(),
                         [&](const Affixed& a) { return a.prefix.size() + a.suffix.size() < weight; });
  affixed.insert(at, Affixed{segment.prefix, segment.suffix, child});
  return child;
}

RouteInsertResult PathRouter::insert(std::string_view route, std::string value) {
  Parsed parsed = parse_route(route);
  if (parsed.error != RouteInsertOutcome::Inserted) return {parsed.error, {}, {}};
  // Find the slot first, creating nodes only when it is free: a refused
  // route leaves the trie as it was.
  std::uint32_t node = 0;
  bool present = true;
  for (const Segment& segment : parsed.segments) {
    if (segment.kind == Segment::Kind::CatchAll) break;
    std::uint32_t next = 0;
    const Node& current = nodes_[node];
    if (segment.kind == Segment::Kind::Literal) {
      next = literal_child(current.literals, segment.prefix);
    } else if (segment.prefix.empty() && segment.suffix.empty()) {
      next = current.param;
    } else {
      for (const Affixed& affixed : current.affixed)
        if (affixed.prefix == segment.prefix && affixed.suffix == segment.suffix) next = affixed.child;
    }
    if (next == 0) {
      present = false;
      break;
    }
    node = next;
  }
  if (present) {
    bool catch_all = parsed.segments.back().kind == Segment::Kind::CatchAll;
    std::int32_t taken = catch_all ? nodes_[node].catch_all : nodes_[node].route;
    if (taken >= 0) {
      const Route& earlier = routes_[static_cast<std::size_t>(taken)];
      return {RouteInsertOutcome::Conflict, earlier.text, earlier.value};
    }
  }

  Route entry{.text = std::string(route), .value = std::move(value), .param_names = {}};
  node = 0;
  for (const Segment& segment : parsed.segments) {
    if (segment.kind != Segment::Kind::Literal) entry.param_names.push_back(segment.name);
    if (segment.kind == Segment::Kind::CatchAll) break;
    node = child_for(node, segment);
  }
  auto index = static_cast<std::int32_t>(routes_.size());
  if (parsed.segments.back().kind == Segment::Kind::CatchAll)
    nodes_[node].catch_all = index;
  else
    nodes_[node].route = index;
  routes_.push_back(std::move(entry));
  return {};
}

// The walk keeps one frame per segment matched so far and at most one
// value per frame (a catch-all's last): a request's path fits the buffers
// on the stack, so a lookup allocates only its answer; a path of more
// segments takes them from the heap. Segments are found as the walk
// descends, each frame knowing where its own begins.
//
// The branch the walk takes first at every node (the literal, else the
// first affixed parameter that fits, else the parameter) is its answer
// whenever it ends at a route, which is where most requests' paths end:
// it is followed first, without frames, and the walk that backtracks runs
// only where it does not.
std::optional<RouteMatch> PathRouter::lookup(std::string_view path) const {
  const std::size_t done = path.size() + 1;
  auto answer = [&](std::int32_t route, const std::string_view* values, std::size_t held) {
    const Route& r = routes_[static_cast<std::size_t>(route)];
    RouteMatch match{.value = &r.value, .params = {}};
    match.params.reserve(held);
    for (std::size_t i = 0; i < held; ++i) match.params.emplace_back(r.param_names[i], values[i]);
    return match;
  };
  // The segment that begins at `start`, and where the next one begins
  // (`done` after the last).
  auto segment_at = [&](std::size_t start) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    return std::pair{path.substr(start, end - start), end + 1};
  };
  // The value of `affixed`'s parameter in `text`, when its prefix and
  // suffix fit around a value that is not empty.
  auto fitted = [](const Affixed& affixed, std::string_view text) -> std::optional<std::string_view> {
    std::size_t fixed = affixed.prefix.size() + affixed.suffix.size();
    if (text.size() <= fixed || !text.starts_with(affixed.prefix) || !text.ends_with(affixed.suffix))
      return std::nullopt;
    return text.substr(affixed.prefix.size(), text.size() - fixed);
  };
  {
    // A node is reached through at most kMaxParams parameters.
    std::array<std::string_view, kMaxParams> values;
    std::size_t held = 0;
    std::uint32_t at = 0;
    for (std::size_t start = 0;;) {
      const Node& node = nodes_[at];
      if (start == done) {
        if (node.route >= 0) return answer(node.route, values.data(), held);
        break;
      }
      auto [text, next] = segment_at(start);
      start = next;
      if (std::uint32_t child = literal_child(node.literals, text)) {
        at = child;
        continue;
      }
      std::uint32_t child = 0;
      for (const Affixed& affixed : node.affixed)
        if (std::optional<std::string_view> value = fitted(affixed, text)) {
          child = affixed.child;
          text = *value;
          break;
        }
      if (child == 0 && !text.empty()) child = node.param;
      if (child == 0 || held == values.size()) break;
      values[held++] = text;
      at = child;
    }
  }
  struct Frame {
    std::uint32_t node;
    std::uint32_t affixed;
    std::size_t start;  // of this frame's segment; `done` once every segment is matched
    std::size_t base;   // values held before this frame's own value
    std::uint8_t stage;
  };
  constexpr std::size_t kSegments = 32;
  const std::size_t segments = 1 + static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'));
  std::array<Frame, kSegments + 1> frame_buffer;
  std::array<std::string_view, kSegments + 1> value_buffer;
  std::vector<Frame> frame_heap;
  std::vector<std::string_view> value_heap;
  Frame* frames = frame_buffer.data();
  std::string_view* values = value_buffer.data();
  if (segments > kSegments) {
    frame_heap.resize(segments + 1);
    value_heap.resize(segments + 1);
    frames = frame_heap.data();
    values = value_heap.data();
  }
  std::size_t top = 0;
  std::size_t held = 0;
  auto push = [&](std::uint32_t node, std::size_t start, std::size_t base) {
    frames[top++] = Frame{node, 0, start, base, 0};
  };
  auto found = [&](std::int32_t route) { return answer(route, values, held); };
  push(0, 0, 0);
  while (top > 0) {
    Frame& frame = frames[top - 1];
    const Node& node = nodes_[frame.node];
    if (frame.start == done) {
      if (node.route >= 0) return found(node.route);
      held = frame.base;
      --top;
      continue;
    }
    auto [text, next] = segment_at(frame.start);
    std::size_t base = held;
    switch (frame.stage) {
      case 0: {
        frame.stage = 1;
        if (std::uint32_t child = literal_child(node.literals, text)) push(child, next, base);
        continue;
      }
      case 1: {
        bool pushed = false;
        while (!pushed && frame.affixed < node.affixed.size())
          if (std::optional<std::string_view> value = fitted(node.affixed[frame.affixed++], text)) {
            values[held++] = *value;
            pushed = true;
          }
        if (!pushed) {
          frame.stage = 2;
          continue;
        }
        push(node.affixed[frame.affixed - 1].child, next, base);
        continue;
      }
      case 2:
        frame.stage = 3;
        if (node.param != 0 && !text.empty()) {
          values[held++] = text;
          push(node.param, next, base);
        }
        continue;
      case 3: {
        frame.stage = 4;
        std::string_view rest = path.substr(frame.start);
        if (node.catch_all >= 0 && !rest.empty()) {
          values[held++] = rest;
          return found(node.catch_all);
        }
        continue;
      }
      default:
        held = frame.base;
        --top;
        continue;
    }
  }
  return std::nullopt;
}

}  // namespace varnitel
