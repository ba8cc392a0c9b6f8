# Fails the build when a driver DLL does not export its four entry points
# under their plain names (a 32-bit build without the .def aliases would
# export DllGetClassObject@12). Run with -DOBJDUMP=... -DDLL=...
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the export table of ${DLL}")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([ \t]+\\[[^\n]*\n)*)" names "${table}")
set(names "${CMAKE_MATCH_1}")
foreach(entry DllCanUnloadNow DllGetClassObject DllRegisterServer DllUnregisterServer)
  if(NOT names MATCHES "\\] ${entry}\n")
    message(FATAL_ERROR "${DLL} does not export ${entry} undecorated:\n${names}")
  endif()
endforeach()
