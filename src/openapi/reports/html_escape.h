#pragma once
// The two functions every writer of the HTML report puts document and
// traffic texts through: one for element content, one for attribute values
// (which the report always writes between double quotes).
//
// Both also turn both quote characters into references. Element content
// would not need it, but then no text from an API description ever reaches
// the page with a quote in it, whichever of the two a writer picked.

#include <string>       // std::string
#include <string_view>  // std::string_view

namespace varnitel {

/// "&" "<" ">" "\"" "'" and U+00A0 become "&amp;" "&lt;" "&gt;" "&quot;"
/// "&#39;" "&nbsp;"; everything else is copied.
///
///   escape_html_text(out, "a<b & \"c\"")  appends  a&lt;b &amp; &quot;c&quot;
void escape_html_text(std::string& out, std::string_view text);

/// As `escape_html_text`, but U+00A0 stays as it is.
void escape_html_attribute(std::string& out, std::string_view text);

}  // namespace varnitel
