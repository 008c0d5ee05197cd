# Windows: the tests load the shipped DLL as a host does and check it against the export table.
if(WIN32)
  add_dependencies(zk_tests ZkPackage)
  target_compile_definitions(zk_tests PRIVATE
    ZK_PACKAGE_DLL="${ZK_TEST_ROOT}$<TARGET_FILE:ZkPackage>"
    ZK_EXPORTS_TABLE="${ZK_TEST_ROOT}${CMAKE_SOURCE_DIR}/cmake/exports.txt")
endif()
