/*
 * Reads a package or data pack back through the library's interfaces and reports the first
 * mismatch with a map of names to bytes, as text that is empty for a match. Each comparison checks
 * that the object opens, then the count, then the contents, and releases the object on the single
 * way out. The compaction drivers share one bounded loop that repeats a step function until it
 * reports the end.
 */
#include "support/Contents.h"

#include <vector>

#include "ZkPackage.h"

std::string PackageDiffers(const std::string& name, const Contents& expected) {
    IZkPackage* package = ZkPackageCreate();
    std::string why;
    int opened = package->OpenPackage(name.c_str(), 0);
    if (opened != ZKPRESULT_OK) {
        why = "does not open: " + std::to_string(opened);
    } else if (package->GetFileCount() != static_cast<int>(expected.size())) {
        why = "holds " + std::to_string(package->GetFileCount()) + " members, expected " +
              std::to_string(expected.size());
    } else {
        // The count is compared first because this loop looks up expected names only and would not
        // notice an extra member.
        for (const auto& [member, bytes] : expected) {
            // The spare byte keeps the buffer non-empty for an empty member. size goes in as the
            // room in the buffer and is used afterwards as the length loaded.
            std::vector<char> buffer(bytes.size() + 1);
            unsigned long size = buffer.size();
            int r = package->LoadFile(member.c_str(), buffer.data(), &size);
            if (r != ZKPRESULT_OK) {
                why = member + ": LoadFile " + std::to_string(r);
                break;
            }
            if (std::string(buffer.data(), size) != bytes) {
                why = member + ": bytes differ";
                break;
            }
        }
    }
    package->Release();
    return why;
}

std::string PackDiffers(const std::string& directory, const std::string& name,
                        const Contents& expected) {
    IDataPack* pack = DataPackCreate();
    pack->SetName(name.c_str());
    std::string why;
    if (!pack->LoadPack(directory.c_str())) {
        why = "does not load";
    } else if (pack->GetFileCount() != expected.size()) {
        why = "holds " + std::to_string(pack->GetFileCount()) + " files, expected " +
              std::to_string(expected.size());
    } else {
        for (const auto& [file, bytes] : expected) {
            std::vector<char> buffer(bytes.size() + 1);
            unsigned long size = 0;
            // The order matters: the size must match before LoadFile runs, because the buffer is
            // sized from the expected bytes.
            if (!pack->GetFileLoader()->GetFileSize(file.c_str(), &size) || size != bytes.size() ||
                !pack->GetFileLoader()->LoadFile(file.c_str(), buffer.data(), buffer.size()) ||
                std::string(buffer.data(), size) != bytes) {
                why = file + ": missing or different";
                break;
            }
        }
    }
    pack->Release();
    return why;
}

namespace {
int StepToEnd(IZkPackage* package, int (*step)(IZkPackage*, unsigned long*, char*)) {
    unsigned long progress = 0;
    char current[260];
    // ZKPRESULT_OK means there is more to do, so the same progress variable goes into the next
    // call. The bound of 1000 calls turns a compaction that never ends into a failure instead of a
    // hang.
    for (int i = 0; i < 1000; ++i) {
        int r = step(package, &progress, current);
        if (r == ZKPRESULT_FINISHED) return ZKPRESULT_OK;
        if (r != ZKPRESULT_OK) return r;
    }
    return -1;  // never finished
}
}  // namespace

int CompactToEnd(IZkPackage* package) {
    return StepToEnd(package, [](IZkPackage* p, unsigned long* progress, char* current) {
        return p->CompactStep(progress, current);
    });
}

int CompactInDataOrderToEnd(IZkPackage* package) {
    return StepToEnd(package, [](IZkPackage* p, unsigned long* progress, char* current) {
        return static_cast<int>(ZkPackageCompactStepInDataOrder(p, progress, current));
    });
}
