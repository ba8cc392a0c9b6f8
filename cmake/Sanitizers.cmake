# Native builds of the portable library code under sanitizers.
set(FFB_SANITIZER "" CACHE STRING "address (ASan+UBSan) or thread (TSan) for host builds")
if(FFB_SANITIZER STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Coverage for libFuzzer in every object, so the fuzz targets under fuzz/
    # link the same libraries the unit tests do; the tests link without the
    # fuzzer's main and the sanitizer runtime answers the coverage hooks.
    add_compile_options(-fsanitize=fuzzer-no-link)
    set(FFB_FUZZING ON)
  endif()
elseif(FFB_SANITIZER STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT FFB_SANITIZER STREQUAL "")
  message(FATAL_ERROR "unknown FFB_SANITIZER '${FFB_SANITIZER}'")
endif()
