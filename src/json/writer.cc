/*
 * Walks a Json tree recursively and appends its text to the caller's string, so one buffer serves
 * the whole tree and earlier content stays. The compact walk handles every kind; the indented walk
 * lays out filled arrays and objects itself and passes scalars to the compact one. Strings and
 * member names in both go through one escaper, driven by a table built at compile time.
 */
#include "json/writer.h"

#include <array>  // std::array

#include "support/stack_guard.h"

namespace varnitel {

namespace {

// 0: copy the byte as is; otherwise the character after the backslash
// ('u' for the \u00XX form).
constexpr auto kEscape = [] {
  std::array<char, 256> table{};
  // Must run before the assignments below, which replace 'u' for the control bytes that have a
  // short escape.
  for (int c = 0; c < 0x20; ++c) table[c] = 'u';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

}  // namespace

void write_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The cast keeps bytes from 0x80 up from becoming negative indexes where char is signed; their
    // entry is 0, so UTF-8 sequences pass through whole.
    char e = kEscape[static_cast<unsigned char>(text[i])];
    if (e == 0) continue;
    // Copies the pending run of plain bytes in one go. For a"b the quote at i = 1 flushes a, start
    // becomes 2, and the append after the loop writes b.
    out.append(text, start, i - start);
    out.push_back('\\');
    out.push_back(e);
    if (e == 'u') {
      static constexpr char kHex[] = "0123456789abcdef";
      unsigned char c = static_cast<unsigned char>(text[i]);
      out += "00";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    }
    start = i + 1;
  }
  out.append(text, start);
  out.push_back('"');
}

// Both writers recurse once per level of a value, which the readers and the
// binding's conversion bound (128 and 512 levels, about 100 bytes each at
// -O2); where the thread's stack is short, the rest is written on a stack of
// its own.
void write_json(std::string& out, const Json& value) {
  // Tested before anything is appended, so restarting the same value on another stack writes
  // nothing twice. Scalars skip the test because they do not recurse.
  if ((value.is_array() || value.is_object()) && !stack_space_left())
    return on_own_stack([&] { write_json(out, value); });
  switch (value.kind()) {
    case JsonKind::Null:
      out += "null";
      break;
    case JsonKind::Boolean:
      out += value.as_bool() ? "true" : "false";
      break;
    case JsonKind::Number:
      out += value.number_text();
      break;
    case JsonKind::String:
      write_json_string(out, value.str());
      break;
    case JsonKind::Array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        write_json(out, item);
      }
      out.push_back(']');
      break;
    }
    case JsonKind::Object: {
      out.push_back('{');
      bool first = true;
      for (const JsonMember& member : value.members()) {
        if (!first) out.push_back(',');
        first = false;
        write_json_string(out, member.name());
        out.push_back(':');
        write_json(out, member.value);
      }
      out.push_back('}');
      break;
    }
  }
}

std::string to_json(const Json& value) {
  std::string out;
  write_json(out, value);
  return out;
}

// `indent` counts levels, not spaces, and applies only after a line break: at indent 1, items
// start four spaces in and the closing bracket two.
void write_json_pretty(std::string& out, const Json& value, std::size_t indent) {
  if ((value.is_array() || value.is_object()) && !stack_space_left())
    return on_own_stack([&] { write_json_pretty(out, value, indent); });
  auto newline = [&](std::size_t level) {
    out.push_back('\n');
    out.append(level * 2, ' ');
  };
  switch (value.kind()) {
    case JsonKind::Array: {
      // Returning early avoids the line break that would otherwise precede the closing bracket.
      if (value.empty()) {
        out += "[]";
        return;
      }
      out.push_back('[');
      bool first = true;
      for (const Json& item : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        newline(indent + 1);
        write_json_pretty(out, item, indent + 1);
      }
      newline(indent);
      out.push_back(']');
      return;
    }
    case JsonKind::Object: {
      if (value.empty()) {
        out += "{}";
        return;
      }
      out.push_back('{');
      bool first = true;
      for (const JsonMember& member : value.members()) {
        if (!first) out.push_back(',');
        first = false;
        newline(indent + 1);
        write_json_string(out, member.name());
        out += ": ";
        write_json_pretty(out, member.value, indent + 1);
      }
      newline(indent);
      out.push_back('}');
      return;
    }
    default:
      write_json(out, value);
  }
}

std::string to_json_pretty(const Json& value) {
  std::string out;
  write_json_pretty(out, value);
  return out;
}

}  // namespace varnitel
