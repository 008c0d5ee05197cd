# Packages made by CPack (scripts/package.sh runs it):
#   natively   two Debian packages: zkpackage (library, header, CMake package, pkg-config
#              file, zkpack and its manual page) and zkpackage-wdf (our sibling library, a
#              package of its own so that a game bringing its own sibling can leave it out;
#              zkpackage only recommends it). dpkg-shlibdeps fills in what the binaries need.
#              Both are laid out as Debian's policy asks (lintian checks them): stripped
#              binaries, a copyright file and changelog in each (cmake/debian/), a shlibs file
#              for libZkPackage.so.1, and an ldconfig trigger for the libraries.
#   Windows    one zip: the two DLLs, the import libraries (mingw's libZkPackage.dll.a and
#              MSVC's ZkPackage.lib), the header, zkpack.exe, the README.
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
  set(CPACK_STRIP_FILES ON)
  # "libZkPackage 1 zkpackage (>= VERSION)": hosts built against this version need at least it.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/triggers)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_DEBIAN_ZKPACKAGE_PACKAGE_NAME zkpackage)
  set(CPACK_DEBIAN_ZKPACKAGE_DESCRIPTION "one read-only view of a game's resource files
ZkPackage gives a game client one view of its resource files wherever they are
stored: loose files, packages of its own format, data packs of a pak system and
archives of a sibling library. This package holds the library, its header,
CMake package and pkg-config file, and the zkpack tool with its manual page.")
  set(CPACK_DEBIAN_ZKPACKAGE_PACKAGE_RECOMMENDS zkpackage-wdf)
  set(CPACK_DEBIAN_WDF_PACKAGE_NAME zkpackage-wdf)
  set(CPACK_DEBIAN_WDF_DESCRIPTION "sibling library of ZkPackage for .WDF and .DNP archives
ZkPackage loads its sibling library from its own directory. Leave this package
out when the game brings a sibling library of its own.")
  set(CPACK_DEBIAN_WDF_PACKAGE_ENHANCES zkpackage)
endif()
include(CPack)
