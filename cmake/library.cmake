# One static library per source folder. Each library names what it builds on;
# a dependency that points backwards in the layering fails to link.
#
#   varnitel_library(<name> [DIR <dir>] [RECURSE [EXCLUDE <subdirs>...]] [PUBLIC <targets>...] [PRIVATE <targets>...])
#
# RECURSE takes the .cc files of the folder's subfolders too (a library whose
# folder is split by topic, such as validator/keywords/), except those of
# the EXCLUDE subfolders (libraries of their own).
function(varnitel_library name)
  cmake_parse_arguments(ARG "RECURSE" "DIR" "PUBLIC;PRIVATE;EXCLUDE" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  if(ARG_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cc")
    foreach(excluded IN LISTS ARG_EXCLUDE)
      list(FILTER sources EXCLUDE REGEX "^${ARG_DIR}/${excluded}/")
    endforeach()
  else()
    file(GLOB sources CONFIGURE_DEPENDS "${ARG_DIR}/*.cc")
  endif()
  if(NOT sources)
    # A folder with headers only (so far).
    add_library(varnitel_${name} INTERFACE)
    target_include_directories(varnitel_${name} INTERFACE "${PROJECT_SOURCE_DIR}/src")
    target_link_libraries(varnitel_${name} INTERFACE ${ARG_PUBLIC})
    return()
  endif()
  add_library(varnitel_${name} STATIC ${sources})
  target_include_directories(varnitel_${name} PUBLIC "${PROJECT_SOURCE_DIR}/src")
  target_link_libraries(varnitel_${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# A GoogleTest binary built from every *_test.cc of one test folder.
#
#   varnitel_test(<name> [LIBS <targets>...] [SPLIT <gtest filters>...])
#
# Each SPLIT filter (long-running suites) is a test of its own, so that ctest
# runs it beside the rest of the binary rather than after it.
function(varnitel_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;SPLIT" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cc")
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  # Tests in a topic folder include the folder's shared helpers by name.
  target_include_directories(${name}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # Test code itself is optimised lightly, a third off its share of the
  # build; under the sanitizers not at all, with line tables only, two thirds
  # off. Not -O0 everywhere: a test binary links the copies of inline
  # functions (a tree's recursive destructor) that its tests instantiate, and
  # at -O0 they outgrow the small stacks some tests run on; sanitizer trees
  # give those stacks several times the room. The code under test comes from
  # the libraries, built as the tree says. Tests name the fields a case sets
  # and leave the rest to their defaults, which is no fault to warn of.
  if(VARNITEL_SANITIZE OR VARNITEL_BUILD_FUZZ)
    target_compile_options(${name}_tests PRIVATE -O0
      $<IF:$<CXX_COMPILER_ID:Clang>,-gline-tables-only,-g1>)
  else()
    target_compile_options(${name}_tests PRIVATE -O1)
  endif()
  target_compile_options(${name}_tests PRIVATE -Wno-missing-field-initializers)
  # GCC 12 warns of overlapping and out-of-bounds copies in std::string
  # code it inlines into test bodies, copies that cannot happen (its own
  # known false alarms); the libraries keep the warnings.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name}_tests PRIVATE -Wno-array-bounds -Wno-restrict)
  endif()
  # GoogleTest's header and the standard library's take about half of a test
  # file's compile time: they are parsed once, for the first test binary, and
  # its precompiled header is read by the rest (their options agree).
  get_property(owner GLOBAL PROPERTY VARNITEL_TEST_HEADERS_OWNER)
  if(owner)
    target_precompile_headers(${name}_tests REUSE_FROM ${owner})
  else()
    target_precompile_headers(${name}_tests PRIVATE
      <gtest/gtest.h> <algorithm> <cstdint> <expected> <filesystem> <fstream> <functional> <map>
      <memory> <optional> <span> <sstream> <string> <string_view> <unordered_map> <utility> <vector>)
    set_property(GLOBAL PROPERTY VARNITEL_TEST_HEADERS_OWNER ${name}_tests)
  endif()
  target_compile_definitions(${name}_tests PRIVATE
    VARNITEL_TESTDATA="${VARNITEL_TESTDATA}" VARNITEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_SPLIT)
    foreach(filter IN LISTS ARG_SPLIT)
      string(REGEX REPLACE "[.*]+$" "" part "${filter}")
      add_test(NAME ${name}.${part} COMMAND ${name}_tests --gtest_filter=${filter})
    endforeach()
    list(JOIN ARG_SPLIT ":" split)
    add_test(NAME ${name} COMMAND ${name}_tests --gtest_filter=-${split})
  else()
    add_test(NAME ${name} COMMAND ${name}_tests)
  endif()
endfunction()
