#pragma once
// A pull reader for XML 1.0 bodies (https://www.w3.org/TR/xml/), one event
// per call. It reads the markup only: no DTD is processed, no external
// entity is ever opened, and the only entities are the five predefined
// ones (lt, gt, amp, apos, quot) and character references, which
// `append_xml_unescaped` resolves when the caller asks for a text.
//
// Checks made on the way: names are well formed, every end tag matches the
// open start tag, attributes are `name="value"` or `name='value'` separated
// by white space and not repeated, and elements nest at most `max_depth`
// deep. Texts and values are slices of the input; the reader copies
// nothing and checks no encoding (callers check UTF-8 where they need it).

#include <cstddef>      // std::size_t
#include <cstdint>      // std::uint8_t
#include <expected>     // std::expected
#include <span>         // std::span
#include <string>       // std::string
#include <string_view>  // std::string_view
#include <vector>       // std::vector

namespace varnitel {

enum class XmlError : std::uint8_t {
  Syntax = 0,              // malformed markup
  MismatchedEndTag = 1,    // an end tag that does not close the open element
  MalformedAttribute = 2,  // no '=', no quote, or no white space before it
  DuplicateAttribute = 3,  // one name twice in a tag
  UnexpectedEnd = 4,       // the input ends inside markup or inside an element
  TooDeep = 5,             // elements nested beyond the reader's max_depth
  InvalidReference = 6,    // an entity other than the five, or a bad character reference
  NotUtf8 = 7,             // a name, value or text that is not UTF-8 (callers' check)
};

enum class XmlEventKind : std::uint8_t {
  StartTag,
  EndTag,
  EmptyTag,  // <name/>
  Text,      // raw character data, references unresolved
  CData,     // the section's content, raw
  Comment,
  Declaration,  // <?xml ...?>
  ProcessingInstruction,
  DocType,
  End,  // end of input
};

struct XmlAttribute {
  std::string_view name;
  std::string_view value;  // raw: references unresolved
};

/// Valid until the next call of `XmlReader::next`.
struct XmlEvent {
  XmlEventKind kind = XmlEventKind::End;
  std::string_view name;  // tags: the raw (qualified) name
  std::string_view text;  // Text, CData, Comment: the content
  std::span<const XmlAttribute> attributes;
};

struct XmlReaderOptions {
  /// Open elements at one time. Callers that convert recursively keep
  /// their stack bounded by this.
  std::size_t max_depth = 128;
};

class XmlReader {
 public:
  explicit XmlReader(std::string_view input, XmlReaderOptions options = {});

  std::expected<XmlEvent, XmlError> next();

  /// Elements open now.
  std::size_t depth() const noexcept { return open_.size(); }

 private:
  std::expected<XmlEvent, XmlError> read_markup();
  std::expected<XmlEvent, XmlError> read_tag();
  std::expected<XmlEvent, XmlError> read_end_tag();
  std::expected<XmlEvent, XmlError> read_doctype();
  std::string_view read_name() noexcept;
  void skip_space() noexcept;
  bool has_duplicate_attribute() const;

  std::string_view input_;
  std::size_t at_ = 0;
  XmlReaderOptions options_;
  std::vector<std::string_view> open_;
  std::vector<XmlAttribute> attributes_;
};

/// Appends `raw` with its references resolved: "&amp;" gives "&", "&#65;"
/// and "&#x41;" give "A". False for any other use of '&' (an unknown
/// entity, a reference without ';', a code point that is no character);
/// `out` then holds a partial text.
bool append_xml_unescaped(std::string& out, std::string_view raw);

}  // namespace varnitel
