# Compile settings shared by every target of ours (not by third-party code).
function(ffb_target_defaults target)
  target_compile_features(${target} PUBLIC cxx_std_20)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # A class that produces several kinds of event overrides one subscription
    # hook per producer base; the overloads it leaves visible are the others.
    target_compile_options(${target} PRIVATE -Wno-overloaded-virtual)
  endif()
  if(WIN32)
    # Unicode Win32 API, no min/max macros, Windows 10 API surface.
    target_compile_definitions(${target} PUBLIC UNICODE _UNICODE NOMINMAX
                                                WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0A00)
  endif()
endfunction()

# One test executable per subsystem; ctest runs it as one test (under Wine in
# the cross build), GoogleTest prints the individual cases.
function(ffb_add_test_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  ffb_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  # GoogleTest's headers are the bulk of every test file's parse: compile them once.
  target_precompile_headers(${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
