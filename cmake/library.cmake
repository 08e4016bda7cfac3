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
function(varnitel_test name)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/${name}/*_test.cc")
  if(NOT sources)
    return()
  endif()
  add_executable(${name}_tests ${sources})
  # Tests in a topic folder include the folder's shared helpers by name.
  target_include_directories(${name}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/${name}")
  target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  # Test code itself is optimised lightly, which cuts its share of the build
  # by a third; the code under test comes from the libraries, built as the
  # tree says. Tests name the fields a case sets and leave the rest to their
  # defaults, which is no fault to warn of.
  target_compile_options(${name}_tests PRIVATE -O1 -Wno-missing-field-initializers)
  target_compile_definitions(${name}_tests PRIVATE
    VARNITEL_TESTDATA="${VARNITEL_TESTDATA}" VARNITEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name}_tests)
endfunction()
