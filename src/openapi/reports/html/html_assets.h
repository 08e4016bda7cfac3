#pragma once
// The constant parts of the HTML page, kept as real files under assets/
// and turned into string constants at build time (assets/embed.cmake).

#include <string_view>  // std::string_view

namespace varnitel::html {

extern const std::string_view kStyleSheet;  // assets/report.css
extern const std::string_view kScript;      // assets/report.js
extern const std::string_view kIconSprite;  // assets/sprite.svg

}  // namespace varnitel::html
