# Packages made by CPack (scripts/package.sh runs it):
#   natively   two Debian packages: zkpackage (library, header, CMake package, pkg-config
#              file, zkpack and its manual page) and zkpackage-wdf (our sibling library, a
#              package of its own so that a game bringing its own sibling can leave it out;
#              zkpackage only recommends it). dpkg-shlibdeps fills in what the binaries need.
#   Windows    one zip: the two DLLs, the import library, the header, zkpack.exe, the README.
set(CPACK_PACKAGE_NAME zkpackage)
set(CPACK_PACKAGE_VENDOR ZkPackage)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "ZkPackage developers <zkpackage@example.org>")
set(CPACK_COMPONENTS_ALL ZkPackage Wdf)
set(CPACK_COMPONENT_ZKPACKAGE_DESCRIPTION "ZkPackage: the library, its header and the zkpack tool")
set(CPACK_COMPONENT_WDF_DESCRIPTION "ZkPackageWdf: the sibling library for .WDF and .DNP archives")

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ZkPackage-${PROJECT_VERSION}-win32)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_ZKPACKAGE_PACKAGE_NAME zkpackage)
  set(CPACK_DEBIAN_ZKPACKAGE_DESCRIPTION "one read-only view of a game's resource files
ZkPackage gives a game client one view of its resource files wherever they are stored: \
loose files, packages of its own format, data packs of a pak system and archives of a \
sibling library. This package holds the library, its header, CMake package and pkg-config \
file, and the zkpack tool with its manual page.")
  set(CPACK_DEBIAN_ZKPACKAGE_PACKAGE_RECOMMENDS zkpackage-wdf)
  set(CPACK_DEBIAN_WDF_PACKAGE_NAME zkpackage-wdf)
  set(CPACK_DEBIAN_WDF_DESCRIPTION "sibling library of ZkPackage for .WDF and .DNP archives
ZkPackage loads its sibling library from its own directory. Leave this package out when \
the game brings a sibling library of its own.")
  set(CPACK_DEBIAN_WDF_PACKAGE_ENHANCES zkpackage)
endif()
include(CPack)
