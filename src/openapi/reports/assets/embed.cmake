# Writes the page's style sheet, script and icon sprite as string constants
# (a C++ raw string each) into OUT:
#   cmake -DOUT=html_assets.cc -DCSS=report.css -DJS=report.js -DSVG=sprite.svg -P embed.cmake
# The texts go into the page as they are, so a text that would end its
# <style> or <script> element early, or the raw string, fails the build.
include("${CMAKE_CURRENT_LIST_DIR}/../../../../cmake/write_if_changed.cmake")
set(delimiter "vlasset")
set(body "")

function(embed name path closing)
  file(READ "${path}" text)
  string(TOLOWER "${text}" lower)
  if(closing)
    string(FIND "${lower}" "${closing}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${path} contains ${closing}")
    endif()
  endif()
  string(FIND "${text}" ")${delimiter}\"" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${path} contains the raw string delimiter")
  endif()
  set(body "${body}extern const std::string_view ${name} = R\"${delimiter}(${text})${delimiter}\";\n\n" PARENT_SCOPE)
endfunction()

embed(kStyleSheet "${CSS}" "</style")
embed(kScript "${JS}" "</script")
embed(kIconSprite "${SVG}" "")

set(content "// Generated from src/openapi/reports/assets/ by embed.cmake; do not edit.\n#include \"openapi/reports/html/html_assets.h\"\n\nnamespace varnitel::html {\n\n${body}}  // namespace varnitel::html\n")
write_if_changed("${OUT}" "${content}")
