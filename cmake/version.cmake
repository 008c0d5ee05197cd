# The build has one version, project(VERSION) in CMakeLists.txt. The shared library's file
# name and SONAME, the CMake package, the pkg-config file, `zkpack --version` and the
# Windows version resources all take it from there (ZkFGetVersion is the file API's own
# version and does not follow it).
set(ZK_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/ZkVersion.h.in ${ZK_GENERATED_DIR}/ZkVersion.h @ONLY)

# zk_version_resource(<target> <description>): on Windows, a VERSIONINFO resource with the
# product name, the version and the description in the target's file.
function(zk_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "EXECUTABLE")
    set(ZK_RC_FILETYPE VFT_APP)
    set(ZK_RC_FILE ${name}.exe)
  else()
    set(ZK_RC_FILETYPE VFT_DLL)
    set(ZK_RC_FILE ${name}.dll)
  endif()
  set(ZK_RC_NAME ${name})
  set(ZK_RC_DESCRIPTION "${description}")
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version.rc.in ${ZK_GENERATED_DIR}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${ZK_GENERATED_DIR}/${target}.rc)
endfunction()
