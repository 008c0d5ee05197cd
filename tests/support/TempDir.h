// A fresh temporary directory per test, removed afterwards, with small file helpers.
#ifndef ZK_TESTS_SUPPORT_TEMPDIR_H
#define ZK_TESTS_SUPPORT_TEMPDIR_H

#include <filesystem>
#include <string>
#include <vector>

class TempDir {
public:
    // With enter = true the process works inside the directory until destruction
    // (the debug log is written relative to the current directory).
    explicit TempDir(bool enter = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    // Absolute path of a name below the directory.
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
    std::filesystem::path m_previous;
    bool m_entered;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Deterministic pseudo-random bytes; compressible says how repetitive they are.
std::string MakeBytes(size_t size, unsigned seed, bool compressible = true);
// The text of today's debug log file under dir/debug (empty if there is none).
std::string ReadTodaysLog(const std::string& dir);  // read as text

#endif
