# zkpack paks fetch against a real web server (Linux, where zkpack has its transfers):
# Debian's nginx on a free loopback port with a configuration of its own in a temporary
# directory, the test's fault proxy between them, and a client program that reads the paks
# while they arrive (tests/fetch/). Native only: the command does not transfer on Windows.
if(TARGET zkpack AND NOT WIN32)
  get_target_property(ZK_ZKPACK_DEFINITIONS zkpack COMPILE_DEFINITIONS)
  if("ZKPACK_HAVE_FETCH" IN_LIST ZK_ZKPACK_DEFINITIONS)
    add_executable(zk_fetch_client ${CMAKE_CURRENT_SOURCE_DIR}/fetch/fetch_client.cpp)
    target_link_libraries(zk_fetch_client PRIVATE ZkPackage)
    add_dependencies(zk_fetch_client ZkPackageWdf zkpack)
    foreach(case fresh_then_nothing_twice faults_are_overcome lasting_faults_fail_cleanly
                 untrusted_manifests_are_refused changed_pak_is_refused new_index_and_paks
                 client_state first_names_go_first client_reads_while_fetching
                 killed_and_started_again full_disk https_with_private_ca one_run_at_a_time)
      add_test(NAME paks_fetch_${case}
        COMMAND python3 ${CMAKE_CURRENT_SOURCE_DIR}/fetch/fetch_test.py $<TARGET_FILE:zkpack>
                $<TARGET_FILE:zk_fetch_client> ${case})
      set_tests_properties(paks_fetch_${case} PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
        LABELS network)
    endforeach()
    # fetch syncs and places files on threads of its own beside its transfers: these also run
    # under ThreadSanitizer.
    set_tests_properties(paks_fetch_faults_are_overcome paks_fetch_client_reads_while_fetching
      PROPERTIES LABELS "network;threads")
  endif()
endif()
