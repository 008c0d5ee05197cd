# The Windows DLLs export each function under its MSVC 32-bit decorated name as well as
# under the mingw name (cmake/exports.txt holds both), so that a host built with MSVC
# links against the import library or finds them with GetProcAddress.
set(ZK_EXPORTS_TABLE ${CMAKE_CURRENT_LIST_DIR}/exports.txt)

# kinds: which entries of the table the DLL exports ("lib", "both").
function(zk_windows_exports target dll)
  set(kinds ${ARGN})
  file(STRINGS ${ZK_EXPORTS_TABLE} lines REGEX "^[?]")
  set(aliases "LIBRARY ${dll}\nEXPORTS\n")
  set(imports "LIBRARY ${dll}\nEXPORTS\n")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^([^ ]+) ([^ ]+) ([a-z]+) ")
      message(FATAL_ERROR "bad line in ${ZK_EXPORTS_TABLE}: ${line}")
    endif()
    if(CMAKE_MATCH_3 IN_LIST kinds)
      # The linker exports the MSVC name as an alias of the function; the mingw name
      # comes from the function's own export attribute.
      string(APPEND aliases "    ${CMAKE_MATCH_1} = ${CMAKE_MATCH_2}\n")
      string(APPEND imports "    ${CMAKE_MATCH_1}\n    ${CMAKE_MATCH_2}\n")
    endif()
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/exports)
  file(WRITE ${dir}/${target}.def "${aliases}")
  file(WRITE ${dir}/${target}.implib.def "${imports}")
  target_sources(${target} PRIVATE ${dir}/${target}.def)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZK_EXPORTS_TABLE})
  # The linker's own import library prefixes an underscore to the MSVC names too; dlltool
  # writes both kinds the way their hosts look for them.
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${ZK_DLLTOOL} -m i386 -d ${dir}/${target}.implib.def -D ${dll}
            -l $<TARGET_LINKER_FILE:${target}>
    VERBATIM)
endfunction()
