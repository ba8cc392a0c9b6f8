# Optimisation of the code that ships (libraries, DLLs, benchmarks, demos),
# on top of the build type's flags; test code (everything under tests/) keeps
# the build type's level. The Windows presets set it, so the DLLs are built at
# the level they are benchmarked at while the tests, which link the same
# library objects, compile at -O1.
set(FFB_SHIPPED_OPTIMIZATION "" CACHE STRING "Extra compile options of shipped code, e.g. -O2")

# Each target compiles its sources in batches (unity build): most of a
# translation unit's time goes to the shared headers (futures, the feature
# framework, windows.h, GoogleTest) and to the templates they instantiate,
# which a batch parses and compiles once. UnityGroups.cmake keeps files with
# the same file-local names in different batches.
include(UnityGroups)
option(FFB_UNITY_BUILD "Compile each target's sources in batches" ON)
set(FFB_UNITY_BATCH_SIZE 16 CACHE STRING "Most source files in one batch of a unity build")

# True when `dir` holds test code (the tests/ folder).
function(ffb_is_test_dir out dir)
  string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/tests/" at)
  if(at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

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
  ffb_is_test_dir(is_test "${CMAKE_CURRENT_SOURCE_DIR}")
  if(NOT is_test AND FFB_SHIPPED_OPTIMIZATION)
    target_compile_options(${target} PRIVATE ${FFB_SHIPPED_OPTIMIZATION})
  endif()
  if(NOT is_test AND WIN32)
    # One section per function and object, so the DLL link can drop what
    # nothing calls (ffb_shipped_dll).
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
  if(FFB_UNITY_BUILD)
    ffb_unity_groups(${target} ${FFB_UNITY_BATCH_SIZE})
  endif()
endfunction()

# A DLL we ship: unreferenced sections dropped at link, and its symbols moved
# into <dll>.debug beside it (the DLL keeps a debug link to it), so the DLL
# itself carries no symbols or debug information.
function(ffb_shipped_dll target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -Wl,--gc-sections)
  endif()
  if(NOT CMAKE_OBJCOPY OR NOT CMAKE_STRIP)
    message(FATAL_ERROR "objcopy and strip of the target toolchain are needed for ${target}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE_NAME:${target}>
            $<TARGET_FILE_NAME:${target}>.debug
    COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE_NAME:${target}>
    COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=$<TARGET_FILE_NAME:${target}>.debug
            $<TARGET_FILE_NAME:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()

# One test executable per subsystem; ctest runs it as one test (under Wine in
# the cross build), GoogleTest prints the individual cases.
function(ffb_add_test_executable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBRARIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  ffb_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} GTest::gmock GTest::gtest_main)
  if(WIN32)
    target_link_libraries(${name} PRIVATE ffb_test_crash_report)
  endif()
  # GoogleTest's headers are the bulk of every test file's parse: compile them once.
  target_precompile_headers(${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h>)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
