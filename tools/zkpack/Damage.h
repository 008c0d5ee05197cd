// The damage that verify finds in a file on disk: each names its file, what is wrong and
// the result the library gives for such damage.
#ifndef ZKPACK_DAMAGE_H
#define ZKPACK_DAMAGE_H

#include <string>
#include <vector>

class Damage {
public:
    struct Fault {
        std::string file;
        std::string text;
        int result;
    };

    // Prints the fault on standard error and keeps it.
    void Add(const std::string& file, const std::string& text, int result);
    bool Empty() const { return m_faults.empty(); }
    size_t Count() const { return m_faults.size(); }
    const std::vector<Fault>& Faults() const { return m_faults; }

private:
    std::vector<Fault> m_faults;
};

// "block 2 of data/a.bmp" and similar labels.
std::string BlockLabel(size_t block, const std::string& member);

// A stored name as a message shows it: in quotes, control bytes (NUL among them) as \xNN.
std::string ShownName(const std::string& name);

// Inflates one zlib stream that should yield exactly expected bytes (at most limit);
// empty when it does, else what went wrong.
std::string CheckStream(const std::string& stream, unsigned long expected, unsigned long limit);

#endif
