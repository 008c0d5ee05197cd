# zkpack end to end: the build is installed into a prefix under the build tree (the
# fixture), then each script runs the installed tool on real files in a temporary
# directory. The scripts are in tests/zkpack/ (bash, so not in the Windows build).
if(TARGET zkpack AND NOT WIN32)
  set(ZKPACK_TEST_PREFIX ${CMAKE_BINARY_DIR}/zkpack-test-prefix)
  add_test(NAME zkpack_install
    COMMAND ${CMAKE_COMMAND} -DPREFIX=${ZKPACK_TEST_PREFIX} -DBUILD=${CMAKE_BINARY_DIR}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/zkpack/install_prefix.cmake)
  set_tests_properties(zkpack_install PROPERTIES FIXTURES_SETUP zkpack_installed)
  foreach(script roundtrip compact stat usage damaged dpack paks resolve consumer terminal view case options patterns
      output sibling json)
    add_test(NAME zkpack_${script}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/zkpack/${script}.sh ${ZKPACK_TEST_PREFIX})
    set_tests_properties(zkpack_${script} PROPERTIES FIXTURES_REQUIRED zkpack_installed
      TIMEOUT 300 SKIP_RETURN_CODE 77)
  endforeach()
  # These load the library into a host of their own (Python, a consumer built here), which
  # the sanitizer builds of the library cannot be loaded into: the sanitizer run skips them.
  set_tests_properties(zkpack_paks zkpack_resolve zkpack_consumer zkpack_view zkpack_case PROPERTIES LABELS
    foreign-host)
endif()
