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
// into the map (`print_schema_lines`); each value's entry is looked up once,
// when its segment is pushed, and so is whether it lies inside an example.
// `render_schema_lines` copies them out, bracket lines up to 128 spaces deep
// as views of static text.
//
// Tested by tests/cpp/lumvex/lumvex_printer_test.cc.

#include "lumvex/printer.h"

#include <array>     // std::array
#include <charconv>  // std::to_chars
#include <climits>   // UINT32_MAX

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

bool is_named_container_key(std::string_view key) {
  return key == "$defs" || key == "properties" || key == "definitions" || key == "dependentSchemas" ||
         key == "patternProperties";
}

bool is_vendor_or_discriminator(std::string_view key) {
  return key == "discriminator" || (key.size() >= 2 && key.starts_with("x-") && key != "x-nullable");
}

class Printer {
 public:
  Printer(const KeywordCoverageMap& map, PrintedSchema& out) : map_(map), out_(out) {
    out_.text.clear();
    out_.lines.clear();
  }

  void print(const Json& root);

 private:
  struct Segment {
    std::string_view key;  // for object members
    bool is_key;
    bool in_example;            // this value or one around it is an example value
    std::size_t start;          // where the segment's "/" begins in pointer_
    const KeywordEntry* entry;  // the map's entry at the segment's pointer
  };
  struct Open {
    const Json* container;
    std::size_t next;  // index of the member or element being printed
  };

  void flush();
  bool left_out_without_entry() const;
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
  const KeywordEntry* root_entry_ = nullptr;
  bool root_in_example_ = false;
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
      break;
    case JsonKind::Object:
      line += "{}";
      break;
  }
}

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
  // Every line of this value takes the entry at its pointer, so it is
  // looked up once, and whether the value lies inside an example with it.
  segment.entry = map_.find(pointer_);
  bool around = segments_.empty() ? root_in_example_ : segments_.back().in_example;
  segment.in_example = around || (segment.entry != nullptr && segment.entry->kind == EntryKind::Example);
  segments_.push_back(segment);
  indent();
  if (container.is_object()) {
    write_string(out_.text, segment.key);
    out_.text += ": ";
    return container.members()[i].value;
  }
  return container.items()[i];
}

void Printer::print(const Json& root) {
  root_entry_ = map_.find("");
  root_in_example_ = root_entry_ != nullptr && root_entry_->kind == EntryKind::Example;
  const Json* pending = &root;
  while (true) {
    if (pending != nullptr) {
      const Json& value = *pending;
      pending = nullptr;
      if ((value.is_object() || value.is_array()) && !value.empty()) {
        out_.text += value.is_object() ? '{' : '[';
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
  }
  flush();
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

// A line ends here: the path names the value its last character belongs
// to, that of the innermost segment (the root's without one).
void Printer::flush() {
  const KeywordEntry* entry = segments_.empty() ? root_entry_ : segments_.back().entry;
  bool in_example = segments_.empty() ? root_in_example_ : segments_.back().in_example;
  bool keep = !in_example && (entry != nullptr || !left_out_without_entry());
  std::size_t end = out_.text.size();
  if (keep) {
    if (end > UINT32_MAX) panic("Printed schema over 4 GiB");
    out_.lines.push_back({static_cast<std::uint32_t>(line_start_), static_cast<std::uint32_t>(end - line_start_), entry});
  } else {
    out_.text.resize(line_start_);
  }
  line_start_ = out_.text.size();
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
