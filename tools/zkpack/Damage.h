// The damage that verify finds in a file on disk: each names its file, what is wrong and
// the result the library gives for such damage.
#ifndef ZKPACK_DAMAGE_H
#define ZKPACK_DAMAGE_H

#include <string>
#include <vector>

class Damage {
public:
    // What verify found: a fault (result: what the library gives for such damage) or a
    // note (result ZKPRESULT_OK: a state the library handles, such as a waiting index).
    struct Fault {
        std::string file;
        std::string text;
        int result;
    };

    // Prints the fault on standard error and keeps it.
    void Add(const std::string& file, const std::string& text, int result);
    // Prints the note on standard error and keeps it; it is no fault.
    void Note(const std::string& file, const std::string& text);
    bool Empty() const { return m_faults.empty(); }
    size_t Count() const { return m_faults.size(); }
    const std::vector<Fault>& Faults() const { return m_faults; }
    const std::vector<Fault>& Notes() const { return m_notes; }

private:
    std::vector<Fault> m_faults;
    std::vector<Fault> m_notes;
};

// "block 2 of data/a.bmp" and similar labels.
std::string BlockLabel(size_t block, const std::string& member);

// A stored name as a message shows it: in quotes, control bytes (NUL among them) as \xNN.
std::string ShownName(const std::string& name);

// Inflates one zlib stream that should yield exactly expected bytes into a buffer of limit
// bytes (the most a stream may yield there); empty when it does, else what went wrong.
std::string CheckStream(const std::string& stream, unsigned long expected, unsigned long limit);

#endif
