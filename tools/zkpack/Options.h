// The command-line parser shared by every subcommand: long options with or without a
// value ("--dir1 D", "--dir1=D"), short ones ("-C D"), "--" to end the options, and
// "--help"/"-h" anywhere.
#ifndef ZKPACK_OPTIONS_H
#define ZKPACK_OPTIONS_H

#include <map>
#include <string>
#include <vector>

struct OptionDef {
    const char* name;  // "--long" or "-C"
    bool takesValue;
};

class Options {
public:
    // False with error set when an option is unknown or lacks its value.
    bool Parse(int argc, char** argv, const std::vector<OptionDef>& defs, std::string& error);

    bool Help() const { return m_help; }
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
    std::map<std::string, std::vector<std::string>> m_values;
    std::vector<std::string> m_args;
};

#endif
