# The making of a game's paks: the category index writer, the layout file, the build on
# worker threads, SHA-256 and the publish manifest, with the whole-file and tree helpers they
# use (all in tools/zkpack/). zkpack, zkbench and the tests compile these sources into
# themselves, each with its own view of the library (the tests link it statically, the
# others the shared library, and the platform layer comes with it), and link ZK_PAKS_LIBS.
# The pak demo takes the index writer alone. The digest comes from the system: OpenSSL's
# libcrypto (Debian's libssl-dev) on Linux, BCrypt on Windows.
set(ZK_PAKS_DIR ${CMAKE_SOURCE_DIR}/tools/zkpack)
set(ZK_PAK_INDEX_WRITER_SOURCES ${ZK_PAKS_DIR}/PakIndexWriter.cpp)
set(ZK_PAKS_SOURCES
  ${ZK_PAK_INDEX_WRITER_SOURCES}
  ${ZK_PAKS_DIR}/PakLayout.cpp
  ${ZK_PAKS_DIR}/PaksBuild.cpp
  ${ZK_PAKS_DIR}/PaksVerify.cpp
  ${ZK_PAKS_DIR}/SourceTree.cpp
  ${ZK_PAKS_DIR}/Results.cpp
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
