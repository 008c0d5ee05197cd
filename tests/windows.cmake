# Windows: the tests load the shipped DLL as a host does and check it against the export table.
if(WIN32)
  add_dependencies(zk_tests ZkPackage)
  target_compile_definitions(zk_tests PRIVATE
    ZK_PACKAGE_DLL="${ZK_TEST_ROOT}$<TARGET_FILE:ZkPackage>"
    ZK_EXPORTS_TABLE="${ZK_TEST_ROOT}${CMAKE_SOURCE_DIR}/cmake/exports.txt")
endif()

# A host built with the MSVC ABI links against the MSVC import library (ZkPackage.lib, as
# the Windows zip ships it) and runs beside the DLLs (where clang and lld-link are installed).
if(WIN32)
  find_program(ZK_CLANG NAMES clang++ clang++-16 clang++-15 clang++-14)
  find_program(ZK_LLD_LINK NAMES lld-link lld-link-16 lld-link-15 lld-link-14)
  if(ZK_CLANG AND ZK_LLD_LINK)
    set(host ${CMAKE_CURRENT_SOURCE_DIR}/hosts/msvc_abi_host.cpp)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/msvc_abi_host.obj)
    set(program ${CMAKE_BINARY_DIR}/bin/msvc_abi_host.exe)
    add_custom_command(OUTPUT ${program}
      COMMAND ${ZK_CLANG} --target=i686-pc-windows-msvc -std=c++17 -nostdinc -fno-exceptions
              -fno-rtti -O1 -fno-omit-frame-pointer -Werror -I${CMAKE_CURRENT_SOURCE_DIR}/hosts/msvc_abi
              -I${CMAKE_SOURCE_DIR}/include -c ${host} -o ${object}
      # No C run-time and no SDK: kernel32 comes from mingw's import library, which has no
      # safe exception handler table.
      COMMAND ${ZK_LLD_LINK} /nologo /nodefaultlib /safeseh:no /entry:HostEntry
              /subsystem:console /out:${program} ${object} ${ZK_MSVC_IMPORT_LIBRARY}
              ${CMAKE_FIND_ROOT_PATH}/lib/libkernel32.a
      DEPENDS ${host} ZkPackage ${ZK_MSVC_IMPORT_LIBRARY} VERBATIM)
    add_custom_target(zk_msvc_abi_host ALL DEPENDS ${program})
    add_dependencies(zk_msvc_abi_host ZkPackageWdf)
    add_test(NAME msvc_abi_host COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${program})
  else()
    message(STATUS "clang or lld-link not found: the MSVC-ABI host is not built")
  endif()
endif()

# A mingw host: Release (through std::unique_ptr) compiles, delete of an owned object does
# not (its destructor is protected there).
if(WIN32)
  foreach(object IZkPackage IDataPack)
    set(compile ${CMAKE_CXX_COMPILER} -std=c++17 -fsyntax-only -DZK_OBJECT=${object}
        -I${CMAKE_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/hosts/mingw_ending.cpp)
    add_test(NAME mingw_host_releases_${object} COMMAND ${compile})
    add_test(NAME mingw_host_cannot_delete_${object} COMMAND ${compile} -DZK_DELETE_OBJECT)
    set_tests_properties(mingw_host_cannot_delete_${object} PROPERTIES
      PASS_REGULAR_EXPRESSION "${object}::~${object}\\(\\)[^ ]* is protected")
  endforeach()
endif()

# The version resources, read as Windows reads them (version.dll).
if(WIN32)
  add_dependencies(zk_tests zkpack)
  target_link_libraries(zk_tests PRIVATE version)
  target_compile_definitions(zk_tests PRIVATE
    ZK_ZKPACK_EXE="${ZK_TEST_ROOT}$<TARGET_FILE:zkpack>" ZK_VERSION_TEXT="${PROJECT_VERSION}"
    ZK_VERSION_MAJOR=${PROJECT_VERSION_MAJOR} ZK_VERSION_MINOR=${PROJECT_VERSION_MINOR}
    ZK_VERSION_PATCH=${PROJECT_VERSION_PATCH})
endif()
