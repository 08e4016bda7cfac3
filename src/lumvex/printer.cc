// The annotated schema printer.
//
// The value is printed in the two-space pretty form with an explicit stack of
// open containers, so no schema depth can exhaust the call stack. Beside the
// text the printer keeps the path of the value being printed as a JSON
// pointer, one segment per open container, pushed when a container's first
// member starts, replaced for each following member and popped when it
// closes. A line ends just before a new one starts; at that moment the path
// names the value the line's last character belongs to, and the line takes
// the map's entry there, or is left out (annotations, vendor extensions,
// discriminators, example values).
//
// Lines are printed into one shared text with their entries as pointers
// into the map (`print_schema_lines`); `render_schema_lines` copies them
// out, bracket lines up to 128 spaces deep as views of static text.
//
// Tested by tests/cpp/lumvex/lumvex_printer_test.cc.

#include "lumvex/printer.h"

#include <array>       // std::array
#include <charconv>    // std::to_chars
#include <cstdint>     // UINT32_MAX
#include <functional>  // std::hash

#include "json/pointer.h"
#include "support/panic.h"

namespace varnitel {

namespace {

constexpr std::size_t kStaticIndent = 128;

// 128 spaces followed by the bracket text.
template <std::size_t N>
constexpr std::array<char, kStaticIndent + N - 1> indented(const char (&bracket)[N]) {
  std::array<char, kStaticIndent + N - 1> out{};
  for (std::size_t i = 0; i < kStaticIndent; ++i) out[i] = ' ';
  for (std::size_t i = 0; i + 1 < N; ++i) out[kStaticIndent + i] = bracket[i];
  return out;
}

constexpr auto kOpenObject = indented("{");
constexpr auto kCloseObject = indented("}");
constexpr auto kOpenArray = indented("[");
constexpr auto kCloseArray = indented("]");
constexpr auto kCloseObjectComma = indented("},");
constexpr auto kCloseArrayComma = indented("],");

// The static view of `text` when it is spaces then one of the bracket texts.
std::string_view static_bracket_line(std::string_view text) {
  std::size_t indent = text.find_first_not_of(' ');
  if (indent == std::string_view::npos || indent > kStaticIndent) return {};
  std::string_view rest = text.substr(indent);
  auto view = [&](const auto& fixed) {
    return std::string_view(fixed.data() + kStaticIndent - indent, indent + rest.size());
  };
  if (rest == "{") return view(kOpenObject);
  if (rest == "}") return view(kCloseObject);
  if (rest == "[") return view(kOpenArray);
  if (rest == "]") return view(kCloseArray);
  if (rest == "},") return view(kCloseObjectComma);
  if (rest == "],") return view(kCloseArrayComma);
  return {};
}

// A JSON string: unchanged stretches are appended whole.
void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, start, i - start);
    start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(text, start);
  out += '"';
}

// The schema's values are scattered over the heap, and walking them was
// most of the printer's time in cache misses: the children of a container
// are prefetched a few members ahead of the one being printed. (A plain
// __builtin_prefetch in a helper has no effect the optimiser must keep, so
// the helper's calls were dropped; the volatile form stays.)
constexpr std::size_t kPrefetchAhead = 8;

void prefetch(const void* address) noexcept {
  if (address == nullptr) return;
#if defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(address)));
#else
  __builtin_prefetch(address);
#endif
}

void prefetch_child(const Json& container, std::size_t i) noexcept {
  if (i >= container.size()) return;
  if (container.is_object()) {
    const JsonMember& member = container.members()[i];
    prefetch(member.key.identity());
    prefetch(member.value.identity());
  } else {
    prefetch(container.items()[i].identity());
  }
}

bool is_named_container_key(std::string_view key) {
  return key == "$defs" || key == "properties" || key == "definitions" || key == "dependentSchemas" ||
         key == "patternProperties";
}

bool is_vendor_or_discriminator(std::string_view key) {
  return key == "discriminator" || (key.size() >= 2 && key.starts_with("x-") && key != "x-nullable");
}

// Prints first, looking nothing up: each value's pointer is kept, and each
// line remembers its value. The entries are then matched in one sequential
// walk over the map, every path looked up in a small table of the printed
// pointers, which stays in cache: looking each pointer up in the map as it
// was printed cost a few cache misses per line, most of the printer's time
// on large schemas. Last, the lines are kept or left out.
class Printer {
 public:
  Printer(const KeywordCoverageMap& map, PrintedSchema& out) : map_(map), out_(out) {
    out_.text.clear();
    out_.lines.clear();
    out_.pointers.clear();
    out_.values.clear();
    out_.line_values.clear();
  }

  void print(const Json& root);

 private:
  using Value = PrintedSchema::Value;
  struct Segment {
    std::string_view key;  // for object members
    bool is_key;
    std::size_t start;    // where the segment's "/" begins in pointer_
    std::uint32_t value;  // its entry in out_.values
  };
  struct Open {
    const Json* container;
    std::size_t next;  // index of the member or element being printed
  };

  void flush();
  std::uint32_t add_value(std::uint32_t parent, bool left_out, bool below_left_out);
  void match_entries();
  void keep_lines();
  void indent() { out_.text.append(2 * depth_, ' '); }
  void write_scalar(const Json& value);
  // Starts member or element `i` of the innermost open container: its
  // segment, indentation and key. Returns the value to print.
  const Json& start_child(std::size_t i, bool first);

  const KeywordCoverageMap& map_;
  PrintedSchema& out_;
  std::vector<Segment> segments_;
  std::vector<Open> open_;
  std::string pointer_;
  std::size_t depth_ = 0;
  std::size_t line_start_ = 0;  // where the line being printed begins in out_.text
  PrintedLine shape_;           // the shape of the line being printed
};

void Printer::write_scalar(const Json& value) {
  std::string& line = out_.text;
  switch (value.kind()) {
    case JsonKind::Null:
      line += "null";
      break;
    case JsonKind::Boolean:
      line += value.as_bool() ? "true" : "false";
      break;
    case JsonKind::Number:
      line += value.number_text();
      break;
    case JsonKind::String:
      write_string(line, value.str());
      break;
    case JsonKind::Array:
      line += "[]";
      shape_.opens = shape_.closes = 1;
      break;
    case JsonKind::Object:
      line += "{}";
      shape_.opens = shape_.closes = 1;
      break;
  }
}

std::uint32_t Printer::add_value(std::uint32_t parent, bool left_out, bool below_left_out) {
  if (out_.pointers.size() + pointer_.size() > UINT32_MAX || out_.values.size() >= UINT32_MAX)
    panic("Printed schema over 4 GiB");
  Value value{static_cast<std::uint32_t>(out_.pointers.size()),
              static_cast<std::uint32_t>(pointer_.size()),
              parent,
              std::hash<std::string_view>()(pointer_),
              left_out,
              below_left_out,
              false,
              nullptr};
  out_.pointers += pointer_;
  out_.values.push_back(value);
  return static_cast<std::uint32_t>(out_.values.size() - 1);
}

// Which lines of a value are shown without an entry: not those of an
// annotation, a vendor extension or discriminator (unless it names a
// property), or an element of an "examples" array, nor anything inside one.
const Json& Printer::start_child(std::size_t i, bool first) {
  const Json& container = *open_.back().container;
  Segment segment{};
  if (container.is_object()) {
    segment.is_key = true;
    segment.key = container.members()[i].name();
  }
  if (!first) {
    pointer_.resize(segments_.back().start);
    segments_.pop_back();
  }
  segment.start = pointer_.size();
  pointer_ += '/';
  if (segment.is_key) {
    write_pointer_token(pointer_, segment.key);
  } else {
    char digits[24];
    pointer_.append(digits, std::to_chars(digits, digits + sizeof digits, i).ptr);
  }
  const Segment* parent = segments_.empty() ? nullptr : &segments_.back();
  std::uint32_t parent_value = parent == nullptr ? 0 : parent->value;
  bool below = out_.values[parent_value].below_left_out;
  if (segment.is_key && is_vendor_or_discriminator(segment.key))
    below = below || !(parent != nullptr && parent->is_key && is_named_container_key(parent->key));
  if (!segment.is_key && parent != nullptr && parent->is_key && parent->key == "examples") below = true;
  bool annotation = segment.is_key && (segment.key == "title" || segment.key == "examples" ||
                                       segment.key == "deprecated" || segment.key == "description");
  segment.value = add_value(parent_value, below || annotation, below);
  segments_.push_back(segment);
  indent();
  if (container.is_object()) {
    write_string(out_.text, segment.key);
    out_.text += ": ";
    shape_.has_key = true;
    shape_.key = segment.key;
    shape_.value_at = static_cast<std::uint32_t>(out_.text.size() - line_start_);
    return container.members()[i].value;
  }
  return container.items()[i];
}

void Printer::print(const Json& root) {
  add_value(0, false, false);  // the root, at ""
  const Json* pending = &root;
  while (true) {
    if (pending != nullptr) {
      const Json& value = *pending;
      pending = nullptr;
      if ((value.is_object() || value.is_array()) && !value.empty()) {
        out_.text += value.is_object() ? '{' : '[';
        shape_.opens = 1;
        flush();
        ++depth_;
        open_.push_back({&value, 0});
        for (std::size_t i = 0; i < kPrefetchAhead; ++i) prefetch_child(value, i);
        pending = &start_child(0, true);
        continue;
      }
      write_scalar(value);
    }
    if (open_.empty()) break;
    Open& top = open_.back();
    if (++top.next < top.container->size()) {
      prefetch_child(*top.container, top.next + kPrefetchAhead - 1);
      out_.text += ',';
      flush();
      pending = &start_child(top.next, false);
      continue;
    }
    bool is_object = top.container->is_object();
    flush();
    pointer_.resize(segments_.back().start);
    segments_.pop_back();
    open_.pop_back();
    --depth_;
    indent();
    out_.text += is_object ? '}' : ']';
    shape_.closes = 1;
  }
  flush();
  match_entries();
  keep_lines();
}

// A line ends here: the path names the value its last character belongs
// to, that of the innermost segment (the root's without one).
void Printer::flush() {
  std::size_t end = out_.text.size();
  if (end > UINT32_MAX) panic("Printed schema over 4 GiB");
  shape_.begin = static_cast<std::uint32_t>(line_start_);
  shape_.size = static_cast<std::uint32_t>(end - line_start_);
  out_.lines.push_back(shape_);
  out_.line_values.push_back(segments_.empty() ? 0 : segments_.back().value);
  line_start_ = end;
  shape_ = PrintedLine();
}

void Printer::match_entries() {
  std::vector<Value>& values = out_.values;
  std::vector<std::uint32_t>& table = out_.table;
  std::size_t size = 16;
  while (size < 2 * values.size()) size *= 2;
  table.assign(size, 0);  // value index + 1; 0 is empty
  std::size_t mask = size - 1;
  auto pointer_of = [&](const Value& v) { return std::string_view(out_.pointers).substr(v.pointer_begin, v.pointer_size); };
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::size_t at = values[i].hash & mask;
    while (table[at] != 0) at = (at + 1) & mask;
    table[at] = static_cast<std::uint32_t>(i + 1);
  }
  for (const auto& [path, entry] : map_) {
    std::size_t hash = std::hash<std::string_view>()(path);
    for (std::size_t at = hash & mask; table[at] != 0; at = (at + 1) & mask) {
      Value& value = values[table[at] - 1];
      if (value.hash == hash && pointer_of(value) == path) {
        value.entry = &entry;
        break;
      }
    }
  }
  // Parents come before their children.
  for (Value& value : values) {
    bool around = &value != &values[0] && values[value.parent].in_example;
    value.in_example = around || (value.entry != nullptr && value.entry->kind == EntryKind::Example);
  }
}

void Printer::keep_lines() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < out_.lines.size(); ++i) {
    const Value& value = out_.values[out_.line_values[i]];
    if (value.in_example || (value.entry == nullptr && value.left_out)) continue;
    PrintedLine line = out_.lines[i];
    line.entry = value.entry;
    out_.lines[kept++] = line;
  }
  out_.lines.resize(kept);
}

}  // namespace

void print_schema_lines(const Json& schema, const KeywordCoverageMap& map, PrintedSchema& out) {
  Printer(map, out).print(schema);
}

std::vector<SchemaLine> render_schema_lines(const Json& schema, const KeywordCoverageMap& map) {
  PrintedSchema printed;
  print_schema_lines(schema, map, printed);
  std::vector<SchemaLine> lines;
  lines.reserve(printed.lines.size());
  for (const PrintedLine& line : printed.lines) {
    std::optional<KeywordEntry> copy;
    if (line.entry != nullptr) copy = *line.entry;
    std::string_view text = printed.line_text(line);
    std::string_view fixed = static_bracket_line(text);
    if (fixed.data() != nullptr)
      lines.push_back(SchemaLine::of_static(fixed, copy));
    else
      lines.emplace_back(std::string(text), copy);
  }
  return lines;
}

}  // namespace varnitel
