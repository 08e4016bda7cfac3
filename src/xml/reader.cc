// The pull reader. It never recurses and looks at every byte a bounded
// number of times: markup ends are found with forward searches, open
// elements live on a heap stack bounded by `max_depth`, and duplicate
// attributes are found by sorting when a tag has many.
// Tested by tests/cpp/recorders/xml_reader_test.cc.

#include "xml/reader.h"

#include <algorithm>  // std::sort, std::adjacent_find

namespace varnitel {
namespace {

// Narrower than `std::isspace`: a form feed or vertical tab does not count as white space in XML.
bool is_space(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// XML names, with every byte from 0x80 up allowed: callers check UTF-8.
bool is_name_start(unsigned char c) noexcept {
  // The parameter is unsigned because a plain `char` may be signed, and bytes from 0x80 up would
  // then be negative and fail the last test.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}
bool is_name_char(unsigned char c) noexcept {
  return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

XmlEvent event(XmlEventKind kind) {
  XmlEvent e;
  e.kind = kind;
  return e;
}

}  // namespace

// Only the view is kept, and events are slices of it, so the input buffer must outlive both the
// reader and the events it gives.
XmlReader::XmlReader(std::string_view input, XmlReaderOptions options) : input_(input), options_(options) {}

void XmlReader::skip_space() noexcept {
  while (at_ < input_.size() && is_space(input_[at_])) ++at_;
}

// An empty result means that no name starts here, and `at_` has not moved. Otherwise `at_` stands
// just after the name.
std::string_view XmlReader::read_name() noexcept {
  std::size_t start = at_;
  if (at_ >= input_.size() || !is_name_start(static_cast<unsigned char>(input_[at_]))) return {};
  ++at_;
  while (at_ < input_.size() && is_name_char(static_cast<unsigned char>(input_[at_]))) ++at_;
  return input_.substr(start, at_ - start);
}

// Anything up to the next '<' is one Text event, so "a&amp;b<c>" gives the text "a&amp;b" first.
// Once the input is used up, each further call answers End again.
std::expected<XmlEvent, XmlError> XmlReader::next() {
  if (at_ >= input_.size()) return event(XmlEventKind::End);
  if (input_[at_] == '<') return read_markup();
  std::size_t end = input_.find('<', at_);
  if (end == std::string_view::npos) end = input_.size();
  XmlEvent e = event(XmlEventKind::Text);
  e.text = input_.substr(at_, end - at_);
  at_ = end;
  return e;
}

// The order of the tests matters: comments, CDATA and DOCTYPE must be recognised before the bare
// "<!" test refuses the rest, and `read_tag` gets only what no other form claimed.
std::expected<XmlEvent, XmlError> XmlReader::read_markup() {
  std::string_view rest = input_.substr(at_);
  // Takes what lies between an opener of `open` bytes and `close`. The search starts after the
  // opener, so the dashes of "<!-->" cannot also close it. For "<!--a-->" the end is 5, the text
  // is "a" and `at_` moves 8 bytes. When `close` is not found, `at_` stays put.
  auto section = [&](XmlEventKind kind, std::size_t open, std::string_view close) -> std::expected<XmlEvent, XmlError> {
    std::size_t end = rest.find(close, open);
    if (end == std::string_view::npos) return std::unexpected(XmlError::UnexpectedEnd);
    XmlEvent e = event(kind);
    e.text = rest.substr(open, end - open);
    at_ += end + close.size();
    return e;
  };
  if (rest.starts_with("<!--")) return section(XmlEventKind::Comment, 4, "-->");
  if (rest.starts_with("<![CDATA[")) return section(XmlEventKind::CData, 9, "]]>");
  if (rest.starts_with("<!DOCTYPE")) return read_doctype();
  if (rest.starts_with("<?")) {
    // `read_name` works at `at_`, so step over "<?" and then back to the '<', from which `section`
    // counts its offsets.
    at_ += 2;
    std::string_view target = read_name();
    at_ -= 2 + target.size();
    if (target.empty()) return std::unexpected(XmlError::Syntax);
    // The whole name is compared, so "xml-stylesheet" is an ordinary processing instruction. In
    // both cases the event's text still begins with the target.
    bool declaration = target == "xml";
    auto result = section(declaration ? XmlEventKind::Declaration : XmlEventKind::ProcessingInstruction, 2, "?>");
    if (result) result->name = target;
    return result;
  }
  if (rest.starts_with("</")) return read_end_tag();
  if (rest.starts_with("<!")) return std::unexpected(XmlError::Syntax);
  return read_tag();
}

// The internal subset is skipped, never read: its declarations define
// nothing here, so a reference to an entity it declares stays unknown.
std::expected<XmlEvent, XmlError> XmlReader::read_doctype() {
  // Starts after the 9 bytes of "<!DOCTYPE". Quoted literals are jumped over whole, and a '>'
  // counts only outside brackets, so in <!DOCTYPE a [<!ENTITY b "]>">]> only the last '>' ends the
  // declaration.
  std::size_t i = at_ + 9;
  int brackets = 0;
  while (i < input_.size()) {
    char c = input_[i];
    if (c == '"' || c == '\'') {
      std::size_t close = input_.find(c, i + 1);
      if (close == std::string_view::npos) return std::unexpected(XmlError::UnexpectedEnd);
      i = close + 1;
      continue;
    }
    if (c == '[') ++brackets;
    if (c == ']' && brackets > 0) --brackets;
    if (c == '>' && brackets == 0) {
      at_ = i + 1;
      return event(XmlEventKind::DocType);
    }
    ++i;
  }
  return std::unexpected(XmlError::UnexpectedEnd);
}

std::expected<XmlEvent, XmlError> XmlReader::read_end_tag() {
  at_ += 2;
  std::string_view name = read_name();
  // No name at the end of the input means the tag was cut short; anywhere else it means a wrong
  // character.
  if (name.empty()) return std::unexpected(at_ >= input_.size() ? XmlError::UnexpectedEnd : XmlError::Syntax);
  skip_space();
  if (at_ >= input_.size()) return std::unexpected(XmlError::UnexpectedEnd);
  if (input_[at_] != '>') return std::unexpected(XmlError::Syntax);
  ++at_;
  // Names are compared as written, prefix included. The emptiness test must come first, since
  // `back()` on an empty vector is undefined.
  if (open_.empty() || open_.back() != name) return std::unexpected(XmlError::MismatchedEndTag);
  open_.pop_back();
  XmlEvent e = event(XmlEventKind::EndTag);
  e.name = name;
  return e;
}

// Each round of the loop either closes the tag or reads one attribute. `attributes_` is reused
// from tag to tag, which is why an earlier event's attributes do not outlive the next call.
std::expected<XmlEvent, XmlError> XmlReader::read_tag() {
  ++at_;
  std::string_view name = read_name();
  if (name.empty()) return std::unexpected(at_ >= input_.size() ? XmlError::UnexpectedEnd : XmlError::Syntax);
  attributes_.clear();
  for (;;) {
    // Remembered to see whether `skip_space` moved: in <a b="1"c="2"> it does not before c, and
    // the tag is refused as malformed.
    std::size_t before = at_;
    skip_space();
    if (at_ >= input_.size()) return std::unexpected(XmlError::UnexpectedEnd);
    char c = input_[at_];
    if (c == '>' || c == '/') {
      if (c == '/') {
        if (at_ + 1 >= input_.size()) return std::unexpected(XmlError::UnexpectedEnd);
        if (input_[at_ + 1] != '>') return std::unexpected(XmlError::Syntax);
        // Moves onto the '>' while `c` keeps the '/', which later tells an empty tag from a start
        // tag.
        ++at_;
      }
      ++at_;
      if (has_duplicate_attribute()) return std::unexpected(XmlError::DuplicateAttribute);
      XmlEvent e = event(c == '/' ? XmlEventKind::EmptyTag : XmlEventKind::StartTag);
      e.name = name;
      e.attributes = attributes_;
      // Only a start tag is pushed and counted. With `max_depth` 128 and 128 elements open,
      // another start tag is TooDeep, but an empty tag still passes.
      if (c == '>') {
        if (open_.size() >= options_.max_depth) return std::unexpected(XmlError::TooDeep);
        open_.push_back(name);
      }
      return e;
    }
    if (at_ == before) return std::unexpected(XmlError::MalformedAttribute);
    std::string_view attribute = read_name();
    if (attribute.empty()) return std::unexpected(XmlError::MalformedAttribute);
    skip_space();
    if (at_ >= input_.size()) return std::unexpected(XmlError::UnexpectedEnd);
    if (input_[at_] != '=') return std::unexpected(XmlError::MalformedAttribute);
    ++at_;
    skip_space();
    if (at_ >= input_.size()) return std::unexpected(XmlError::UnexpectedEnd);
    char quote = input_[at_];
    if (quote != '"' && quote != '\'') return std::unexpected(XmlError::MalformedAttribute);
    // Looks for the same quote that opened the value, so the other kind, and a '>', may stand
    // inside it.
    std::size_t close = input_.find(quote, at_ + 1);
    if (close == std::string_view::npos) return std::unexpected(XmlError::UnexpectedEnd);
    std::string_view value = input_.substr(at_ + 1, close - at_ - 1);
    // XML allows no raw '<' in an attribute value; one written as "&lt;" passes.
    if (value.find('<') != std::string_view::npos) return std::unexpected(XmlError::MalformedAttribute);
    attributes_.push_back({attribute, value});
    at_ = close + 1;
  }
}

bool XmlReader::has_duplicate_attribute() const {
  const std::size_t n = attributes_.size();
  // Up to 16 names take at most 120 comparisons and no allocation. Beyond that, sorting views of
  // the names brings equal ones side by side, so a tag with very many attributes does not cost
  // quadratic time.
  if (n <= 16) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j)
        if (attributes_[i].name == attributes_[j].name) return true;
    return false;
  }
  std::vector<std::string_view> names;
  names.reserve(n);
  for (const XmlAttribute& a : attributes_) names.push_back(a.name);
  std::sort(names.begin(), names.end());
  return std::adjacent_find(names.begin(), names.end()) != names.end();
}

// Copies the run before each '&', then resolves the reference, and stops at the first bad one.
// What was appended up to then stays in `out`.
bool append_xml_unescaped(std::string& out, std::string_view raw) {
  out.reserve(out.size() + raw.size());
  std::size_t at = 0;
  while (at < raw.size()) {
    std::size_t amp = raw.find('&', at);
    if (amp == std::string_view::npos) {
      out.append(raw.substr(at));
      return true;
    }
    out.append(raw.substr(at, amp - at));
    // The longest reference is "&#x10FFFF;" with leading zeros; 32 bytes
    // is plenty and keeps a stray '&' from scanning the whole text.
    std::size_t semicolon = raw.substr(amp, 32).find(';');
    if (semicolon == std::string_view::npos) return false;
    // `semicolon` is counted from the '&': for "&lt;" it is 3, so the reference is the 2
    // characters "lt" and reading goes on 4 bytes further.
    std::string_view ref = raw.substr(amp + 1, semicolon - 1);
    at = amp + semicolon + 1;
    if (ref == "lt") out.push_back('<');
    else if (ref == "gt") out.push_back('>');
    else if (ref == "amp") out.push_back('&');
    else if (ref == "apos") out.push_back('\'');
    else if (ref == "quot") out.push_back('"');
    else if (ref.size() >= 2 && ref[0] == '#') {
      // Only a lower-case x marks hexadecimal; in "&#X41;" the X is taken for a decimal digit and
      // refused.
      bool hex = ref[1] == 'x';
      std::string_view digits = ref.substr(hex ? 2 : 1);
      if (digits.empty()) return false;
      std::uint32_t code = 0;
      for (char c : digits) {
        std::uint32_t d;
        if (c >= '0' && c <= '9') d = static_cast<std::uint32_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') d = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F') d = static_cast<std::uint32_t>(c - 'A' + 10);
        else return false;
        code = code * (hex ? 16 : 10) + d;
        // Tested after every digit, so `code` cannot overflow however many follow: the largest
        // value before this test is 0x10ffff * 16 + 15, well within 32 bits.
        if (code > 0x10ffff) return false;
      }
      // XML 1.0 Char: no NUL, no surrogates, no U+FFFE or U+FFFF.
      if (code == 0 || (code >= 0xd800 && code <= 0xdfff) || code == 0xfffe || code == 0xffff) return false;
      // UTF-8 by hand: the lead byte's high bits tell the length, and each further byte carries 6
      // bits under 0x80. U+00E9 gives C3 A9, U+20AC gives E2 82 AC, and U+1F600 gives F0 9F 98 80.
      char buffer[4];
      std::size_t length;
      if (code < 0x80) {
        buffer[0] = static_cast<char>(code);
        length = 1;
      } else if (code < 0x800) {
        buffer[0] = static_cast<char>(0xc0 | (code >> 6));
        buffer[1] = static_cast<char>(0x80 | (code & 0x3f));
        length = 2;
      } else if (code < 0x10000) {
        buffer[0] = static_cast<char>(0xe0 | (code >> 12));
        buffer[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        buffer[2] = static_cast<char>(0x80 | (code & 0x3f));
        length = 3;
      } else {
        buffer[0] = static_cast<char>(0xf0 | (code >> 18));
        buffer[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        buffer[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        buffer[3] = static_cast<char>(0x80 | (code & 0x3f));
        length = 4;
      }
      out.append(buffer, length);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace varnitel
