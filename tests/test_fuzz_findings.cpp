// Faults the fuzz targets found, each shown by a small damaged fixture.
#include <gtest/gtest.h>

#include <string>

#include "ZkPackage.h"
#include "support/DataPackBytes.h"
#include "support/TempDir.h"

// A good record followed by one whose three-byte name holds a NUL makes LoadPack refuse the whole
// pack: the file count stays 0, even for the good record, and the day's log tells which step
// failed.
TEST(FuzzFindings, DataPackNameWithNulIsRefused) {
    TempDir dir(true);
    WriteFileBytes(dir / "p.pak", PackHeadBytes(0, 2) + PackRecordBytes({"ok", 0, 0, 0}) +
                                      PackRecordBytes({std::string("a\0b", 3), 0, 0, 0}));
    IDataPack* pack = DataPackCreate();
    pack->SetName("p.pak");
    EXPECT_FALSE(pack->LoadPack(dir.str().c_str()));
    EXPECT_EQ(pack->GetFileCount(), 0u);
    pack->Release();
    EXPECT_NE(ReadTodaysLog(dir.str()).find("LoadDFileInfo failed!"), std::string::npos);
}
