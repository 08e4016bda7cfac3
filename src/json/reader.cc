// Recursive-descent JSON reader.
//
// Finished values wait on one shared stack (and members on another) until
// their container closes; the container then takes them in one block, so a
// document costs one allocation per array, object and long text, and none
// for the temporaries: the stacks are the thread's, kept from one document
// to the next (up to a bound), as a recorder reads one small body after
// another. Recursion is bounded by kMaxJsonDepth, so hostile nesting ends
// in an error value instead of a stack overflow. The bound takes some
// 47 KiB of stack (about 370 bytes a level at -O2), more than a small
// thread may have left: where the stack is short, the rest of the document
// is read on a stack of its own (support/stack_guard.h).

#include "json/reader.h"

#include <algorithm>  // std::min
#include <cstdint>    // std::uint64_t
#if defined(__SSE2__)
#include <emmintrin.h>  // the string scan
#endif
#include <vector>  // std::vector

#include "support/stack_guard.h"
#include "support/utf8.h"

namespace varnitel {

std::string JsonError::to_string() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

namespace {

// The first byte from `p` that a string cannot hold as it is (a quote, a
// backslash, a control or a non-ASCII byte), or `end`: sixteen bytes at a
// time where the processor has SSE2, since a body's texts are most of it.
inline const char* plain_string_end(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\'), space = _mm_set1_epi8(0x20);
  while (end - p >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Compared signed, controls and non-ASCII bytes are both below the space.
    const __m128i stop = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                      _mm_cmplt_epi8(bytes, space));
    if (const int mask = _mm_movemask_epi8(stop)) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p - 0x20) < 0x60) ++p;
  return p;
}

inline bool json_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The temporaries of one reading.
struct ReaderStacks {
  std::vector<Json> values;
  std::vector<JsonMember> members;
  std::string scratch;
  bool in_use = false;

  // What a thread keeps between documents; a larger document's stacks go.
  void trim() {
    constexpr std::size_t kKept = 4096;
    values.clear();
    members.clear();
    if (values.capacity() > kKept) std::vector<Json>().swap(values);
    if (members.capacity() > kKept) std::vector<JsonMember>().swap(members);
    if (scratch.capacity() > 16 * kKept) std::string().swap(scratch);
  }
};

class Reader {
 public:
  Reader(std::string_view text, ReaderStacks& stacks, std::size_t max_depth)
      : max_depth_(std::min(max_depth, kMaxJsonDepth)),
        begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        values_(stacks.values),
        members_(stacks.members),
        scratch_(stacks.scratch) {}

  std::expected<Json, JsonError> run() {
    Json value;
    skip_whitespace();
    if (!parse_value(value, 0)) return std::unexpected(std::move(error_));
    skip_whitespace();
    if (p_ != end_) {
      fail("trailing characters", p_);
      return std::unexpected(std::move(error_));
    }
    return value;
  }

 private:
  bool fail(const char* message, const char* at, bool at_end = false) {
    error_.message = message;
    const char* line_start = begin_;
    std::size_t line = 1;
    for (const char* q = begin_; q < at; ++q) {
      if (*q == '\n') {
        ++line;
        line_start = q + 1;
      }
    }
    error_.line = line;
    error_.column = static_cast<std::size_t>(at - line_start) + (at_end ? 0 : 1);
    return false;
  }
  bool fail_eof(const char* message) { return fail(message, end_, true); }

  void skip_whitespace() {
    while (p_ < end_ && json_space(*p_)) ++p_;
  }

  bool parse_value(Json& out, std::size_t depth) {
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    switch (*p_) {
      case '{':
        return parse_object(out, depth + 1);
      case '[':
        return parse_array(out, depth + 1);
      case '"':
        return parse_string(out);
      case 't':
        return parse_literal("true", Json::boolean(true), out);
      case 'f':
        return parse_literal("false", Json::boolean(false), out);
      case 'n':
        return parse_literal("null", Json(), out);
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return parse_number(out);
        return fail("expected value", p_);
    }
  }

  bool parse_literal(std::string_view word, Json value, Json& out) {
    for (char c : word) {
      if (p_ == end_) return fail_eof("EOF while parsing a value");
      if (*p_ != c) return fail("expected ident", p_);
      ++p_;
    }
    out = std::move(value);
    return true;
  }

  bool parse_number(Json& out) {
    const char* start = p_;
    auto digit = [&] { return p_ < end_ && *p_ >= '0' && *p_ <= '9'; };
    if (*p_ == '-') ++p_;
    if (p_ == end_) return fail_eof("EOF while parsing a value");
    if (!digit()) return fail("invalid number", p_);
    if (*p_ == '0') {
      ++p_;
      if (digit()) return fail("invalid number", p_);
    } else {
      while (digit()) ++p_;
    }
    if (p_ < end_ && *p_ == '.') {
      ++p_;
      if (p_ == end_) return fail_eof("EOF while parsing a value");
      if (!digit()) return fail("invalid number", p_);
      while (digit()) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      if (p_ == end_) return fail_eof("EOF while parsing a value");
      if (!digit()) return fail("invalid number", p_);
      while (digit()) ++p_;
    }
    out = Json::number(std::string_view(start, p_ - start));
    return true;
  }

  // Reads four hex digits after "\u".
  bool read_hex4(char32_t& code) {
    code = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ == end_) return fail_eof("EOF while parsing a string");
      char c = *p_;
      int v;
      if (c >= '0' && c <= '9')
        v = c - '0';
      else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
      else
        return fail("invalid escape", p_);
      code = (code << 4) | static_cast<char32_t>(v);
      ++p_;
    }
    return true;
  }

  // Parses a string starting at its opening quote into `text` (a view into
  // the input when it holds no escape, else into scratch_).
  bool parse_string_text(std::string_view& text) {
    ++p_;  // opening quote
    const char* start = p_;
    bool escaped = false;
    scratch_.clear();
    for (;;) {
      p_ = plain_string_end(p_, end_);
      if (p_ == end_) return fail_eof("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"') {
        if (escaped) {
          scratch_.append(start, p_);
          text = scratch_;
        } else {
          text = std::string_view(start, p_ - start);
        }
        ++p_;
        return true;
      }
      if (c < 0x20) return fail("control character (\\u0000-\\u001F) found while parsing a string", p_);
      if (c >= 0x80) {
        std::size_t len = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p_), end_ - p_);
        if (len == 0) return fail("invalid UTF-8 in string", p_);
        p_ += len;
        continue;
      }
      // Backslash.
      escaped = true;
      scratch_.append(start, p_);
      ++p_;
      if (p_ == end_) return fail_eof("EOF while parsing a string");
      char e = *p_++;
      switch (e) {
        case '"': scratch_.push_back('"'); break;
        case '\\': scratch_.push_back('\\'); break;
        case '/': scratch_.push_back('/'); break;
        case 'b': scratch_.push_back('\b'); break;
        case 'f': scratch_.push_back('\f'); break;
        case 'n': scratch_.push_back('\n'); break;
        case 'r': scratch_.push_back('\r'); break;
        case 't': scratch_.push_back('\t'); break;
        case 'u': {
          char32_t code;
          if (!read_hex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF)
            return fail("lone leading surrogate in hex escape", p_ - 1);
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (p_ < end_ && *p_ != '\\') return fail("lone leading surrogate in hex escape", p_ - 1);
            if (end_ - p_ < 2) return fail_eof("EOF while parsing a string");
            if (p_[1] != 'u') return fail("lone leading surrogate in hex escape", p_ - 1);
            p_ += 2;
            char32_t low;
            if (!read_hex4(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF)
              return fail("lone leading surrogate in hex escape", p_ - 1);
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          utf8_append(scratch_, code);
          break;
        }
        default:
          return fail("invalid escape", p_ - 1);
      }
      start = p_;
    }
  }

  bool parse_string(Json& out) {
    std::string_view text;
    if (!parse_string_text(text)) return false;
    out = Json::string(text);
    return true;
  }

  bool parse_array(Json& out, std::size_t depth) {
    if (depth > max_depth_) return fail("recursion limit exceeded", p_);
    if (!stack_.space_left()) return on_own_stack([&] { return parse_array(out, depth); });
    ++p_;
    skip_whitespace();
    if (p_ == end_) return fail_eof("EOF while parsing a list");
    if (*p_ == ']') {
      ++p_;
      out = Json::empty_array();
      return true;
    }
    std::size_t base = values_.size();
    for (;;) {
      Json value;
      if (!parse_value(value, depth)) return false;
      values_.push_back(std::move(value));
      skip_whitespace();
      if (p_ == end_) return fail_eof("EOF while parsing a list");
      if (*p_ == ',') {
        ++p_;
        skip_whitespace();
        if (p_ < end_ && *p_ == ']') return fail("trailing comma", p_);
        continue;
      }
      if (*p_ == ']') {
        ++p_;
        break;
      }
      return fail("expected `,` or `]`", p_);
    }
    out = JsonBuilderAccess::array_from(values_.data() + base, values_.size() - base);
    values_.resize(base);
    return true;
  }

  bool parse_object(Json& out, std::size_t depth) {
    if (depth > max_depth_) return fail("recursion limit exceeded", p_);
    if (!stack_.space_left()) return on_own_stack([&] { return parse_object(out, depth); });
    ++p_;
    skip_whitespace();
    if (p_ == end_) return fail_eof("EOF while parsing an object");
    if (*p_ == '}') {
      ++p_;
      out = Json::empty_object();
      return true;
    }
    std::size_t base = members_.size();
    for (;;) {
      if (p_ == end_) return fail_eof("EOF while parsing an object");
      if (*p_ != '"') return fail("key must be a string", p_);
      std::string_view name;
      if (!parse_string_text(name)) return false;
      Json key = Json::string(name);
      skip_whitespace();
      if (p_ == end_) return fail_eof("EOF while parsing an object");
      if (*p_ != ':') return fail("expected `:`", p_);
      ++p_;
      skip_whitespace();
      Json value;
      if (!parse_value(value, depth)) return false;
      members_.push_back(JsonMember{std::move(key), std::move(value)});
      skip_whitespace();
      if (p_ == end_) return fail_eof("EOF while parsing an object");
      if (*p_ == ',') {
        ++p_;
        skip_whitespace();
        if (p_ < end_ && *p_ == '}') return fail("trailing comma", p_);
        continue;
      }
      if (*p_ == '}') {
        ++p_;
        break;
      }
      return fail("expected `,` or `}`", p_);
    }
    out = JsonBuilderAccess::object_from(members_.data() + base, members_.size() - base);
    members_.resize(base);
    return true;
  }

  std::size_t max_depth_;
  const char* begin_;
  const char* p_;
  const char* end_;
  std::vector<Json>& values_;
  std::vector<JsonMember>& members_;
  std::string& scratch_;
  JsonError error_;
  StackLimit stack_;
};

}  // namespace

namespace {

// Set when the thread's stacks are destroyed, at its exit: a value of no
// destructor, readable after them, so readings made by destructors that run
// later (of other objects of the thread, or of the program) take stacks of
// their own instead of the destroyed ones.
thread_local bool stacks_destroyed = false;

struct ThreadStacks : ReaderStacks {
  ~ThreadStacks() { stacks_destroyed = true; }
};

// Whether the text is JSON, in one function without recursion, values or
// messages: few lines of code, since it runs where nothing of the reader is
// in the caches (a recorder checks each body as it arrives), and few
// instructions a byte, since it reads every byte the batch reads again. Its
// states are places in the code. It takes nothing the reader refuses, and
// refuses what it does not check quickly (surrogate escapes), which the
// reader then decides.
[[gnu::noinline]] bool plain_json(std::string_view text, std::size_t max_depth) {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::uint64_t objects[(kMaxJsonDepth + 63) / 64] = {};  // a bit per level: an object, else an array
  std::size_t depth = 0;
  bool in_object = false;  // the innermost level's bit
  auto skip_space = [&] {
    // Most bytes are above the space: one comparison tells them.
    while (p < end && static_cast<unsigned char>(*p) <= ' ' && json_space(*p)) ++p;
  };
  // From an opening quote to past its closing one.
  auto string = [&] {
    for (++p;;) {
      p = plain_string_end(p, end);
      if (p == end || static_cast<unsigned char>(*p) < 0x20) return false;
      if (*p == '"') {
        ++p;
        return true;
      }
      if (static_cast<unsigned char>(*p) >= 0x80) {
        std::size_t length = utf8_sequence_length(reinterpret_cast<const unsigned char*>(p), end - p);
        if (length == 0) return false;
        p += length;
        continue;
      }
      if (end - p < 2) return false;
      std::size_t length = 2;
      if (p[1] == 'u') {
        // Four hex digits, not a surrogate: those the reader pairs.
        if (end - p < 6 || (p[2] | 0x20) == 'd') return false;
        for (int i = 2; i < 6; ++i) {
          const char digit = p[i], letter = static_cast<char>(p[i] | 0x20);
          if (!(digit >= '0' && digit <= '9') && !(letter >= 'a' && letter <= 'f')) return false;
        }
        length = 6;
      } else if (std::string_view("\"\\/bfnrt").find(p[1]) == std::string_view::npos) {
        return false;
      }
      p += length;
    }
  };
  char c;
value:
  skip_space();
  if (p == end) return false;
  c = *p;
  if (c == '"') {
    if (!string()) return false;
  } else if ((c | 0x20) == '{') {  // "{" or "["
    if (++depth > max_depth) return false;
    in_object = c == '{';
    const std::uint64_t bit = std::uint64_t{1} << ((depth - 1) % 64);
    objects[(depth - 1) / 64] = in_object ? objects[(depth - 1) / 64] | bit : objects[(depth - 1) / 64] & ~bit;
    ++p;
    skip_space();
    if (p == end || *p != (in_object ? '}' : ']')) {
      if (in_object) goto name;
      goto value;
    }
    ++p;
    goto close;
  } else if (c == 't' || c == 'f' || c == 'n') {
    const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
    if (std::string_view(p, end).substr(0, word.size()) != word) return false;
    p += word.size();
  } else {
    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?, and no digit after.
    if (*p == '-') ++p;
    const char* start = p;
    while (p < end && *p >= '0' && *p <= '9') ++p;
    if (p == start || (*start == '0' && p - start > 1)) return false;
    if (p < end && *p == '.') {
      start = ++p;
      while (p < end && *p >= '0' && *p <= '9') ++p;
      if (p == start) return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
      ++p;
      if (p < end && (*p == '+' || *p == '-')) ++p;
      start = p;
      while (p < end && *p >= '0' && *p <= '9') ++p;
      if (p == start) return false;
    }
  }
after:
  skip_space();
  if (p == end) return depth == 0;
  if (depth == 0) return false;
  if (*p == ',') {
    ++p;
    if (!in_object) goto value;
    skip_space();
    goto name;
  }
  if (*p++ != (in_object ? '}' : ']')) return false;
close:
  if (--depth != 0) in_object = (objects[(depth - 1) / 64] >> ((depth - 1) % 64)) & 1;
  goto after;
name:
  if (p == end || *p != '"' || !string()) return false;
  skip_space();
  if (p == end || *p != ':') return false;
  ++p;
  goto value;
}

}  // namespace

std::expected<Json, JsonError> parse_json(std::string_view text, std::size_t max_depth) {
  if (stacks_destroyed) {
    ReaderStacks own;
    return Reader(text, own, max_depth).run();
  }
  thread_local ThreadStacks thread_stacks;
  ReaderStacks& kept = thread_stacks;
  if (kept.in_use) {  // not expected: a reading inside a reading gets stacks of its own
    ReaderStacks own;
    return Reader(text, own, max_depth).run();
  }
  kept.trim();
  kept.in_use = true;
  struct Release {
    ReaderStacks& stacks;
    ~Release() {
      stacks.trim();
      stacks.in_use = false;
    }
  } release{kept};
  return Reader(text, kept, max_depth).run();
}

std::expected<void, JsonError> check_json(std::string_view text, std::size_t max_depth) {
  if (plain_json(text, std::min(max_depth, kMaxJsonDepth))) return {};
  // Refused: the reader decides, and says why (rare: a body that is no
  // JSON, or holds surrogate escapes).
  auto read = parse_json(text, max_depth);
  if (!read) return std::unexpected(std::move(read.error()));
  return {};
}

}  // namespace varnitel
