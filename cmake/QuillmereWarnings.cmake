# Project-wide compile settings for our own targets: strict warnings, and the
# sanitizer build that the test script uses for the engine and core tests.
add_library(quillmere_options INTERFACE)
# -Wrestrict is off: GCC 12 reports false positives on std::string
# concatenation at -O3 (GCC bug 105329).
target_compile_options(quillmere_options INTERFACE -Wall -Wextra -Werror
  $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
target_include_directories(quillmere_options INTERFACE ${PROJECT_SOURCE_DIR})
if(QUILLMERE_SANITIZE)
  target_compile_options(quillmere_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(quillmere_options INTERFACE -fsanitize=address,undefined)
endif()

# Fuzzing instruments the libraries too: coverage guides the fuzzer through
# the reader and codecs, and their memory errors are caught where they occur.
if(QUILLMERE_FUZZ)
  target_compile_options(quillmere_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(quillmere_options INTERFACE -fsanitize=address,undefined)
endif()

# quillmere_add_test(NAME SOURCES... LIBS ...): one GoogleTest executable whose
# cases ctest lists one by one.
function(quillmere_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main quillmere_options)
  # Where the tests find the programs and the shared fixtures (beside the
  # checkout); QUILLMERE_BIN_DIR and QUILLMERE_SHARED_DIR override them.
  target_compile_definitions(${name} PRIVATE
    QUILLMERE_DEFAULT_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    QUILLMERE_DEFAULT_SHARED_DIR="${PROJECT_SOURCE_DIR}/../shared")
  # A hung case fails alone instead of holding the whole run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES TIMEOUT 600)
endfunction()
