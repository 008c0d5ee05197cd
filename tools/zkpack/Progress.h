// A progress bar on standard error, drawn only when it is a terminal and redrawn at most
// five times a second, so that it costs nothing next to the work it reports. The line fits
// the terminal's width (the bar and the name shrink first). Off a terminal nothing is
// drawn; the caller prints the one-line summary either way.
#ifndef ZKPACK_PROGRESS_H
#define ZKPACK_PROGRESS_H

#include <chrono>
#include <cstdint>
#include <string>

class Progress {
public:
    // unit names one item ("file", "member"); a total of 0 means not known.
    Progress(const char* unit, uint64_t totalItems, uint64_t totalBytes);
    ~Progress();

    // Whether a bar is drawn at all (standard error is a terminal, and not -q).
    bool Drawing() const { return m_terminal; }
    // Reports the work done so far and the item being worked on.
    void Update(uint64_t items, uint64_t bytes, const std::string& current);
    // Removes the bar, before a message or the summary line (the next update draws it again).
    void Finish();
    // "12 files, 3.4 MiB in 0.21 s (16.2 MiB/s)".
    std::string Summary(uint64_t items, uint64_t bytes) const;

    static std::string FormatBytes(uint64_t bytes);
    // "1 file", "2 files".
    static std::string Count(uint64_t n, const char* unit);

private:
    double Seconds() const;
    void Draw(uint64_t items, uint64_t bytes, const std::string& current);

    const char* m_unit;
    uint64_t m_totalItems;
    uint64_t m_totalBytes;
    bool m_terminal;
    int m_columns;  // the terminal's width, taken once: the line never reaches its last column
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_start;
    std::chrono::steady_clock::time_point m_nextDraw;
};

#endif
