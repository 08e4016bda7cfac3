// Splitting a hydrated schema's printed lines into the schema and the
// component definitions that hydration copied into it, so the viewer can
// list the components below the schema instead of printing them inline.
//
// Splitting works on the printed lines, not on the JSON value, because the
// lines carry the coverage entries (and only the lines kept are shown); it
// reads the shape the printer gives each line, its key and its brackets,
// rather than parsing the text again. Two things keep it honest on real
// schemas:
// - brackets are counted outside JSON strings only, so a pattern such as
//   "^[^}]*$" does not shift a block's end;
// - a line begins a component only inside the definitions container
//   ("components"/"schemas", else "definitions"), and only the top-level
//   container members are left out of the main lines, so a property that
//   shares a component's name, or is called "definitions", stays where it
//   is.
// A component is shown between a "{" and a "}" line that carry the entry
// of its name's line, its own lines indented relative to them; its figure
// counts each of its keywords once. Components and the main lines are kept
// as positions in the printed schema, so splitting copies no line.
// Tested by tests/cpp/reports/html_schema_view_test.cc.

#include <algorithm>  // std::lower_bound, std::equal

#include "openapi/reports/html/html_parts.h"
#include "support/utf8.h"

namespace varnitel::html {
namespace {

unsigned hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}

std::size_t leading_spaces(std::string_view text) noexcept {
  std::size_t n = 0;
  while (n < text.size() && text[n] == ' ') n += 1;
  return n;
}

// Keys of the open containers, the root's first ("" for array elements).
class KeyStack {
 public:
  void update(const PrintedLine& shape) {
    for (int i = shape.closes; i < shape.opens; ++i)
      keys_.push_back(i == shape.closes && shape.has_key ? shape.key : std::string_view());
    for (int i = shape.opens; i < shape.closes && !keys_.empty(); ++i) keys_.pop_back();
  }
  bool at(std::span<const std::string_view> path) const {
    return keys_.size() == path.size() + 1 && std::equal(path.begin(), path.end(), keys_.begin() + 1);
  }
  std::size_t depth() const noexcept { return keys_.size(); }

 private:
  std::vector<std::string_view> keys_;  // views of the schema's member names
};

// A line that only closes a bracket ("}", "},", "]", "],") repeats the
// entry of the line that opened it, so it is not counted again.
void count_line(ReferencedComponent& component, const PrintedLine& line) {
  if (line.entry == nullptr || line.entry->kind != EntryKind::Keyword) return;
  if (line.closes > 0 && line.opens == 0 && !line.has_key) return;
  component.total += 1;
  if (strictly_covered(*line.entry)) component.covered += 1;
}

// Blocks of the components named `names` (sorted), by position in `names`.
std::vector<std::optional<ReferencedComponent>> collect_blocks(const PrintedSchema& printed,
                                                               std::span<const std::string_view> names,
                                                               std::span<const std::string_view> container) {
  std::vector<std::optional<ReferencedComponent>> blocks(names.size());
  struct Open {
    bool active = false;
    std::size_t index = 0;
    ReferencedComponent component;
    int depth = 0;
  };
  Open open;  // the block being collected, when active
  KeyStack stack;
  const auto line_count = static_cast<std::uint32_t>(printed.lines.size());
  for (std::uint32_t at = 0; at < line_count; ++at) {
    const PrintedLine& line = printed.lines[at];
    if (open.active) {
      if (open.depth + line.opens <= line.closes) {
        open.component.end = at;
        blocks[open.index] = open.component;
        open.active = false;
      } else {
        open.depth += line.opens - line.closes;
        count_line(open.component, line);
      }
    } else if (line.has_key && stack.at(container)) {
      auto found = std::lower_bound(names.begin(), names.end(), line.key);
      auto index = static_cast<std::size_t>(found - names.begin());
      if (found != names.end() && *found == line.key && !blocks[index]) {
        ReferencedComponent component;
        component.name = *found;
        component.entry = line.entry;
        std::string_view text = printed.line_text(line);
        if (line.opens > line.closes) {
          component.first = at + 1;
          component.strip = static_cast<std::uint32_t>(leading_spaces(text));
          open = Open{true, index, component, 1};
        } else {
          // The whole value on the name's line: {}, [], true, ...
          std::string_view value = text.substr(line.value_at);
          if (value.ends_with(',')) value.remove_suffix(1);
          component.on_name_line = true;
          component.value = value;
          count_line(component, line);
          blocks[index] = component;
        }
      }
    }
    stack.update(line);
  }
  return blocks;  // a block still open at the end is dropped
}

// The schema's lines without its top-level "components" and "definitions",
// as ranges of line numbers.
std::vector<std::pair<std::uint32_t, std::uint32_t>> main_lines(const PrintedSchema& printed) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> kept;
  KeyStack stack;
  bool skipping = false;  // inside a left-out member, until the depth is back at the root's
  const auto line_count = static_cast<std::uint32_t>(printed.lines.size());
  for (std::uint32_t at = 0; at < line_count; ++at) {
    const PrintedLine& line = printed.lines[at];
    bool skip = skipping;
    if (!skip && stack.depth() == 1 && line.has_key && (line.key == "components" || line.key == "definitions")) {
      skip = true;
      skipping = line.opens > line.closes;
    }
    stack.update(line);
    if (skipping && stack.depth() <= 1) skipping = false;
    if (skip) continue;
    if (!kept.empty() && kept.back().second == at)
      kept.back().second = at + 1;
    else
      kept.emplace_back(at, at + 1);
  }
  return kept;
}

}  // namespace

std::size_t read_json_string(std::string_view text, std::string& key) {
  key.clear();
  if (text.empty() || text[0] != '"') return 0;
  char32_t high = 0;  // a high surrogate waiting for its pair
  for (std::size_t i = 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      key += c;
      continue;
    }
    if (++i >= text.size()) return 0;
    switch (text[i]) {
      case 'b': key += '\b'; break;
      case 'f': key += '\f'; break;
      case 'n': key += '\n'; break;
      case 'r': key += '\r'; break;
      case 't': key += '\t'; break;
      case 'u': {
        if (i + 4 >= text.size()) return 0;
        char32_t unit = 0;
        for (std::size_t k = 1; k <= 4; ++k) {
          unsigned digit = hex_value(text[i + k]);
          if (digit > 15) return 0;
          unit = unit * 16 + digit;
        }
        i += 4;
        if (unit >= 0xD800 && unit < 0xDC00) {
          high = unit;
          continue;
        }
        if (unit >= 0xDC00 && unit < 0xE000) {
          utf8_append(key, high != 0 ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
        } else {
          utf8_append(key, unit);
        }
        break;
      }
      default: key += text[i]; break;  // \" \\ \/
    }
    high = 0;
  }
  return 0;
}

SchemaView split_referenced_components(const PrintedSchema& printed, const Json& schema) {
  SchemaView view;
  if (!schema.is_object() || schema.empty()) return view;

  static constexpr std::string_view kComponentsSchemas[] = {"components", "schemas"};
  static constexpr std::string_view kDefinitions[] = {"definitions"};
  const Json* container = nullptr;
  std::span<const std::string_view> container_path;
  const Json* components = schema.find("components");
  if (components != nullptr && components->is_object() && !components->empty() && components->contains("schemas")) {
    container = components->find("schemas");
    container_path = kComponentsSchemas;
  } else if ((container = schema.find("definitions")) != nullptr) {
    container_path = kDefinitions;
  }
  if (container == nullptr) return view;

  std::vector<std::string_view> names;  // sorted, as the value holds its members
  for (const JsonMember& member : container->members()) names.push_back(member.name());

  std::optional<std::string_view> root_name;
  if (const Json* ref = schema.find("$ref"); ref != nullptr && ref->is_string()) {
    std::string_view text = ref->str();
    std::size_t slash = text.rfind('/');
    root_name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  }

  std::vector<std::optional<ReferencedComponent>> blocks;
  if (!names.empty()) blocks = collect_blocks(printed, names, container_path);
  auto block_of = [&](std::string_view name) -> std::optional<ReferencedComponent>* {
    auto found = std::lower_bound(names.begin(), names.end(), name);
    if (found == names.end() || *found != name) return nullptr;
    auto& block = blocks[static_cast<std::size_t>(found - names.begin())];
    return block ? &block : nullptr;
  };

  if (root_name) {
    auto* root = block_of(*root_name);
    if (root == nullptr) return view;
    view.kind = names.size() == 1 ? SchemaView::Kind::SingleRef : SchemaView::Kind::MultiRef;
    view.root = **root;
    root->reset();
    if (view.kind == SchemaView::Kind::MultiRef)
      for (auto& block : blocks)
        if (block) view.components.push_back(*block);
    return view;
  }
  view.kind = SchemaView::Kind::WithComponents;
  view.main = main_lines(printed);
  for (auto& block : blocks)
    if (block) view.components.push_back(*block);
  return view;
}

}  // namespace varnitel::html
