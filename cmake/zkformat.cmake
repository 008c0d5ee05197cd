# zkformat: the library's record code (package index, data pack table, category index) with
# exactly the platform layer and helpers it needs, for the programs that decode raw records
# beside linking the shared library (zkpack, zkbench). Compiled with the same hidden
# visibility as everything else; it exports nothing.
set(ZK_SRC ${CMAKE_SOURCE_DIR}/src)
if(WIN32)
  set(ZKFORMAT_PLATFORM ${ZK_SRC}/common/platform_win32.cpp)
else()
  set(ZKFORMAT_PLATFORM ${ZK_SRC}/common/platform_posix.cpp ${ZK_SRC}/common/platform_posix_resolve.cpp)
endif()

add_library(zkformat STATIC
  ${ZK_SRC}/package/PackageFormat.cpp
  ${ZK_SRC}/package/PackageSpace.cpp
  ${ZK_SRC}/package/CFileHelper.cpp
  ${ZK_SRC}/datapack/DataPackFormat.cpp
  ${ZK_SRC}/pak/CPakIndexDataForInternal.cpp
  ${ZK_SRC}/pak/PakPaths.cpp
  ${ZK_SRC}/common/paths.cpp
  ${ZK_SRC}/common/Codec_zlib.cpp
  $<$<STREQUAL:${ZK_CODEC},libdeflate>:${ZK_SRC}/common/Codec_libdeflate.cpp>
  ${ZK_SRC}/common/CRefString.cpp
  ${ZK_SRC}/common/DebugLog.cpp
  ${ZK_SRC}/common/platform_stdio.cpp
  ${ZK_SRC}/common/platform_faults.cpp
  ${ZKFORMAT_PLATFORM})
target_include_directories(zkformat PUBLIC ${ZK_SRC})
target_compile_definitions(zkformat PRIVATE ${ZK_CODEC_DEFINITIONS})
# The category index reader hashes names with the exported FileNameHash, so the shared
# library is linked after this archive.
target_link_libraries(zkformat PUBLIC ZkPackage ${ZK_CODEC_LIBS} Threads::Threads ${CMAKE_DL_LIBS})
