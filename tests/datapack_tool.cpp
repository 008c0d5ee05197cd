// Writes and reads data packs through the exported API only, for the format check that an
// independent reader and writer run against the library.
//   datapack_tool write <dir> <pack> <name> <source> [<name> <source> ...]
//   datapack_tool read <dir> <pack> <outdir>   (file i goes to <outdir>/<i>; names on stdout
//                                               as hex, one a line, in index order)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ZkPackage.h"

namespace {
int Write(IDataPack* pack, int argc, char** argv) {
    for (int i = 4; i + 1 < argc; i += 2)
        if (!pack->AddFile(argv[i], argv[i + 1])) {
            fprintf(stderr, "AddFile %s failed\n", argv[i]);
            return 1;
        }
    return pack->SavePack(argv[2]) ? 0 : 1;
}

int Read(IDataPack* pack, const char* directory, const std::string& outdir) {
    if (!pack->LoadPack(directory)) return 1;
    IDataFileLoader* loader = pack->GetFileLoader();
    for (uint32_t i = 0; i < pack->GetFileCount(); ++i) {
        const char* name = pack->GetFileName(static_cast<int>(i));
        unsigned long size = 0;
        if (!loader->GetFileSize(name, &size)) return 1;
        std::vector<char> bytes(size + 1);
        if (!loader->LoadFile(name, bytes.data(), size)) return 1;
        FILE* f = fopen((outdir + "/" + std::to_string(i)).c_str(), "wb");
        bool written = f && fwrite(bytes.data(), 1, size, f) == size;
        if (f) fclose(f);
        if (!written) return 1;
        for (const char* p = name; *p; ++p) printf("%02x", static_cast<unsigned char>(*p));
        printf("\n");
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    IDataPack* pack = DataPackCreate();
    if (!pack) return 1;
    pack->SetName(argv[3]);
    int rc = 2;
    if (strcmp(argv[1], "write") == 0)
        rc = Write(pack, argc, argv);
    else if (strcmp(argv[1], "read") == 0 && argc == 5)
        rc = Read(pack, argv[2], argv[4]);
    pack->Release();
    return rc;
}
