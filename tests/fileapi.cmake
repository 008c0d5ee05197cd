# Programs and sibling libraries for the file API and bridge tests.
target_include_directories(zk_tests PRIVATE ${CMAKE_SOURCE_DIR}/sibling)
# The tests load the real sibling beside zk_tests.
add_dependencies(zk_tests ZkPackageWdf)
target_compile_definitions(zk_tests PRIVATE ZK_SIBLING_FILE="$<TARGET_FILE:ZkPackageWdf>")

# Hosts that link the library's code, each in a directory of its own beside a sibling made
# for the case (or none), so that "beside this library's own file" means that directory.
set(ZK_BRIDGE_CASES ${CMAKE_BINARY_DIR}/bridge_cases)
foreach(case none no_tell no_init long_seek)
  add_executable(zk_bridge_host_${case} ${CMAKE_CURRENT_SOURCE_DIR}/hosts/bridge_host.cpp)
  target_link_libraries(zk_bridge_host_${case} PRIVATE zkcore)
  set_target_properties(zk_bridge_host_${case} PROPERTIES OUTPUT_NAME bridge_host
    RUNTIME_OUTPUT_DIRECTORY ${ZK_BRIDGE_CASES}/${case})
  add_dependencies(zk_tests zk_bridge_host_${case})
endforeach()
zk_sibling_library(zk_sibling_no_tell ${ZK_BRIDGE_CASES}/no_tell ZKWDF_OMIT_TELL)
zk_sibling_library(zk_sibling_no_init ${ZK_BRIDGE_CASES}/no_init ZKWDF_OMIT_INIT)
zk_sibling_library(zk_sibling_long_seek ${ZK_BRIDGE_CASES}/long_seek ZKWDF_LONG_SEEK)
add_dependencies(zk_tests zk_sibling_no_tell zk_sibling_no_init zk_sibling_long_seek)
target_compile_definitions(zk_tests PRIVATE ZK_BRIDGE_CASES="${ZK_BRIDGE_CASES}")

# A host that knows only the public header and the shared library.
add_executable(zk_fileapi_host ${CMAKE_CURRENT_SOURCE_DIR}/hosts/fileapi_host.cpp)
target_link_libraries(zk_fileapi_host PRIVATE ZkPackage)
target_include_directories(zk_fileapi_host PRIVATE ${CMAKE_SOURCE_DIR}/sibling)
add_dependencies(zk_fileapi_host ZkPackageWdf)
add_test(NAME fileapi_host COMMAND zk_fileapi_host)
