# The publish side of the pak system: SHA-256 and the publish manifest, and the whole-file
# helpers they use. zkpack and the tests compile these sources into themselves, each with
# its own view of the library (the tests link it statically, zkpack the shared library), and
# link ZK_PAKS_LIBS. The digest comes from the system: OpenSSL's libcrypto (Debian's
# libssl-dev) on Linux, BCrypt on Windows.
set(ZK_PAKS_DIR ${CMAKE_SOURCE_DIR}/tools/zkpack)
set(ZK_PAKS_SOURCES
  ${ZK_PAKS_DIR}/Sha256.cpp
  ${ZK_PAKS_DIR}/PakManifest.cpp
  ${ZK_PAKS_DIR}/DiskFiles.cpp
  ${ZK_PAKS_DIR}/PublishedGame.cpp
  ${ZK_PAKS_DIR}/DownloadListFile.cpp)
if(WIN32)
  list(APPEND ZK_PAKS_SOURCES ${ZK_PAKS_DIR}/Sha256_bcrypt.cpp)
  set(ZK_PAKS_LIBS bcrypt)
else()
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  list(APPEND ZK_PAKS_SOURCES ${ZK_PAKS_DIR}/Sha256_openssl.cpp)
  set(ZK_PAKS_LIBS OpenSSL::Crypto)
endif()
