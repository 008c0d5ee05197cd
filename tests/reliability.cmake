# The fuzz targets' bodies are linked into the suite too: test_fuzz_regressions.cpp replays
# the seeds and every input of an earlier finding (tests/fuzz/regressions/<target>/).
file(GLOB ZK_FUZZ_BODIES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/fuzz_*.cpp)
target_sources(zk_tests PRIVATE ${ZK_FUZZ_BODIES} ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FuzzSeeds.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/PackageInput.cpp
                               ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/FuzzLibrary.cpp)
