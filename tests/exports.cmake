# The shared library shows the exported API and nothing else.
if(NOT WIN32)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_test(NAME library_exports_only_the_api
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/support/check_exports.py
                     $<TARGET_FILE:ZkPackage> ${CMAKE_SOURCE_DIR}/cmake/libZkPackage.map)
  endif()
endif()

# The MSVC decorated names of the Windows DLLs and of the bridge, demangled with llvm-undname
# (skipped where it is not installed); in the Windows build also the DLL's export table.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
  set(zk_dll_check "")
  if(WIN32)
    set(zk_dll_check $<TARGET_FILE:ZkPackage> ${CMAKE_OBJDUMP})
  endif()
  add_test(NAME msvc_decorated_names
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/support/check_msvc_names.py
                   ${CMAKE_SOURCE_DIR}/cmake/exports.txt ${CMAKE_SOURCE_DIR}/include/ZkPackage.h
                   ${CMAKE_SOURCE_DIR}/src/bridge/SiblingSymbols.cpp ${zk_dll_check})
  set_tests_properties(msvc_decorated_names PROPERTIES SKIP_RETURN_CODE 77)
endif()
