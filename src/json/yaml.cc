// YAML reader on top of libyaml's event parser.
//
// libyaml's parser keeps its own state on the heap, so nesting costs no C++
// stack; the events are folded here with an explicit stack of open
// containers whose finished items wait on shared scratch stacks, as in the
// JSON reader. Aliases share the anchored value, but each counts its full
// logical size against a budget, so the billion-laughs pattern fails early
// instead of handing callers a value that walks exponentially.

#include "json/yaml.h"

#include <yaml.h>

#include <algorithm>      // std::max
#include <cstdint>        // std::uint32_t, std::uint64_t
#include <limits>         // std::numeric_limits
#include <optional>       // std::optional
#include <unordered_map>  // std::unordered_map
#include <vector>         // std::vector

#include "json/reader.h"
#include "support/stack_guard.h"

namespace varnitel {

std::string YamlError::to_string() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// Logical nodes a document may expand to beyond its own events: generous for
// real documents that reuse schemas through anchors, small enough that a
// walker of the result stays cheap.
constexpr std::uint64_t kBaseNodeBudget = 1'000'000;
constexpr std::uint64_t kNodeBudgetPerEvent = 100;

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";
constexpr std::string_view kTagStr = "tag:yaml.org,2002:str";
constexpr std::string_view kTagInt = "tag:yaml.org,2002:int";
constexpr std::string_view kTagFloat = "tag:yaml.org,2002:float";
constexpr std::string_view kTagBool = "tag:yaml.org,2002:bool";
constexpr std::string_view kTagNull = "tag:yaml.org,2002:null";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Decimal text of an unsigned number written in base 2, 8 or 16 (1, 3 or 4
// bits a digit), of any length.
std::string power_of_two_radix_to_decimal(std::string_view digits, unsigned bits) {
  std::vector<std::uint32_t> limbs((digits.size() * bits + 31) / 32 + 1, 0);
  std::size_t bit = 0;
  for (auto it = digits.rbegin(); it != digits.rend(); ++it, bit += bits) {
    auto v = static_cast<std::uint32_t>(digit_value(*it));
    std::size_t shift = bit % 32;
    limbs[bit / 32] |= v << shift;
    if (shift + bits > 32) limbs[bit / 32 + 1] |= v >> (32 - shift);
  }
  while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  if (limbs.empty()) return "0";
  constexpr std::uint64_t kChunk = 1'000'000'000;
  std::vector<std::uint32_t> chunks;  // base 10^9, least significant first
  while (!limbs.empty()) {
    std::uint64_t rem = 0;
    for (std::size_t i = limbs.size(); i-- > 0;) {
      std::uint64_t cur = (rem << 32) | limbs[i];
      limbs[i] = static_cast<std::uint32_t>(cur / kChunk);
      rem = cur % kChunk;
    }
    chunks.push_back(static_cast<std::uint32_t>(rem));
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }
  std::string out = std::to_string(chunks.back());
  for (std::size_t i = chunks.size() - 1; i-- > 0;) {
    std::string part = std::to_string(chunks[i]);
    out.append(9 - part.size(), '0');
    out += part;
  }
  return out;
}

std::optional<Json> read_null(std::string_view t) {
  if (t.empty() || t == "~" || t == "null" || t == "Null" || t == "NULL") return Json();
  return std::nullopt;
}

std::optional<Json> read_bool(std::string_view t) {
  if (t == "true" || t == "True" || t == "TRUE") return Json::boolean(true);
  if (t == "false" || t == "False" || t == "FALSE") return Json::boolean(false);
  return std::nullopt;
}

// [-+]?[0-9]+: the shape that is either an integer or, with a leading zero,
// a string (never a float, though the float pattern would match it).
bool is_decimal_integer_shape(std::string_view t) {
  std::size_t i = (!t.empty() && (t[0] == '-' || t[0] == '+')) ? 1 : 0;
  if (i == t.size()) return false;
  for (; i < t.size(); ++i)
    if (!is_digit(t[i])) return false;
  return true;
}

// Radix integers are converted to decimal in quadratic time, so their size
// is capped (at about 4900 decimal digits).
constexpr std::size_t kMaxRadixBits = 16384;

// Significant bits of a 0x, 0o or 0b integer; 0 for any other text.
std::size_t radix_bits(std::string_view t) {
  if (t.size() < 3 || t[0] != '0') return 0;
  std::size_t bits = t[1] == 'x' ? 4 : t[1] == 'o' ? 3 : t[1] == 'b' ? 1 : 0;
  std::size_t first = t.find_first_not_of('0', 2);
  return first == std::string_view::npos ? 0 : bits * (t.size() - first);
}

std::optional<Json> read_int(std::string_view t) {
  if (is_decimal_integer_shape(t)) {
    std::string_view digits = (t[0] == '-' || t[0] == '+') ? t.substr(1) : t;
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
    return Json::number(t[0] == '+' ? digits : t);
  }
  if (t.size() < 3 || t[0] != '0') return std::nullopt;
  int base = t[1] == 'x' ? 16 : t[1] == 'o' ? 8 : t[1] == 'b' ? 2 : 0;
  if (base == 0) return std::nullopt;
  std::string_view digits = t.substr(2);
  for (char c : digits)
    if (digit_value(c) >= base) return std::nullopt;
  return Json::number(power_of_two_radix_to_decimal(digits, base == 16 ? 4 : base == 8 ? 3 : 1));
}

// Core-schema floats: [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
// and the .inf/.nan words, which JSON cannot hold and become null. A float
// keeps its text, only respelled where YAML's grammar is wider than JSON's:
// no "+" sign, no leading zeros, a "0" on either side of a bare point
// (".5" is 0.5, "1." is 1.0), and a point for a float tagged so without
// one (!!float 1 is 1.0). Its value is never rounded: 1e-400 is not zero
// and 1E+400 is not infinite.
std::optional<Json> read_float(std::string_view t) {
  std::string_view body = t;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") return Json();
  if ((t == ".nan" || t == ".NaN" || t == ".NAN")) return Json();

  std::size_t i = 0, n = body.size();
  std::size_t int_start = i;
  while (i < n && is_digit(body[i])) ++i;
  std::string_view int_part = body.substr(int_start, i - int_start);
  std::string_view frac_part;
  bool point = false;
  if (i < n && body[i] == '.') {
    point = true;
    std::size_t frac_start = ++i;
    while (i < n && is_digit(body[i])) ++i;
    frac_part = body.substr(frac_start, i - frac_start);
  }
  if (int_part.empty() && (!point || frac_part.empty())) return std::nullopt;
  std::string_view exponent;
  if (i < n && (body[i] == 'e' || body[i] == 'E')) {
    std::size_t exp_start = i++;
    if (i < n && (body[i] == '-' || body[i] == '+')) ++i;
    std::size_t digits_start = i;
    while (i < n && is_digit(body[i])) ++i;
    if (i == digits_start) return std::nullopt;
    exponent = body.substr(exp_start, i - exp_start);
  }
  if (i != n) return std::nullopt;

  std::string json;
  json.reserve(t.size() + 3);
  if (negative) json.push_back('-');
  std::size_t zeros = 0;
  while (zeros + 1 < int_part.size() && int_part[zeros] == '0') ++zeros;
  int_part.remove_prefix(zeros);
  json += int_part.empty() ? std::string_view("0") : int_part;
  if (point || exponent.empty()) {
    json.push_back('.');
    json += frac_part.empty() ? std::string_view("0") : frac_part;
  }
  json += exponent;
  return Json::number(json);
}

Json read_plain(std::string_view t) {
  if (auto v = read_null(t)) return *v;
  if (auto v = read_bool(t)) return *v;
  if (is_decimal_integer_shape(t)) {
    if (auto v = read_int(t)) return *v;
    return Json::string(t);  // 0123
  }
  if (auto v = read_int(t)) return *v;
  if (auto v = read_float(t)) return *v;
  return Json::string(t);
}

struct Anchor {
  Json value;
  std::string text;  // a scalar's text, for an alias used as a key
  std::uint64_t size = 0;
  std::size_t height = 0;
  bool scalar = false;
  bool open = true;
};

struct Frame {
  bool mapping = false;
  std::size_t base = 0;  // into items_ or members_
  bool have_key = false;
  Json key;
  std::string anchor;
  bool anchored = false;
  std::uint64_t start_count = 0;
  std::size_t height = 0;  // of the deepest finished child
};

std::string_view text_of(const unsigned char* p, std::size_t n) {
  return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
}

std::string_view text_of(const unsigned char* p) {
  return p ? std::string_view(reinterpret_cast<const char*>(p)) : std::string_view();
}

class YamlReader {
 public:
  explicit YamlReader(std::string_view text) : text_(text) {
    yaml_parser_initialize(&parser_);
    // Input is UTF-8 by contract; no guessing UTF-16 from a byte order mark.
    yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    static const unsigned char kEmpty[1] = {0};
    yaml_parser_set_input_string(
        &parser_, text.empty() ? kEmpty : reinterpret_cast<const unsigned char*>(text.data()),
        text.size());
  }
  ~YamlReader() { yaml_parser_delete(&parser_); }
  YamlReader(const YamlReader&) = delete;
  YamlReader& operator=(const YamlReader&) = delete;

  /// Whether libyaml stopped at a \u escape it does not take, such as the
  /// surrogate pairs JSON writers use for characters beyond the BMP.
  bool rejected_unicode_escape() const { return rejected_unicode_escape_; }

  std::expected<Json, YamlError> run() {
    for (;;) {
      yaml_event_t event;
      if (!yaml_parser_parse(&parser_, &event)) {
        parser_failure();
        return std::unexpected(std::move(error_));
      }
      ++events_;
      bool done = event.type == YAML_STREAM_END_EVENT;
      bool ok = handle(event);
      yaml_event_delete(&event);
      if (!ok) return std::unexpected(std::move(error_));
      if (done) return std::move(root_);
    }
  }

 private:
  bool fail(std::string message, const yaml_mark_t& mark) {
    error_.message = std::move(message);
    error_.line = mark.line + 1;
    error_.column = mark.column + 1;
    return false;
  }

  void parser_failure() {
    switch (parser_.error) {
      case YAML_READER_ERROR: {
        // Reader errors carry a byte offset rather than a mark.
        error_.message = parser_.problem ? parser_.problem : "invalid input";
        std::size_t offset = std::min(parser_.problem_offset, text_.size());
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < offset; ++i) {
          unsigned char c = static_cast<unsigned char>(text_[i]);
          if (c == '\n') {
            ++line;
            column = 1;
          } else if ((c & 0xC0) != 0x80) {
            ++column;
          }
        }
        error_.line = line;
        error_.column = column;
        return;
      }
      case YAML_SCANNER_ERROR:
      case YAML_PARSER_ERROR: {
        std::string message = parser_.problem ? parser_.problem : "invalid YAML";
        // A scanner's context names the token it was in ("while scanning a
        // quoted scalar"); a parser's only repeats what the position says.
        rejected_unicode_escape_ =
            parser_.error == YAML_SCANNER_ERROR && parser_.problem &&
            std::string_view(parser_.problem) == "found invalid Unicode character escape code";
        if (parser_.error == YAML_SCANNER_ERROR && parser_.context) {
          message += ' ';
          message += parser_.context;
        }
        fail(std::move(message), parser_.problem_mark);
        return;
      }
      case YAML_MEMORY_ERROR:
        error_ = {"out of memory while parsing YAML", 0, 0};
        return;
      default:
        error_ = {parser_.problem ? parser_.problem : "invalid YAML", 0, 0};
        return;
    }
  }

  bool handle(const yaml_event_t& event) {
    const yaml_mark_t& mark = event.start_mark;
    switch (event.type) {
      case YAML_STREAM_START_EVENT:
        return true;
      case YAML_STREAM_END_EVENT:
        if (documents_ == 0) return fail("EOF while parsing a value", mark);
        return true;
      case YAML_DOCUMENT_START_EVENT:
        if (++documents_ > 1) return fail("more than one document is not supported", mark);
        return true;
      case YAML_DOCUMENT_END_EVENT:
        anchors_.clear();
        return true;
      case YAML_SCALAR_EVENT:
        return on_scalar(event);
      case YAML_ALIAS_EVENT:
        return on_alias(event);
      case YAML_SEQUENCE_START_EVENT:
        return open(false, text_of(event.data.sequence_start.anchor), mark);
      case YAML_MAPPING_START_EVENT:
        return open(true, text_of(event.data.mapping_start.anchor), mark);
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT:
        return close();
      default:
        return true;
    }
  }

  bool expecting_key() const { return !stack_.empty() && stack_.back().mapping && !stack_.back().have_key; }

  bool on_scalar(const yaml_event_t& event) {
    const auto& s = event.data.scalar;
    std::string_view text = text_of(s.value, s.length);
    std::string_view anchor = text_of(s.anchor);
    ++logical_;
    if (expecting_key() && !anchor.data()) {
      set_key(Json::string(text));
      return true;
    }
    auto value = typed(text, text_of(s.tag), s.style == YAML_PLAIN_SCALAR_STYLE);
    if (!value) return fail(std::move(value.error()), event.start_mark);
    if (anchor.data()) {
      Anchor& a = anchors_[std::string(anchor)];
      a.value = *value;
      a.text = text;
      a.size = 1;
      a.height = 0;
      a.scalar = true;
      a.open = false;
    }
    if (expecting_key()) {
      set_key(Json::string(text));
      return true;
    }
    add(std::move(*value), 0);
    return true;
  }

  static std::string shorten(std::string_view tag) {
    if (tag.starts_with(kCoreTagPrefix)) return "!!" + std::string(tag.substr(kCoreTagPrefix.size()));
    return std::string(tag);
  }

  // The scalar's value under its tag, or why the text does not fit the core
  // tag it names.
  static std::expected<Json, std::string> typed(std::string_view text, std::string_view tag,
                                                bool plain) {
    std::optional<Json> value;
    if (tag == kTagStr || tag == "!") {
      // "!" is the non-specific tag: a scalar carrying it is a string.
      return Json::string(text);
    } else if (tag == kTagFloat) {
      value = read_float(text);
    } else if (tag == kTagBool) {
      value = read_bool(text);
    } else if (tag == kTagNull) {
      value = read_null(text);
    } else if (tag == kTagInt || plain) {
      if (radix_bits(text) > kMaxRadixBits)
        return std::unexpected("integer too long: more than " + std::to_string(kMaxRadixBits) + " bits");
      if (tag != kTagInt) return read_plain(text);
      value = read_int(text);
    } else {
      return Json::string(text);  // quoted, under no tag or one we ignore
    }
    if (!value) return std::unexpected("value does not match its tag " + shorten(tag));
    return *std::move(value);
  }

  bool on_alias(const yaml_event_t& event) {
    std::string_view name = text_of(event.data.alias.anchor);
    auto found = anchors_.find(std::string(name));
    if (found == anchors_.end())
      return fail("unknown anchor `" + std::string(name) + "` in alias", event.start_mark);
    const Anchor& a = found->second;
    if (a.open)
      return fail("recursive alias `" + std::string(name) + "` inside its own anchor",
                  event.start_mark);
    if (expecting_key()) {
      if (!a.scalar) return fail("mapping key is not a scalar", event.start_mark);
      ++logical_;
      set_key(Json::string(a.text));
      return true;
    }
    if (stack_.size() + a.height > kMaxJsonDepth)
      return fail("recursion limit exceeded", event.start_mark);
    logical_ = a.size > std::numeric_limits<std::uint64_t>::max() - logical_
                   ? std::numeric_limits<std::uint64_t>::max()
                   : logical_ + a.size;
    if (logical_ > kBaseNodeBudget + kNodeBudgetPerEvent * events_)
      return fail("repetition limit exceeded", event.start_mark);
    add(a.value, a.height);
    return true;
  }

  bool open(bool mapping, std::string_view anchor, const yaml_mark_t& mark) {
    if (expecting_key()) return fail("mapping key is not a scalar", mark);
    if (stack_.size() + 1 > kMaxJsonDepth) return fail("recursion limit exceeded", mark);
    Frame frame;
    frame.mapping = mapping;
    frame.base = mapping ? members_.size() : items_.size();
    frame.start_count = logical_++;
    if (anchor.data()) {
      frame.anchored = true;
      frame.anchor = anchor;
      Anchor& a = anchors_[frame.anchor];
      a = Anchor{};  // open until the container closes
    }
    stack_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    Frame frame = std::move(stack_.back());
    stack_.pop_back();
    Json value;
    if (frame.mapping) {
      value = JsonBuilderAccess::object_from(members_.data() + frame.base, members_.size() - frame.base);
      members_.resize(frame.base);
    } else {
      value = JsonBuilderAccess::array_from(items_.data() + frame.base, items_.size() - frame.base);
      items_.resize(frame.base);
    }
    std::size_t height = frame.height + 1;
    if (frame.anchored) {
      Anchor& a = anchors_[frame.anchor];
      a.value = value;
      a.size = logical_ - frame.start_count;
      a.height = height;
      a.open = false;
    }
    add(std::move(value), height);
    return true;
  }

  void set_key(Json key) {
    stack_.back().key = std::move(key);
    stack_.back().have_key = true;
  }

  void add(Json value, std::size_t height) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return;
    }
    Frame& top = stack_.back();
    top.height = std::max(top.height, height);
    if (top.mapping) {
      members_.push_back(JsonMember{std::move(top.key), std::move(value)});
      top.key = Json();
      top.have_key = false;
    } else {
      items_.push_back(std::move(value));
    }
  }

  std::string_view text_;
  yaml_parser_t parser_;
  std::vector<Frame> stack_;
  std::vector<Json> items_;
  std::vector<JsonMember> members_;
  std::unordered_map<std::string, Anchor> anchors_;
  std::uint64_t logical_ = 0;
  std::uint64_t events_ = 0;
  std::size_t documents_ = 0;
  Json root_;
  YamlError error_;
  bool rejected_unicode_escape_ = false;
};

}  // namespace

std::expected<Json, YamlError> parse_yaml(std::string_view text) {
  YamlReader reader(text);
  auto value = reader.run();
  // JSON is meant to be YAML, but libyaml refuses the surrogate-pair escapes
  // JSON writers emit for emoji; such a document is read as the JSON it is
  // (every JSON number text is a YAML number kept as written).
  if (!value && reader.rejected_unicode_escape()) {
    if (auto json = parse_json(text)) return *json;
  }
  return value;
}

}  // namespace varnitel
