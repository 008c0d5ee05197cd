# The record code of the library's formats (package index, data pack table, category index)
# and the helpers it needs beside the platform layer. The library is built with it, and
# zkpack and zkbench link it as zkformat (see CMakeLists.txt) to decode raw records.
set(ZK_RECORD_SOURCES
  ${ZK_SRC}/package/PackageFormat.cpp
  ${ZK_SRC}/package/PackageIndexParser.cpp
  ${ZK_SRC}/package/PackageSpace.cpp
  ${ZK_SRC}/package/CFileHelper.cpp
  ${ZK_SRC}/datapack/DataPackFormat.cpp
  ${ZK_SRC}/pak/CPakIndexDataForInternal.cpp
  ${ZK_SRC}/pak/PakPaths.cpp
  ${ZK_SRC}/common/paths.cpp
  ${ZK_SRC}/common/WindowedRead.cpp
  ${ZK_SRC}/common/Codec_zlib.cpp
  ${ZK_SRC}/common/CRefString.cpp
  ${ZK_SRC}/common/DebugLog.cpp)
if(ZK_CODEC STREQUAL "libdeflate")
  list(APPEND ZK_RECORD_SOURCES ${ZK_SRC}/common/Codec_libdeflate.cpp)
endif()
