// The XML pull reader: events, the checks it makes, and reference
// resolution.

#include <gtest/gtest.h>

#include <string>

#include "xml/reader.h"

namespace varnitel {
namespace {

// One letter per event (S start, E end, M empty, T text, C cdata, c comment,
// D declaration, P instruction, Y doctype), then "." at the end or "!N" on
// error N.
std::string events(std::string_view input, std::size_t max_depth = 128) {
  XmlReader reader(input, {max_depth});
  std::string out;
  // The bound keeps a reader that reaches neither the end nor an error from hanging the test; the
  // "..." after the loop matches no expected text.
  for (int guard = 0; guard < 1000; ++guard) {
    auto event = reader.next();
    if (!event) return out + "!" + std::to_string(static_cast<int>(event.error()));
    switch (event->kind) {
      case XmlEventKind::StartTag: out += "S"; break;
      case XmlEventKind::EndTag: out += "E"; break;
      case XmlEventKind::EmptyTag: out += "M"; break;
      case XmlEventKind::Text: out += "T"; break;
      case XmlEventKind::CData: out += "C"; break;
      case XmlEventKind::Comment: out += "c"; break;
      case XmlEventKind::Declaration: out += "D"; break;
      case XmlEventKind::ProcessingInstruction: out += "P"; break;
      case XmlEventKind::DocType: out += "Y"; break;
      case XmlEventKind::End: return out + ".";
    }
  }
  return out + "...";
}

TEST(XmlReader, Events) {
  struct Case {
    const char* input;
    const char* expected;
  };
  // Going by the rows, 1 is an end tag that does not match, 2 a malformed attribute, 3 a repeated
  // one, 4 input that stops inside a construct, and 0 a bad name or a stray declaration. The
  // quoted "]>" inside the doctype does not end it, and "xml-stylesheet" is a plain instruction
  // although it begins with "xml".
  const Case cases[] = {
      {"<?xml version=\"1.0\"?><!-- c --><a>x<b/><![CDATA[<&>]]></a>", "DcSTMCE."},
      {"<?xml-stylesheet href='s'?><a/>", "PM."},
      {"<!DOCTYPE a [<!ENTITY e \"]>\">]><a/>", "YM."},
      {"<a><b></a>", "SS!1"},
      {"</a>", "!1"},
      {"<a x=\"1\" x=\"2\"/>", "!3"},
      {"<a x=1/>", "!2"},
      {"<a x=\"1\"y=\"2\"/>", "!2"},
      {"<a x/>", "!2"},
      {"<a x=\"<\"/>", "!2"},
      {"<a", "!4"},
      {"<a><!-- never closed", "S!4"},
      {"<1a/>", "!0"},
      {"<!ELEMENT a ANY>", "!0"},
      {"<a></a >", "SE."},
      {"<p:a xmlns:p=\"u\"></p:a>", "SE."},
  };
  for (const Case& c : cases) EXPECT_EQ(events(c.input), c.expected) << c.input;
}

TEST(XmlReader, TagFields) {
  XmlReader reader("<p:item a='1' b=\"x y\">");
  auto event = reader.next();
  ASSERT_TRUE(event);
  EXPECT_EQ(event->name, "p:item");
  ASSERT_EQ(event->attributes.size(), 2u);
  EXPECT_EQ(event->attributes[1].name, "b");
  EXPECT_EQ(event->attributes[1].value, "x y");
  // The element counts as open as soon as its start tag has been returned.
  EXPECT_EQ(reader.depth(), 1u);
}

TEST(XmlReader, DepthIsBounded) {
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "<a>";
  // The first 128 start tags are accepted and the 129th is refused with error 5.
  std::string result = events(deep, 128);
  EXPECT_EQ(result, std::string(128, 'S') + "!5");
  // An empty tag opens nothing, so it may stand inside two open elements even when the bound is 2.
  EXPECT_EQ(events("<a><a><a/></a></a>", 2), "SSM" "EE.");
}

TEST(XmlReader, ManyAttributesFindDuplicates) {
  std::string tag = "<a";
  for (int i = 0; i < 100; ++i) tag += " n" + std::to_string(i) + "=\"v\"";
  EXPECT_EQ(events(tag + "/>"), "M.");
  // The repeated name sits in the middle of a hundred and carries another value, so the check has
  // to compare names, and against more than the neighbours.
  EXPECT_EQ(events(tag + " n50=\"w\"/>"), "!3");
}

TEST(XmlReader, References) {
  struct Case {
    const char* raw;
    const char* expected;  // nullptr: refused
  };
  // Character references must name a character XML allows: zero, the surrogate D800 and 110000,
  // one past the last code point, are refused. The hexadecimal marker is a lower-case "x", and a
  // bare "&" or a missing ";" is an error rather than literal text.
  const Case cases[] = {
      {"a &amp; b", "a & b"},
      {"&lt;&gt;&apos;&quot;", "<>'\""},
      {"&#65;&#x42;&#x1F600;", "AB\xf0\x9f\x98\x80"},
      {"&nbsp;", nullptr},
      {"&#0;", nullptr},
      {"&#xD800;", nullptr},
      {"&#x110000;", nullptr},
      {"&#;", nullptr},
      {"&#X41;", nullptr},
      {"a & b", nullptr},
      {"&amp", nullptr},
  };
  for (const Case& c : cases) {
    // A new string for each row, because the function appends to what it is given.
    std::string out;
    bool ok = append_xml_unescaped(out, c.raw);
    if (c.expected == nullptr) {
      EXPECT_FALSE(ok) << c.raw;
    } else {
      EXPECT_TRUE(ok) << c.raw;
      EXPECT_EQ(out, c.expected) << c.raw;
    }
  }
}

}  // namespace
}  // namespace varnitel
