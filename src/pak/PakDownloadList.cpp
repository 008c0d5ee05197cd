/*
 * Walks the download list, cuts each line at its first '[' and hands the text before it to a
 * callback, through which ReadDownloadList feeds the pak manager.
 */
#include "pak/PakDownloadList.h"

#include <cstring>

#include "common/paths.h"
#include "common/platform.h"
#include "pak/PakPaths.h"

bool ForEachListedPak(const char* listPath, const std::function<void(const char* name)>& take) {
    FILE* list = zkplat::FileOpen(listPath, "rt");
    if (!list) return false;
    char line[kMaxPath];
    while (zkplat::FileGets(line, sizeof line, list)) {
        char* bracket = strchr(line, '[');
        if (!bracket) continue;
        *bracket = '\0';
        // The name's extension runs from its first '.'; a name without one is taken as is.
        const char* dot = strchr(line, '.');
        // "a.b.pak" is passed over, since its extension counts as ".b.pak".
        if (!dot || EqualIgnoringAsciiCase(dot, ".pak")) take(line);
    }
    zkplat::FileClose(list);
    return true;
}

// True says only that the list opened: the results of AddDownloadedPak are dropped.
bool ReadDownloadList(const char* listPath, const char* pakDirectory, IPakPackManager* manager) {
    return ForEachListedPak(listPath,
                            [&](const char* name) { manager->AddDownloadedPak(pakDirectory, name); });
}
