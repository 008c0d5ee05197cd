# The data pack format, checked against an independent reader and writer in Python.
add_executable(datapack_tool ${CMAKE_CURRENT_SOURCE_DIR}/datapack_tool.cpp)
target_link_libraries(datapack_tool PRIVATE ZkPackage)

find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME DataPackFormat.IndependentReaderAndWriter
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/support/dpack_format.py
                   ${ZK_STREAM_TOOL_ARGS} ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:datapack_tool>)
else()
  message(WARNING "python3 not found: the data pack format check is not registered")
endif()
