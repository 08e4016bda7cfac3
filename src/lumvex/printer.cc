// The annotated schema printer.
//
// The value is printed in the two-space pretty form with an explicit stack of
// open containers, so no schema depth can exhaust the call stack. Beside the
// text the printer keeps the path of the value being printed as a JSON
// pointer, one segment per open container, pushed when a container's first
// member starts, replaced for each following member and popped when it
// closes. A line ends just before a new one starts; at that moment the path
// names the value the line's last character belongs to, and the line takes
// the map's entry there, or is left out by the printer's rules below.
//
// Bracket lines ("{", "}", "[", "]", "},", "],") up to 128 spaces deep are
// views of static text and allocate nothing; the map lookup per line is one
// hash lookup, plus one lookup per path level for maps with Example entries.
//
// Tested by tests/cpp/lumvex/lumvex_printer_test.cc.

#include "lumvex/printer.h"

#include <array>          // std::array
#include <charconv>       // std::to_chars
#include <unordered_set>  // std::unordered_set

#include "json/pointer.h"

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

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += ch;
        }
    }
  }
  out += '"';
}

bool is_named_container_key(std::string_view key) {
  return key == "$defs" || key == "properties" || key == "definitions" || key == "dependentSchemas" ||
         key == "patternProperties";
}

bool is_vendor_or_discriminator(std::string_view key) {
  return key == "discriminator" || (key.size() >= 2 && key.starts_with("x-") && key != "x-nullable");
}

class Printer {
 public:
  explicit Printer(const KeywordCoverageMap& map) : map_(map) {
    for (const auto& [path, entry] : map)
      if (entry.kind == EntryKind::Example) example_paths_.insert(path);
  }

  std::vector<SchemaLine> print(const Json& root);

 private:
  struct Segment {
    std::string_view key;  // for object members
    std::size_t index;     // for array elements
    bool is_key;
    std::size_t start;  // where the segment's "/" begins in pointer_
  };
  struct Open {
    const Json* container;
    std::size_t next;  // index of the member or element being printed
  };

  void flush();
  bool left_out_without_entry() const;
  bool inside_example() const;
  void indent() { line_.append(2 * depth_, ' '); }
  void write_scalar(const Json& value);
  // Starts member or element `i` of the innermost open container: its
  // segment, indentation and key. Returns the value to print.
  const Json& start_child(std::size_t i, bool first);

  const KeywordCoverageMap& map_;
  std::unordered_set<std::string_view> example_paths_;
  std::vector<SchemaLine> out_;
  std::vector<Segment> segments_;
  std::vector<Open> open_;
  std::string line_;
  std::string pointer_;
  std::size_t depth_ = 0;
};

void Printer::write_scalar(const Json& value) {
  switch (value.kind()) {
    case JsonKind::Null:
      line_ += "null";
      break;
    case JsonKind::Boolean:
      line_ += value.as_bool() ? "true" : "false";
      break;
    case JsonKind::Number:
      line_ += value.number_text();
      break;
    case JsonKind::String:
      write_string(line_, value.str());
      break;
    case JsonKind::Array:
      line_ += "[]";
      break;
    case JsonKind::Object:
      line_ += "{}";
      break;
  }
}

const Json& Printer::start_child(std::size_t i, bool first) {
  const Json& container = *open_.back().container;
  Segment segment{};
  if (container.is_object()) {
    segment.is_key = true;
    segment.key = container.members()[i].name();
  } else {
    segment.index = i;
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
  segments_.push_back(segment);
  indent();
  if (container.is_object()) {
    write_string(line_, segment.key);
    line_ += ": ";
    return container.members()[i].value;
  }
  return container.items()[i];
}

std::vector<SchemaLine> Printer::print(const Json& root) {
  const Json* pending = &root;
  while (true) {
    if (pending != nullptr) {
      const Json& value = *pending;
      pending = nullptr;
      if ((value.is_object() || value.is_array()) && !value.empty()) {
        line_ += value.is_object() ? '{' : '[';
        flush();
        ++depth_;
        open_.push_back({&value, 0});
        pending = &start_child(0, true);
        continue;
      }
      write_scalar(value);
    }
    if (open_.empty()) break;
    Open& top = open_.back();
    if (++top.next < top.container->size()) {
      line_ += ',';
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
    line_ += is_object ? '}' : ']';
  }
  flush();
  return std::move(out_);
}

bool Printer::left_out_without_entry() const {
  if (segments_.empty()) return false;
  const Segment& last = segments_.back();
  if (last.is_key && (last.key == "title" || last.key == "examples" || last.key == "deprecated" ||
                      last.key == "description"))
    return true;
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const Segment& s = segments_[i];
    if (!s.is_key) continue;
    if (s.key == "examples" && i + 1 < segments_.size() && !segments_[i + 1].is_key) return true;
    if (is_vendor_or_discriminator(s.key)) {
      bool names_a_property = i > 0 && segments_[i - 1].is_key && is_named_container_key(segments_[i - 1].key);
      if (!names_a_property) return true;
    }
  }
  return false;
}

bool Printer::inside_example() const {
  if (example_paths_.contains(std::string_view()) || example_paths_.contains(pointer_)) return true;
  for (const Segment& s : segments_)
    if (s.start > 0 && example_paths_.contains(std::string_view(pointer_).substr(0, s.start))) return true;
  return false;
}

void Printer::flush() {
  const KeywordEntry* entry = map_.find(pointer_);
  bool keep = true;
  if (entry != nullptr && entry->kind == EntryKind::Example)
    keep = false;
  else if (entry == nullptr && left_out_without_entry())
    keep = false;
  else if (!example_paths_.empty() && inside_example())
    keep = false;
  if (keep) {
    std::optional<KeywordEntry> copy;
    if (entry != nullptr) copy = *entry;
    std::string_view fixed = static_bracket_line(line_);
    if (fixed.data() != nullptr)
      out_.push_back(SchemaLine::of_static(fixed, copy));
    else
      out_.emplace_back(line_, copy);
  }
  line_.clear();
}

}  // namespace

std::vector<SchemaLine> render_schema_lines(const Json& schema, const KeywordCoverageMap& map) {
  return Printer(map).print(schema);
}

}  // namespace varnitel
