# The package format cross-check: a package written by the library is read by the
# independent Python reader, and one written by the Python writer is read by the library.
add_executable(zkpackage_helper ${CMAKE_CURRENT_SOURCE_DIR}/package_helper/zkpackage_helper.cpp)
target_link_libraries(zkpackage_helper PRIVATE zkcore)
find_package(Python3 COMPONENTS Interpreter REQUIRED)
add_test(NAME package_format_interop
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/support/package_interop.py
                 ${ZK_STREAM_TOOL_ARGS} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:zkpackage_helper>)
