# Fuzz targets (configured with -DZK_FUZZ=ON and clang; scripts/fuzz.sh runs them):
# one program per reader, built from tests/fuzz/fuzz_<target>.cpp, and the seed maker.
set(ZK_FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)

set(ZK_TEST_SUPPORT ${CMAKE_SOURCE_DIR}/tests/support)
add_library(zkfuzzsupport STATIC ${ZK_FUZZ_DIR}/FuzzSeeds.cpp ${ZK_FUZZ_DIR}/FuzzEntry.cpp
            ${ZK_FUZZ_DIR}/PackageInput.cpp ${ZK_FUZZ_DIR}/FuzzLibrary.cpp
            ${ZK_TEST_SUPPORT}/TempDir.cpp ${ZK_TEST_SUPPORT}/DataPackBytes.cpp
            ${ZK_PAK_INDEX_WRITER_SOURCES} ${ZK_TEST_SUPPORT}/PakGame.cpp)
target_include_directories(zkfuzzsupport PUBLIC ${CMAKE_SOURCE_DIR}/tests ${ZK_PAKS_DIR})
target_link_libraries(zkfuzzsupport PUBLIC zkcore)
# Test code: it reads guarded fields from one thread (see tests/CMakeLists.txt).
target_compile_options(zkfuzzsupport PUBLIC -Wno-thread-safety)

file(GLOB ZK_FUZZ_TARGETS CONFIGURE_DEPENDS ${ZK_FUZZ_DIR}/fuzz_*.cpp)
foreach(source ${ZK_FUZZ_TARGETS})
  get_filename_component(target ${source} NAME_WE)
  add_executable(${target} ${source})
  target_compile_definitions(${target} PRIVATE ZK_FUZZ_ENTRY)
  target_link_libraries(${target} PRIVATE zkfuzzsupport)
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
endforeach()

add_executable(fuzz_seeds ${ZK_FUZZ_DIR}/make_seeds.cpp ${ZK_FUZZ_TARGETS})
target_link_libraries(fuzz_seeds PRIVATE zkfuzzsupport)
