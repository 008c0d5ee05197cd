// The damage that verify finds in a file on disk: each names its file, what is wrong and
// the result the library gives for such damage.
#ifndef ZKPACK_DAMAGE_H
#define ZKPACK_DAMAGE_H

#include <string>
#include <vector>

// One thing verify found: a fault (result: what the library gives for it) or a note
// (result ZKPRESULT_OK: a state the library handles, such as a waiting index).
struct Finding {
    std::string file;
    std::string text;
    int result;
};

class Damage {
public:
    // A fault: printed as a failure and kept.
    void Add(const std::string& file, const std::string& text, int result);
    // Not a fault: printed on standard output and kept.
    void Note(const std::string& file, const std::string& text);
    bool Empty() const { return m_faults.empty(); }
    size_t Count() const { return m_faults.size(); }
    const std::vector<Finding>& Faults() const { return m_faults; }
    const std::vector<Finding>& Notes() const { return m_notes; }

private:
    std::vector<Finding> m_faults;
    std::vector<Finding> m_notes;
};

// "block 2 of data/a.bmp" and similar labels.
std::string BlockLabel(size_t block, const std::string& member);

// A stored name as a message shows it: in quotes, control bytes (NUL among them) as \xNN.
std::string ShownName(const std::string& name);

// Inflates one zlib stream that should yield exactly expected bytes into a buffer of limit
// bytes (the most a stream may yield there); empty when it does, else what went wrong.
std::string CheckStream(const std::string& stream, unsigned long expected, unsigned long limit);

#endif
