# What a release carries: the shared library's versioned file name and SONAME, the version
# zkpack reports, and a manual page that renders cleanly. The packages themselves are made
# and checked by scripts/test.sh (tests/release/check_deb.sh, check_zip.sh).
if(NOT WIN32)
  add_test(NAME library_soname
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/release/check_soname.sh $<TARGET_FILE:ZkPackage>
            ${PROJECT_VERSION})
endif()
if(TARGET zkpack)
  add_test(NAME zkpack_version COMMAND zkpack --version)
  string(REPLACE "." "\\." version_pattern ${PROJECT_VERSION})
  set_tests_properties(zkpack_version PROPERTIES
    PASS_REGULAR_EXPRESSION "^zkpack \\(ZkPackage\\) ${version_pattern}, file API 20100511\n$")
endif()
if(TARGET zkpack_manpage)
  add_test(NAME zkpack_manpage
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/release/check_manpage.sh ${CMAKE_BINARY_DIR}/man/zkpack.1.gz
            $<TARGET_FILE:zkpack>)
endif()
