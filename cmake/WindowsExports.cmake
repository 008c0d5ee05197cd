# The Windows DLLs export each function under its MSVC 32-bit decorated name as well as
# under the mingw name (cmake/exports.txt holds both), so that a host built with MSVC
# links against the import library or finds them with GetProcAddress.
set(ZK_EXPORTS_TABLE ${CMAKE_CURRENT_LIST_DIR}/exports.txt)
if(NOT ZK_DLLTOOL)
  find_program(ZK_DLLTOOL NAMES dlltool REQUIRED)
endif()
# llvm-dlltool writes import libraries in the short form that MSVC's linker reads.
find_program(ZK_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-16 llvm-dlltool-15 llvm-dlltool-14
             REQUIRED)

# zk_windows_exports(<target> <dll file name> KINDS <kind>... [OMIT <function>...]
#                    [PREFER_VARIANTS] [MSVC_ONLY] [MSVC_IMPORT_LIBRARY <file>])
#   KINDS            which entries of the table the DLL exports ("lib", "both", "variant")
#   OMIT             functions (plain names) that this build of the DLL does not have
#   PREFER_VARIANTS  where a function has a variant, export the variant's name instead
#   MSVC_ONLY        export the functions by their MSVC names alone (the mingw names that
#                    the export attribute adds become ordinal-only)
#   MSVC_IMPORT_LIBRARY  also write an import library for MSVC hosts (the MSVC names alone)
function(zk_windows_exports target dll)
  cmake_parse_arguments(ARG "PREFER_VARIANTS;MSVC_ONLY" "MSVC_IMPORT_LIBRARY" "KINDS;OMIT" ${ARGN})
  file(STRINGS ${ZK_EXPORTS_TABLE} lines REGEX "^[?]")
  set(entries "")
  set(varied "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[?]([A-Za-z0-9_]+)@[^ ]* ([^ ]+) ([a-z]+) ")
      message(FATAL_ERROR "bad line in ${ZK_EXPORTS_TABLE}: ${line}")
    endif()
    set(function ${CMAKE_MATCH_1})
    set(kind ${CMAKE_MATCH_3})
    if(kind IN_LIST ARG_KINDS AND NOT function IN_LIST ARG_OMIT)
      string(REGEX MATCH "^[^ ]+ [^ ]+ [a-z]+" entry "${line}")
      list(APPEND entries "${entry}")
      if(kind STREQUAL "variant")
        list(APPEND varied ${function})
      endif()
    endif()
  endforeach()

  set(aliases "LIBRARY ${dll}\nEXPORTS\n")
  set(imports "LIBRARY ${dll}\nEXPORTS\n")
  set(msvc_imports "LIBRARY ${dll}\nEXPORTS\n")
  set(seen "")
  set(ordinal 100)
  foreach(entry IN LISTS entries)
    string(REPLACE " " ";" fields "${entry}")
    list(GET fields 0 msvc)
    list(GET fields 1 mingw)
    list(GET fields 2 kind)
    string(REGEX MATCH "^[?]([A-Za-z0-9_]+)@" _ "${msvc}")
    if(ARG_PREFER_VARIANTS AND NOT kind STREQUAL "variant" AND CMAKE_MATCH_1 IN_LIST varied)
      continue()
    endif()
    # The linker exports the MSVC name as an alias of the function; the mingw name comes
    # from the function's own export attribute.
    string(APPEND aliases "    ${msvc} = ${mingw}\n")
    string(APPEND imports "    ${msvc}\n")
    string(APPEND msvc_imports "    ${msvc}\n")
    if(NOT mingw IN_LIST seen)
      list(APPEND seen ${mingw})
      if(ARG_MSVC_ONLY)
        string(APPEND aliases "    ${mingw} @${ordinal} NONAME\n")
        math(EXPR ordinal "${ordinal} + 1")
      else()
        string(APPEND imports "    ${mingw}\n")
      endif()
    endif()
  endforeach()

  set(dir ${CMAKE_BINARY_DIR}/exports)
  # Written only when they change, and made again whenever the table changes.
  file(GENERATE OUTPUT ${dir}/${target}.def CONTENT "${aliases}")
  file(GENERATE OUTPUT ${dir}/${target}.implib.def CONTENT "${imports}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZK_EXPORTS_TABLE})
  target_sources(${target} PRIVATE ${dir}/${target}.def)
  # The linker's own import library prefixes an underscore to the MSVC names too, where
  # MSVC looks for none; dlltool writes both kinds the way their hosts look for them.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ZK_DLLTOOL} -m i386 -d ${dir}/${target}.implib.def -D ${dll}
            -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
  if(ARG_MSVC_IMPORT_LIBRARY)
    file(GENERATE OUTPUT ${dir}/${target}.msvc.def CONTENT "${msvc_imports}")
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${ZK_LLVM_DLLTOOL} -m i386 -d ${dir}/${target}.msvc.def -D ${dll}
              -l ${ARG_MSVC_IMPORT_LIBRARY}
      BYPRODUCTS ${ARG_MSVC_IMPORT_LIBRARY} VERBATIM)
  endif()
endfunction()
