/*
 * Puts raw pack bytes on disk, loads them into a pack object, and reads single files back whole
 * through the pack's file loader.
 */
#include "support/DataPackFixture.h"

#include "support/TempDir.h"

PackPtr LoadPackBytes(const std::string& directory, const char* name, const std::string& bytes,
                      bool* loaded) {
    WriteFileBytes(directory + "/" + name, bytes);
    PackPtr pack = NewPack(name);
    // The object is returned even when loading fails, so a test can examine it in that state.
    bool ok = pack->LoadPack(directory.c_str());
    if (loaded) *loaded = ok;
    return pack;
}

std::string ReadPacked(IDataPack* pack, const char* name) {
    unsigned long size = 0;
    if (!pack->GetFileLoader()->GetFileSize(name, &size)) return "<failed>";
    std::string out(size, '\0');
    if (!pack->GetFileLoader()->LoadFile(name, &out[0], size)) return "<failed>";
    return out;
}
