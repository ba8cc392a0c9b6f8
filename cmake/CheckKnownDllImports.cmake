# Fails when the DLL imports from a DLL that the Windows loader might take
# from the application's folder. Run with -DOBJDUMP=... -DDLL=...
#
# Allowed (compared without regard to case):
# - DLLs on the KnownDLLs list of Windows 10 and 11
#   (HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\KnownDLLs), which
#   the loader maps from its section cache of the system folder, never from a
#   search path; only those our drivers may use are listed;
# - ntdll.dll, which is the loader itself and always loaded first;
# - API sets (api-ms-win-*, ext-ms-win-*), which the loader resolves itself.
# Everything else (hid, dinput8, winmm, cfgmgr32, bthprops.cpl,
# BluetoothApis, ...) is loaded at run time with LOAD_LIBRARY_SEARCH_SYSTEM32.
cmake_minimum_required(VERSION 3.25)

set(known_dlls
  kernel32.dll   # every Win32 base call
  user32.dll     # windows, messages, device notifications
  gdi32.dll      # drawn in by user32 users
  advapi32.dll   # registry
  sechost.dll    # services and registry helpers behind advapi32
  ole32.dll      # COM
  oleaut32.dll   # BSTR and VARIANT
  combase.dll    # WinRT activation and strings
  rpcrt4.dll     # UuidCreate and friends
  shell32.dll    # known folders
  shlwapi.dll    # path and registry helpers
  setupapi.dll   # device enumeration
  msvcrt.dll     # the C runtime of mingw-w64
  ntdll.dll)
set(api_set_pattern "^(api|ext)-ms-win-")

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE table RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot read the import table of ${DLL}")
endif()
string(REGEX MATCHALL "DLL Name: [^\n]+" entries "${table}")
if(NOT entries)
  message(FATAL_ERROR "found no import table in ${DLL}")
endif()
set(refused "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^DLL Name: " "" name "${entry}")
  string(STRIP "${name}" name)
  string(TOLOWER "${name}" lower)
  if(NOT lower IN_LIST known_dlls AND NOT lower MATCHES "${api_set_pattern}")
    list(APPEND refused "${name}")
  endif()
endforeach()
if(refused)
  list(JOIN refused ", " refused)
  message(FATAL_ERROR "${DLL} imports from DLLs outside the known-DLL list: ${refused}. "
                      "Load them at run time from the system folder (platform/SystemLibrary.hpp).")
endif()
