# The shared library shows the exported API and nothing else.
if(NOT WIN32)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME library_exports_only_the_api
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/support/check_exports.py
                     $<TARGET_FILE:ZkPackage> ${CMAKE_SOURCE_DIR}/cmake/libZkPackage.map)
  endif()
endif()
