/*
 * Gives a test a directory that lives as long as its object, and reads, writes and generates the
 * bytes put there. Entering the directory changes the current directory of the whole process, so
 * nested objects that enter must be destroyed in reverse order. Reading a file that cannot be
 * opened gives an empty string.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir(bool enter) : m_entered(enter) {
    static std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        fs::path candidate = base / ("zktest-" + std::to_string(rd()) + std::to_string(i));
        // False means the name is taken, so the next candidate is tried; other errors throw.
        if (fs::create_directory(candidate)) {
            m_path = fs::canonical(candidate);
            break;
        }
    }
    if (m_path.empty()) throw std::runtime_error("cannot make a temporary directory");
    if (m_entered) {
        m_previous = fs::current_path();
        fs::current_path(m_path);
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // Leaves first, as Windows cannot delete a current directory; the error codes keep the
    // destructor from throwing.
    if (m_entered) fs::current_path(m_previous, ec);
    fs::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string MakeBytes(size_t size, unsigned seed, bool compressible) {
    // The standard fixes mt19937's sequence, so a seed gives the same bytes on every platform.
    std::mt19937 rng(seed);
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        unsigned r = rng();
        s[i] = compressible ? static_cast<char>("abcdefgh"[r % 8] + (i % 64 == 0 ? 1 : 0))
                            : static_cast<char>(r & 0xFF);
    }
    return s;
}

std::string ReadTodaysLog(const std::string& dir) {
    time_t now = time(nullptr);
    struct tm local = *localtime(&now);
    // Month and day are not padded: March is 3, not 03.
    std::string name = dir + "/debug/R5_" + std::to_string(local.tm_year + 1900) + "_" +
                       std::to_string(local.tm_mon + 1) + "_" + std::to_string(local.tm_mday) +
                       ".log";
    // Read as text, the way it is written (lines end with "\r\n" on disk on Windows).
    std::ifstream in(name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
