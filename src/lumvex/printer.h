#pragma once
// The annotated schema printer: a schema pretty-printed as
// JSON, one `SchemaLine` per line, each with a copy of the keyword coverage
// entry at the line's JSON pointer. Lines of annotations ("title",
// "description", "examples", "deprecated"), vendor extensions, discriminators
// and example values are left out. The HTML report's schema viewer draws
// its coverage cells from the entries.
//
/// for (const auto& line : render_schema_lines(schema, map))
///   show(line.text(), line.entry);  // entry: std::optional<KeywordEntry>

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint32_t
#include <optional>     // std::optional
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

#include "json/value.h"
#include "lumvex/map.h"

namespace varnitel {

class SchemaLine {
 public:
  /// A line that owns its text.
  SchemaLine(std::string text, std::optional<KeywordEntry> entry) : entry(entry), owned_(std::move(text)) {}
  /// A line whose text is a view of static storage (the bracket lines).
  static SchemaLine of_static(std::string_view text, std::optional<KeywordEntry> entry) {
    SchemaLine line(std::string(), entry);
    line.static_ = text;
    return line;
  }

  /// The line as printed, indentation included, without line break.
  std::string_view text() const noexcept { return static_.data() != nullptr ? static_ : std::string_view(owned_); }

  /// The map's entry at the line's pointer when the line was rendered.
  std::optional<KeywordEntry> entry;

 private:
  std::string_view static_;
  std::string owned_;
};

/// The schema's lines in output order. Never fails; any JSON value prints,
/// however deep (the printer keeps its own stack).
std::vector<SchemaLine> render_schema_lines(const Json& schema, const KeywordCoverageMap& map);

/// The same lines without a text or an entry copy of their own, for a
/// writer that prints many schemas: the texts share one buffer and the
/// entries point into the map, valid while the map is not changed. A
/// reused `PrintedSchema` keeps its capacity, so printing allocates
/// nothing once it has grown.
struct PrintedLine {
  std::uint32_t begin = 0;  // in PrintedSchema::text
  std::uint32_t size = 0;
  const KeywordEntry* entry = nullptr;
  /// The line's shape, as a reader of its text would find it: the member
  /// name it starts with (a view of the schema's own), where the value
  /// begins in the line, and the brackets it opens and closes outside
  /// strings (at most one each: "{", "}", "{}").
  std::string_view key;
  std::uint32_t value_at = 0;
  bool has_key = false;
  std::uint8_t opens = 0;
  std::uint8_t closes = 0;
};

struct PrintedSchema {
  std::string text;
  std::vector<PrintedLine> lines;

  std::string_view line_text(const PrintedLine& line) const noexcept { return {text.data() + line.begin, line.size}; }

  /// The printer's working space, kept for the next schema: every printed
  /// value's pointer and what its lines need to know.
  struct Value {
    std::uint32_t pointer_begin;  // in `pointers`
    std::uint32_t pointer_size;
    std::uint32_t parent;
    std::size_t hash;
    bool left_out;        // its lines are left out unless the map has an entry
    bool below_left_out;  // ... and so are those of the values inside it
    bool in_example;      // it or a value around it is an example value
    const KeywordEntry* entry;
  };
  std::string pointers;
  std::vector<Value> values;
  std::vector<std::uint32_t> line_values;  // the value of each line printed
  std::vector<std::uint32_t> table;        // values by pointer hash
};

/// Prints `schema` into `out`, replacing what it held.
void print_schema_lines(const Json& schema, const KeywordCoverageMap& map, PrintedSchema& out);

}  // namespace varnitel
