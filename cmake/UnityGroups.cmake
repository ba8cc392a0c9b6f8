# Unity batches that never put two files with the same file-local name into
# one translation unit.
#
# A unity build compiles several .cpp files as one, so names each file keeps
# to itself (anonymous namespaces, statics, classes and aliases defined in the
# .cpp) meet the names of the other files of its batch. Rather than rename
# them, ffb_unity_groups reads every source, collects the names it defines at
# file scope and fills the batches so that no name occurs twice in one. Files
# that define macros or include <initguid.h> change what the files after them
# would compile to: they keep a translation unit of their own.
#
# The scan is line based and relies on clang-format's layout: declarations at
# namespace scope start in column 0, the anonymous namespace closes with
# "} // namespace".

# Sets `out_names` to the names `file` defines at file scope, each as
# "name=meaning": two files clash on a name unless both give it the same
# meaning (the same using-declaration or alias). Sets `out_alone` when the
# file must not share a translation unit.
function(_ffb_file_local_names file out_names out_alone)
  _ffb_scan_names("${file}" FALSE names alone)
  # The test support headers a file includes bring names of their own that
  # may meet the local names of another file.
  get_filename_component(dir "${file}" DIRECTORY)
  file(STRINGS "${file}" includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
    foreach(base "${dir}" "${PROJECT_SOURCE_DIR}")
      if(EXISTS "${base}/${header}")
        get_filename_component(path "${base}/${header}" ABSOLUTE)
        string(FIND "${path}" "${PROJECT_SOURCE_DIR}/tests/" at)
        if(at EQUAL 0)
          _ffb_scan_names("${path}" TRUE header_names header_alone)
          list(APPEND names ${header_names})
        endif()
        break()
      endif()
    endforeach()
  endforeach()
  set(${out_names} "${names}" PARENT_SCOPE)
  set(${out_alone} ${alone} PARENT_SCOPE)
endfunction()

# The names `file` declares at file scope; in a header (`is_header`) every
# declaration counts, in a source file those with internal linkage and types.
function(_ffb_scan_names file is_header out_names out_alone)
  file(READ "${file}" text)
  # One list element per line: protect the list separator first, and turn
  # brackets, which CMake lists pair up across elements, into parentheses.
  string(REPLACE ";" "\\;" text "${text}")
  string(REPLACE "[" "(" text "${text}")
  string(REPLACE "]" ")" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(names)
  set(alone FALSE)
  set(in_anonymous FALSE)
  set(in_enum FALSE)
  foreach(line IN LISTS lines)
    if(in_enum)
      if(line MATCHES "^}")
        set(in_enum FALSE)
      elseif(line MATCHES "^ +([A-Za-z_][A-Za-z0-9_]*)")
        list(APPEND names "${CMAKE_MATCH_1}=${file}")
      endif()
      continue()
    endif()
    if(is_header)
      set(in_anonymous TRUE)
    elseif(line MATCHES "^#[ ]*define[ ]" OR line MATCHES "initguid")
      set(alone TRUE)
      continue()
    endif()
    if(line MATCHES "^namespace {")
      set(in_anonymous TRUE)
      continue()
    endif()
    if(line MATCHES "^} // namespace$")
      set(in_anonymous FALSE)
      continue()
    endif()
    # Opening a named namespace or a linkage block declares nothing.
    if(NOT line MATCHES "^[A-Za-z_]" OR line MATCHES "^(namespace [A-Za-z_:]+ {|extern \"C)")
      continue()
    endif()
    # A template head or attributes on the declaration's own line.
    string(REGEX REPLACE "^template <[^>]*> *" "" decl "${line}")
    string(REGEX REPLACE "^\\(\\([^)]*\\)\\) *" "" decl "${decl}")
    if(decl MATCHES "^(class|struct|union|enum)( class| struct)? +(\\(\\([^)]*\\)\\) +)?([A-Za-z_][A-Za-z0-9_]*)")
      set(name "${CMAKE_MATCH_4}")
      set(scoped "${CMAKE_MATCH_2}")
      set(kind "${CMAKE_MATCH_1}")
      # In a header or outside the anonymous namespace a bare "class X;"
      # only names a class defined elsewhere.
      if((in_anonymous AND NOT is_header) OR NOT decl MATCHES "\\\\?;$")
        list(APPEND names "${name}=${file}")
      endif()
      if(kind STREQUAL "enum" AND NOT scoped AND decl MATCHES "{$")
        set(in_enum TRUE)
      endif()
    elseif(decl MATCHES "^(using|namespace) +([A-Za-z_][A-Za-z0-9_]*) *= *([^\\;]*)")
      string(REPLACE " " "" meaning "${CMAKE_MATCH_3}")
      list(APPEND names "${CMAKE_MATCH_2}=${meaning}")
    elseif(decl MATCHES "^using +([A-Za-z_0-9:]*::)?([A-Za-z_][A-Za-z0-9_]*) *\\\\?;$")
      list(APPEND names "${CMAKE_MATCH_2}=${CMAKE_MATCH_1}${CMAKE_MATCH_2}")
    elseif(decl MATCHES "^typedef .*[^A-Za-z0-9_]([A-Za-z_][A-Za-z0-9_]*)\\\\?;$")
      list(APPEND names "${CMAKE_MATCH_1}=${file}")
    elseif(in_anonymous OR decl MATCHES "^(static|constexpr|const) ")
      # A variable or function: the name before its initialiser, parameter
      # list or array bounds; a qualified name (a member) is not file-local.
      set(name)
      if(decl MATCHES "^[^(={]*[^A-Za-z0-9_:]([A-Za-z_][A-Za-z0-9_]*) *([(={])")
        set(name "${CMAKE_MATCH_1}")
      elseif(decl MATCHES "^([A-Za-z_][A-Za-z0-9_]*) *([(={])")
        set(name "${CMAKE_MATCH_1}")
      endif()
      # Macro calls (TEST_F(...)) and static_assert declare nothing by name.
      if(name AND NOT (CMAKE_MATCH_2 STREQUAL "(" AND name MATCHES "^([A-Z][A-Z0-9_]*|static_assert)$"))
        list(APPEND names "${name}=${file}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES names)
  set(${out_names} "${names}" PARENT_SCOPE)
  set(${out_alone} ${alone} PARENT_SCOPE)
endfunction()

# Assigns the C++ sources of `target` to unity groups of at most `batch_size`
# files, keeping files that share a file-local name apart.
function(ffb_unity_groups target batch_size)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(group_count 0)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${source_dir}")
    get_source_file_property(skip "${path}" SKIP_UNITY_BUILD_INCLUSION)
    if(skip)
      continue()
    endif()
    _ffb_file_local_names("${path}" names alone)
    if(alone)
      continue()
    endif()
    # The first group with room and none of these names.
    set(chosen -1)
    if(group_count GREATER 0)
      math(EXPR last "${group_count} - 1")
      foreach(g RANGE ${last})
        list(LENGTH group_${g}_files size)
        if(size GREATER_EQUAL batch_size)
          continue()
        endif()
        set(clash FALSE)
        foreach(entry IN LISTS names)
          string(REGEX MATCH "^[^=]*" name "${entry}")
          if(DEFINED group_${g}_name_${name} AND NOT group_${g}_name_${name} STREQUAL entry)
            set(clash TRUE)
            break()
          endif()
        endforeach()
        if(NOT clash)
          set(chosen ${g})
          break()
        endif()
      endforeach()
    endif()
    if(chosen EQUAL -1)
      set(chosen ${group_count})
      math(EXPR group_count "${group_count} + 1")
      set(group_${chosen}_files)
    endif()
    list(APPEND group_${chosen}_files "${path}")
    foreach(entry IN LISTS names)
      string(REGEX MATCH "^[^=]*" name "${entry}")
      set(group_${chosen}_name_${name} "${entry}")
    endforeach()
  endforeach()
  if(group_count GREATER 0)
    math(EXPR last "${group_count} - 1")
    foreach(g RANGE ${last})
      set_source_files_properties(${group_${g}_files} TARGET_DIRECTORY ${target}
                                  PROPERTIES UNITY_GROUP "${target}_${g}")
    endforeach()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()
