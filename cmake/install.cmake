# Installs the library (with the sibling library beside it, where it looks for it), the
# public header, the zkpack tool, a CMake package configuration giving the imported target
# ZkPackage::ZkPackage, and the pkg-config file zkpackage.pc. Two components: ZkPackage
# (all of that) and Wdf (our sibling library, which a game may replace by its own); the
# packages of cmake/packaging.cmake follow them.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZkPackage)
set(ZK_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS ZkPackage EXPORT ZkPackageTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ZkPackage
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ZkPackage
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ZkPackage)
if(ZK_MSVC_IMPORT_LIBRARY)
  install(FILES ${ZK_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ZkPackage)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/include/ZkPackage.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT ZkPackage)
# The README: beside the binaries in the Windows archive, with the documentation elsewhere.
if(WIN32)
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION . COMPONENT ZkPackage)
else()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/zkpackage
    COMPONENT ZkPackage)
endif()

# Each Debian package carries the copyright file and the changelog (compressed, as the
# policy asks) in its own documentation directory.
if(NOT WIN32)
  set(ZK_CHANGELOG ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  add_custom_command(OUTPUT ${ZK_CHANGELOG}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/debian/changelog
            ${CMAKE_BINARY_DIR}/debian/changelog
    COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/debian/changelog
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog VERBATIM)
  add_custom_target(zk_changelog ALL DEPENDS ${ZK_CHANGELOG})
  foreach(component_package ZkPackage:zkpackage Wdf:zkpackage-wdf)
    string(REPLACE ":" ";" pair ${component_package})
    list(GET pair 0 component)
    list(GET pair 1 package)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${ZK_CHANGELOG}
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

# The sibling library is loaded from the directory of the library's own file.
if(TARGET ZkPackageWdf)
  install(TARGETS ZkPackageWdf
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Wdf
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Wdf)
endif()

if(TARGET zkpack)
  install(TARGETS zkpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ZkPackage)
endif()

install(EXPORT ZkPackageTargets NAMESPACE ZkPackage:: DESTINATION ${ZK_INSTALL_CMAKEDIR}
  COMPONENT ZkPackage)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZkPackageConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ZkPackageConfig.cmake INSTALL_DESTINATION ${ZK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZkPackageConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZkPackageConfig.cmake
  ${CMAKE_BINARY_DIR}/ZkPackageConfigVersion.cmake DESTINATION ${ZK_INSTALL_CMAKEDIR}
  COMPONENT ZkPackage)

# The .pc file finds the prefix from its own place, so an install under any --prefix works.
file(RELATIVE_PATH ZK_PC_TO_PREFIX /${ZK_INSTALL_PKGCONFIGDIR} /)
string(REGEX REPLACE "/$" "" ZK_PC_TO_PREFIX "${ZK_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zkpackage.pc.in ${CMAKE_BINARY_DIR}/zkpackage.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zkpackage.pc DESTINATION ${ZK_INSTALL_PKGCONFIGDIR}
  COMPONENT ZkPackage)
