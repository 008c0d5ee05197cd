# Installs the library (with the sibling library beside it, where it looks for it), the
# public header, the zkpack tool, a CMake package configuration giving the imported target
# ZkPackage::ZkPackage, and the pkg-config file zkpackage.pc.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZK_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/ZkPackage)
set(ZK_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS ZkPackage EXPORT ZkPackageTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/include/ZkPackage.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# The sibling library is loaded from the directory of the library's own file.
if(TARGET ZkPackageWdf)
  install(TARGETS ZkPackageWdf
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

if(TARGET zkpack)
  install(TARGETS zkpack RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

install(EXPORT ZkPackageTargets NAMESPACE ZkPackage:: DESTINATION ${ZK_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZkPackageConfig.cmake.in
  ${CMAKE_BINARY_DIR}/ZkPackageConfig.cmake INSTALL_DESTINATION ${ZK_INSTALL_CMAKEDIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/ZkPackageConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/ZkPackageConfig.cmake
  ${CMAKE_BINARY_DIR}/ZkPackageConfigVersion.cmake DESTINATION ${ZK_INSTALL_CMAKEDIR})

# The .pc file finds the prefix from its own place, so an install under any --prefix works.
file(RELATIVE_PATH ZK_PC_TO_PREFIX /${ZK_INSTALL_PKGCONFIGDIR} /)
string(REGEX REPLACE "/$" "" ZK_PC_TO_PREFIX "${ZK_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zkpackage.pc.in ${CMAKE_BINARY_DIR}/zkpackage.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/zkpackage.pc DESTINATION ${ZK_INSTALL_PKGCONFIGDIR})
