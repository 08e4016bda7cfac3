# Writes the embedded meta-schema texts as string constants (a C++ raw
# string each, in list order) into OUT:
#   cmake -DOUT=meta_schema_texts.cc -DDIR=meta_schemas -P embed.cmake
# A text holding the raw string's closing delimiter fails the build.
include("${CMAKE_CURRENT_LIST_DIR}/../../../cmake/write_if_changed.cmake")
set(delimiter "vlmeta")
set(files
  draft-04/schema.json
  draft-06/schema.json
  draft-07/schema.json
  draft/2019-09/schema.json
  draft/2019-09/meta/applicator.json
  draft/2019-09/meta/content.json
  draft/2019-09/meta/core.json
  draft/2019-09/meta/format.json
  draft/2019-09/meta/meta-data.json
  draft/2019-09/meta/validation.json
  draft/2020-12/schema.json
  draft/2020-12/meta/core.json
  draft/2020-12/meta/applicator.json
  draft/2020-12/meta/unevaluated.json
  draft/2020-12/meta/validation.json
  draft/2020-12/meta/meta-data.json
  draft/2020-12/meta/format-annotation.json
  draft/2020-12/meta/content.json)

set(body "")
foreach(file IN LISTS files)
  file(READ "${DIR}/${file}" text)
  string(FIND "${text}" ")${delimiter}\"" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${file} contains the raw string delimiter")
  endif()
  string(APPEND body "    R\"${delimiter}(${text})${delimiter}\",\n")
endforeach()

set(content "// Generated from src/referencing/meta_schemas/ by embed.cmake; do not edit.\n#include \"referencing/meta_schema_texts.h\"\n\nnamespace varnitel {\n\nextern const std::array<std::string_view, kMetaSchemaTextCount> kMetaSchemaTexts = {\n${body}};\n\n}  // namespace varnitel\n")
write_if_changed("${OUT}" "${content}")
