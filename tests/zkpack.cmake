# zkpack end to end: the build is installed into a prefix under the build tree (the
# fixture), then each script runs the installed tool on real files in a temporary
# directory. The scripts are in tests/zkpack/ (bash, so not in the Windows build).
if(TARGET zkpack AND NOT WIN32)
  set(ZKPACK_TEST_PREFIX ${CMAKE_BINARY_DIR}/zkpack-test-prefix)
  add_test(NAME zkpack_install
    COMMAND ${CMAKE_COMMAND} -DPREFIX=${ZKPACK_TEST_PREFIX} -DBUILD=${CMAKE_BINARY_DIR}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/zkpack/install_prefix.cmake)
  set_tests_properties(zkpack_install PROPERTIES FIXTURES_SETUP zkpack_installed)
  # hostile.sh changes files under zkpack while it reads them through this preloaded shim.
  add_library(zkpack_change_hook MODULE ${CMAKE_CURRENT_SOURCE_DIR}/zkpack/change_hook.c)
  target_link_libraries(zkpack_change_hook PRIVATE ${CMAKE_DL_LIBS})
  # Preloaded into programs that carry no sanitizer run-time of their own (timeout).
  target_compile_options(zkpack_change_hook PRIVATE -fno-sanitize=all)
  foreach(script roundtrip replace verify_open compact stat usage damaged dpack paks resolve consumer
      terminal view case options patterns output sibling json hostile fullfs jobs diff sync order)
    add_test(NAME zkpack_${script}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/zkpack/${script}.sh ${ZKPACK_TEST_PREFIX}
              $<TARGET_FILE:zkpack_change_hook> $<TARGET_FILE:zkpackage_helper>)
    set_tests_properties(zkpack_${script} PROPERTIES FIXTURES_REQUIRED zkpack_installed
      TIMEOUT 300 SKIP_RETURN_CODE 77)
  endforeach()
  # These load the library into a host of their own (Python, a consumer built here), which
  # the sanitizer builds of the library cannot be loaded into: the sanitizer run skips them.
  set_tests_properties(zkpack_paks zkpack_resolve zkpack_consumer zkpack_view zkpack_case PROPERTIES LABELS
    foreign-host)
endif()

# zkpack.exe parses its options with mingw-w64's getopt_long, which reports some errors
# otherwise than glibc's; under Wine it must answer as on Linux (the script tests above
# cover the rest there). name | arguments | what the output must hold
if(TARGET zkpack AND WIN32)
  set(zk_option_cases
    "value-not-taken|ls nothere --long=yes|option --long takes no value"
    "value-missing|extract nothere --directory|option --directory needs a value"
    "short-unknown|ls -lx nothere|unknown option -x"
    "long-unknown|ls nothere --bogus|unknown option --bogus"
    "ambiguous|ls --view --dir|ambiguous option --dir [(]--dir1, --dir2[)]"
    "bundled|ls -ql nothere|nothere.zpi: the index file cannot be read"
    "abbreviated|extract nothere --dir=out|nothere.zpi: the index file cannot be read"
    "double-dash|ls -- -l|-l.zpi: the index file cannot be read"
    "version|-V|zkpack [(]ZkPackage[)] ")
  foreach(case IN LISTS zk_option_cases)
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 name)
    list(GET parts 1 arguments)
    list(GET parts 2 expected)
    separate_arguments(arguments UNIX_COMMAND "${arguments}")
    add_test(NAME zkpack_exe_options_${name} COMMAND zkpack ${arguments})
    set_tests_properties(zkpack_exe_options_${name} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
  endforeach()
endif()
