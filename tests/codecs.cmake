# stream_tool: zlib and libdeflate called directly, so that the format cross-checks read the
# library's files with both inflaters and feed it streams from both compressors, whatever
# its own backend. Native only (no libdeflate is packaged for mingw).
if(NOT CMAKE_CROSSCOMPILING)
  find_path(ZK_TEST_LIBDEFLATE_INCLUDE libdeflate.h)
  find_library(ZK_TEST_LIBDEFLATE deflate)
endif()
if(ZK_TEST_LIBDEFLATE_INCLUDE AND ZK_TEST_LIBDEFLATE)
  add_executable(stream_tool ${CMAKE_CURRENT_SOURCE_DIR}/stream_tool.cpp)
  target_include_directories(stream_tool PRIVATE ${ZK_TEST_LIBDEFLATE_INCLUDE})
  target_link_libraries(stream_tool PRIVATE ${ZK_TEST_LIBDEFLATE} ZLIB::ZLIB)
  set(ZK_STREAM_TOOL_ARGS --streams $<TARGET_FILE:stream_tool>)
  # The codec tests of zk_tests compare with libdeflate too.
  target_include_directories(zk_tests PRIVATE ${ZK_TEST_LIBDEFLATE_INCLUDE})
  target_link_libraries(zk_tests PRIVATE ${ZK_TEST_LIBDEFLATE})
  target_compile_definitions(zk_tests PRIVATE ZK_TEST_LIBDEFLATE)
else()
  set(ZK_STREAM_TOOL_ARGS)
endif()
