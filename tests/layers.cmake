# The layout of the library (src/CMakeLists.txt): the exported functions are all defined in
# the api layer; zkpack carries one copy of the library's objects; zkbench takes the API from
# the shared library it measures; and a layer's include root reaches its own folder and
# those below it only.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND AND NOT WIN32)
  set(zk_lower_objects "")
  foreach(layer common package packageset datapack pak bridge)
    list(APPEND zk_lower_objects $<TARGET_OBJECTS:zk_${layer}>)
  endforeach()
  add_test(NAME layers_exported_functions_in_api
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/support/check_layers.py defined
                   ${CMAKE_SOURCE_DIR}/cmake/libZkPackage.map $<TARGET_OBJECTS:zk_api> --
                   ${zk_lower_objects} $<TARGET_OBJECTS:zk_platform> COMMAND_EXPAND_LISTS)
  if(TARGET zkpack)
    add_test(NAME layers_zkpack_one_copy
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/support/check_layers.py
                     single-copy $<TARGET_FILE:zkpack>)
  endif()
  if(TARGET zkbench)
    add_test(NAME layers_zkbench_measures_the_shared_library
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/support/check_layers.py
                     shared-api ${CMAKE_SOURCE_DIR}/cmake/libZkPackage.map $<TARGET_FILE:zkbench>)
  endif()
endif()

# layer | header it includes | whether that compiles
set(zk_include_cases
  "package|common/paths.h|yes"
  "package|package/CZkPackage.h|yes"
  "package|pak/PakPaths.h|no"
  "package|packageset/CZkFile.h|no"
  "datapack|packageset/CZkFileHandle.h|yes"
  "datapack|pak/FileDescriptorMgr.h|no"
  "pak|datapack/CDataPack.h|yes"
  "pak|api/CZkFileMainMgr.h|no"
  "pak|bridge/SiblingPath.h|no"
  "bridge|pak/CPakManager.h|no"
  "common|package/PackageFormat.h|no"
  "api|pak/CPakManager.h|yes")
foreach(case IN LISTS zk_include_cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 layer)
  list(GET fields 1 header)
  list(GET fields 2 compiles)
  string(MAKE_C_IDENTIFIER "${layer}_${header}" name)
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/layer_probes/${name}.cpp)
  file(WRITE ${probe} "#include \"${header}\"\n")
  add_test(NAME layers_include_${name}
           COMMAND ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only -DZKPACKAGE_BUILD
                   -I${CMAKE_SOURCE_DIR}/include -I${CMAKE_BINARY_DIR}/layers/${layer} ${probe})
  if(compiles STREQUAL "no")  # not found, rather than failing for another reason
    set_tests_properties(layers_include_${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${header}(: No such file or directory|' file not found)")
  endif()
endforeach()
