// A fresh working directory with two base directories given to ZkPackagesInit, and helpers
// that put loose files, packages and sibling archives into them.
#ifndef ZK_TESTS_SUPPORT_FILEAPIFIXTURE_H
#define ZK_TESTS_SUPPORT_FILEAPIFIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "ZkPackage.h"
#include "WdfArchiveWriter.h"
#include "support/TempDir.h"

using Members = zkwdf::Members;

class FileApiFixture : public ::testing::Test {
protected:
    FileApiFixture();
    ~FileApiFixture() override;

    // The base directory 1 or 2.
    const std::string& Base(int which) const { return which == 1 ? dir1 : dir2; }
    void Loose(int base, const std::string& name, const std::string& bytes);
    // A package base/name (".zpi" and ".zpd") holding the members.
    void Package(int base, const std::string& name, const Members& members);
    void Archive(int base, const std::string& name, const Members& members);

    // Opens, reads whole and closes; fails the test when the file cannot be opened.
    std::string OpenAndRead(const char* name);
    // The rest of an open file from its position.
    static std::string ReadRest(void* handle);
    // ZkFDump loads exactly the expected bytes, or, for null, gives ZKPRESULT_NOTFOUND.
    static void ExpectDump(const char* name, const char* expected);

    TempDir root{true};
    std::string dir1;
    std::string dir2;
};

#endif
