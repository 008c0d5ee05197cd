// The command-line parser shared by every subcommand, on getopt_long: long options with or
// without a value ("--dir1 D", "--dir1=D", or any unambiguous abbreviation), short ones
// alone or bundled ("-C D", "-CD", "-qR"), options and operands in any order, and "--" to
// end the options. Every command also takes the common options -h/--help, -q/--quiet,
// -v/--verbose and -V/--version.
#ifndef ZKPACK_OPTIONS_H
#define ZKPACK_OPTIONS_H

#include <map>
#include <string>
#include <vector>

struct OptionDef {
    const char* name;  // "--long" or "-C": the name the command asks Has and Value by
    bool takesValue;
    const char* alias = nullptr;  // the other spelling of the same option ("--directory")
};

// How much the commands say beside their results.
enum class Verbosity { kQuiet, kNormal, kVerbose };

class Options {
public:
    // False with error set when an option is unknown, lacks its value or has one it does
    // not take. argv holds the arguments after the command's name.
    bool Parse(int argc, char** argv, const std::vector<OptionDef>& defs, std::string& error);

    bool Help() const { return m_help; }
    bool Version() const { return m_version; }
    Verbosity Level() const { return m_level; }
    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    // The last value given for the option (empty when absent).
    std::string Value(const std::string& name) const;
    // Every value given for a repeatable option, in order.
    std::vector<std::string> Values(const std::string& name) const;
    const std::vector<std::string>& Args() const { return m_args; }
    // The arguments from the first-th on.
    std::vector<std::string> ArgsFrom(size_t first) const;

private:
    bool m_help = false;
    bool m_version = false;
    Verbosity m_level = Verbosity::kNormal;
    std::map<std::string, std::vector<std::string>> m_values;
    std::vector<std::string> m_args;
};

// The level of the command that runs (set by RunCommand): quiet drops summaries and the
// progress bar, verbose names each file as it is worked on.
void SetVerbosity(Verbosity level);
bool Quiet();
bool Verbose();

// --files-from FILE (-T FILE): more operands, one a line, from FILE or, for "-", standard
// input.
extern const OptionDef kFilesFromOption;
// Appends the lines of file ("-": standard input) to lines, a trailing CR dropped and empty
// lines skipped. False with the failure printed when it cannot be opened or read.
bool ReadNameList(const std::string& file, std::vector<std::string>& lines);
// -j N (--jobs=N): how many workers compress (1 to kMaxJobs); by default the processors
// the process may run on. False when N is not such a number.
extern const OptionDef kJobsOption;
constexpr unsigned kMaxJobs = 256;
bool JobsOption(const Options& options, unsigned& jobs);
// JobsOption for "zkpack command"; kExitOk, or the usage error printed.
int ParseJobs(const char* command, const Options& options, unsigned& jobs);

// The operands from the first-th on, then the lines of each --files-from file (a trailing
// CR dropped, empty lines skipped). False with the failure printed when a file cannot be
// read.
bool CollectOperands(const Options& options, size_t first, std::vector<std::string>& operands);

// "-C DIR, --directory DIR, --long" for a command's --help.
std::string DescribeOptions(const std::vector<OptionDef>& defs);

#endif
