# ffb_check_known_dll_imports(<target>): after every link of a driver DLL,
# fails the build when its import table names a DLL outside the allowed list
# of CheckKnownDllImports.cmake. The drivers load into game processes, where a
# file of the same name in the game's folder would be taken for any DLL that
# the loader does not resolve itself; such DLLs are loaded at run time from
# the system folder instead (platform/SystemLibrary.hpp).
function(ffb_check_known_dll_imports target)
  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "objdump (binutils-mingw-w64) is needed to check the imports of ${target}")
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${CMAKE_OBJDUMP} -DDLL=$<TARGET_FILE:${target}>
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckKnownDllImports.cmake
    VERBATIM)
endfunction()
