// TEMPORARY stand-in on this branch until the real one lands on main (replaced at the merge).
#include "PakManifest.h"

#include <fstream>
#include <sstream>

bool ReadManifest(const std::string& file, std::vector<ManifestEntry>& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot open";
        return false;
    }
    out.clear();
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        ManifestEntry e;
        if (!(fields >> e.path >> e.size >> e.sha256)) {
            error = "bad line: " + line;
            return false;
        }
        out.push_back(e);
    }
    return true;
}

bool WriteManifest(const std::string& file, const std::vector<ManifestEntry>& entries,
                   std::string& error) {
    std::ofstream out(file, std::ios::binary);
    for (const ManifestEntry& e : entries) out << e.path << ' ' << e.size << ' ' << e.sha256 << '\n';
    if (!out) error = "write failed";
    return static_cast<bool>(out);
}
