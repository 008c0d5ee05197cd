/*
 * Turns a command's arguments into operands, option values and a verbosity, and offers helpers for
 * options that several commands share. Parse builds the getopt_long tables from the command's
 * definitions plus the common ones, then sorts each result into m_args, m_values or a flag. The
 * readers below it look values up by the definition's name, whichever spelling was typed. Parse
 * only records the level it saw; Quiet and Verbose answer from the global that SetVerbosity sets.
 */
#include "Options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Command.h"
#include "Results.h"
#include "common/platform.h"

namespace {

// The options every command takes, after its own.
const OptionDef kCommonOptions[] = {{"--help", false, "-h"},
                                    {"--quiet", false, "-q"},
                                    {"--verbose", false, "-v"},
                                    {"--version", false, "-V"}};

// getopt_long reports long-only options by a code of their own, above every character.
constexpr int kLongOnlyBase = 0x100;
// Code getopt_long gives an operand when the option string begins with '-'.
constexpr int kOperand = 1;

// Exactly a dash and one other character, so "--" is not a short option.
bool IsShort(const char* name) { return name && name[0] == '-' && name[1] && name[1] != '-' && !name[2]; }
bool IsLong(const char* name) { return name && name[0] == '-' && name[1] == '-' && name[2]; }

Verbosity g_level = Verbosity::kNormal;

// "unknown option --x", or the options that an abbreviation could mean.
std::string Ambiguity(const std::string& typed, const std::vector<option>& longSpec) {
    // Common options alone can clash: "--ver" fits both --verbose and --version, and the message
    // lists the two.
    std::string candidates;
    int count = 0;
    for (const option& entry : longSpec)
        if (entry.name && typed.size() > 2 && std::strncmp(entry.name, typed.c_str() + 2, typed.size() - 2) == 0) {
            candidates += std::string(count++ ? ", --" : "--") + entry.name;
        }
    if (count > 1) return "ambiguous option " + typed + " (" + candidates + ")";
    return "unknown option " + typed;
}

}  // namespace

// argv holds no program name, as one is put in front below. The first error ends the scan with
// false and a message in error; operands and values met before it stay stored. getopt_long keeps
// its state in globals, so two scans must not run at once.
bool Options::Parse(int argc, char** argv, const std::vector<OptionDef>& commandDefs,
                    std::string& error) {
    std::vector<OptionDef> defs = commandDefs;
    defs.insert(defs.end(), std::begin(kCommonOptions), std::end(kCommonOptions));

    // "-" first: operands come back in order as code 1 (whatever POSIXLY_CORRECT says);
    // ":" next: a missing value is told apart from an unknown option.
    std::string shortSpec = "-:";
    std::vector<option> longSpec;
    std::map<int, const OptionDef*> byCode;
    for (size_t i = 0; i < defs.size(); ++i) {
        const OptionDef& def = defs[i];
        int code = kLongOnlyBase + static_cast<int>(i);
        // A short spelling gives its letter as the code for both spellings, so -h and --help
        // arrive alike. Without one, the code comes from the position: the third definition gets
        // 0x100 + 2 = 258, which no letter can equal.
        for (const char* spelling : {def.name, def.alias})
            if (IsShort(spelling)) code = static_cast<unsigned char>(spelling[1]);
        for (const char* spelling : {def.name, def.alias}) {
            if (IsShort(spelling)) {
                shortSpec += spelling[1];
                if (def.takesValue) shortSpec += ':';
            } else if (IsLong(spelling)) {
                longSpec.push_back({spelling + 2, def.takesValue ? required_argument : no_argument,
                                    nullptr, code});
            }
        }
        // The pointer stays good because defs no longer grows from here on.
        byCode[code] = &def;
    }
    // getopt_long finds the end of the table by this all-zero entry.
    longSpec.push_back({nullptr, 0, nullptr, 0});

    // getopt_long reorders the vector it is given: a copy, with a program name first.
    std::vector<char*> args;
    static char program[] = "zkpack";
    args.push_back(program);
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    // The closing null is not counted.
    int count = static_cast<int>(args.size()) - 1;

    // The option as the user typed it, for messages: "--long" of "--long=yes".
    auto typed = [&](int code) -> std::string {
        const char* last = optind > 0 && optind <= count ? args[static_cast<size_t>(optind) - 1] : "";
        if (std::strncmp(last, "--", 2) == 0) return std::string(last, std::strcspn(last, "="));
        if (code > 0 && code < kLongOnlyBase) return std::string("-") + static_cast<char>(code);
        return last;
    };

    // Keeps getopt_long from printing messages of its own; the caller gets the text in error
    // instead.
    opterr = 0;
    optind = 0;  // starts the scan afresh (GNU and mingw-w64 alike)
    int code;
    while ((code = getopt_long(count, args.data(), shortSpec.c_str(), longSpec.data(), nullptr)) != -1) {
        if (code == kOperand) {
            m_args.push_back(optarg);
            continue;
        }
        auto def = byCode.find(code);
        if (code == ':' || code == '?' || def == byCode.end()) {
            // A missing value comes back as ':'; an unknown option as '?'; a known option
            // given a value it does not take as either (by the library), with its code in
            // optopt.
            auto known = byCode.find(optopt);
            // The order of these tests matters. A known option that takes no value must be caught
            // first, since it may come back as ':' too and would then be said to need one. An
            // unknown letter is named from optopt, because it may stand inside a group such as
            // -qx. What remains is taken as a long option that is unknown or abbreviated too far.
            if (optopt != 0 && known != byCode.end() && !known->second->takesValue)
                error = "option " + typed(optopt) + " takes no value";
            else if (code == ':')
                error = "option " + typed(optopt) + " needs a value";
            else if (optopt != 0 && optopt < kLongOnlyBase && known == byCode.end())
                error = std::string("unknown option -") + static_cast<char>(optopt);
            else
                error = Ambiguity(typed(0), longSpec);
            return false;
        }
        const std::string name = def->second->name;
        if (name == "--help") {
            m_help = true;
        } else if (name == "--version") {
            m_version = true;
        } else if (name == "--quiet" || name == "--verbose") {
            Verbosity level = name == "--quiet" ? Verbosity::kQuiet : Verbosity::kVerbose;
            // Repeating the same one is fine; only the opposite one is refused.
            if (m_level != Verbosity::kNormal && m_level != level) {
                error = "-q and -v cannot be combined";
                return false;
            }
            m_level = level;
        } else {
            // Values pile up in the order given. An option without a value stores an empty string,
            // so that its name is still found in m_values.
            m_values[name].push_back(def->second->takesValue && optarg ? optarg : "");
        }
    }
    // Operands before a "--" came back one by one above; the scan stops at it, and what follows is
    // taken here unread, even when it begins with a dash.
    for (int i = optind; i < count; ++i) m_args.push_back(args[static_cast<size_t>(i)]);
    return true;
}

// The last one given wins; an option not given yields an empty string.
std::string Options::Value(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() || it->second.empty() ? std::string() : it->second.back();
}

std::vector<std::string> Options::Values(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? std::vector<std::string>() : it->second;
}

std::vector<std::string> Options::ArgsFrom(size_t first) const {
    // Without this check, a first beyond the end would make an invalid range.
    if (first >= m_args.size()) return {};
    return std::vector<std::string>(m_args.begin() + static_cast<long>(first), m_args.end());
}

void SetVerbosity(Verbosity level) { g_level = level; }
bool Quiet() { return g_level == Verbosity::kQuiet; }
bool Verbose() { return g_level == Verbosity::kVerbose; }

std::string DescribeOptions(const std::vector<OptionDef>& defs) {
    std::string text;
    for (const OptionDef& def : defs) {
        if (!text.empty()) text += ", ";
        // The short spelling first: "-C/--directory X".
        const char* first = def.alias && IsShort(def.alias) ? def.alias : def.name;
        // Whichever spelling was not put first. For kJobsOption the alias is the long one, so the
        // name leads and the text is "-j/--jobs X"; a null alias leaves the name alone.
        const char* second = first == def.name ? def.alias : def.name;
        text += first;
        if (second) text += std::string("/") + second;
        if (def.takesValue) text += " X";
    }
    return text;
}

const OptionDef kFilesFromOption = {"--files-from", true, "-T"};
const OptionDef kJobsOption = {"-j", true, "--jobs"};

// Without the option, jobs is the number of usable processors, capped at kMaxJobs. It keeps that
// value when false is returned for a bad number.
bool JobsOption(const Options& options, unsigned& jobs) {
    jobs = std::min(zkplat::UsableProcessors(), kMaxJobs);
    if (!options.Has(kJobsOption.name)) return true;
    const std::string text = options.Value(kJobsOption.name);
    char* end = nullptr;
    errno = 0;
    unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // strtoul by itself would accept leading blanks and a sign, and would wrap "-1" to a huge
    // value, so the first character must be a digit. *end catches a tail as in "4x", and errno,
    // cleared above, a number too large for the type.
    if (text.empty() || text[0] < '0' || text[0] > '9' || *end || errno || value < 1 || value > kMaxJobs)
        return false;
    jobs = static_cast<unsigned>(value);
    return true;
}

int ParseJobs(const char* command, const Options& options, unsigned& jobs) {
    if (JobsOption(options, jobs)) return kExitOk;
    return UsageError(std::string("zkpack ") + command,
                      "-j takes a number of workers from 1 to " + std::to_string(kMaxJobs));
}

// One name a line, with blank lines skipped and a carriage return before the line end dropped.
// Names are added to what lines already holds, and those read before a failure stay there.
bool ReadNameList(const std::string& file, std::vector<std::string>& lines) {
    bool standardInput = file == "-";
    FILE* in = standardInput ? stdin : zkplat::FileOpen(file.c_str(), "rb");
    if (!in) {
        std::fprintf(stderr, "zkpack: %s: cannot open the list of names: %s\n", file.c_str(),
                     std::strerror(errno));
        return false;
    }
    std::string line;
    int c;
    // A last line without a newline still counts: for "a\nb" the end of input comes while line
    // holds "b", so the body runs once more, stores it and leaves.
    while ((c = std::fgetc(in)) != EOF || !line.empty()) {
        if (c != '\n' && c != EOF) {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        line.clear();
        if (c == EOF) break;
    }
    // Asked before the close, after which the stream may not be used.
    bool failed = std::ferror(in) != 0;
    if (!standardInput) zkplat::FileClose(in);
    if (failed) {
        std::fprintf(stderr, "zkpack: %s: cannot read the list of names\n", file.c_str());
        return false;
    }
    return true;
}

// Operands from the command line come first, then those of each list in the order given. Names
// from a list do not pass through Parse, so one that begins with a dash is still an operand.
bool CollectOperands(const Options& options, size_t first, std::vector<std::string>& operands) {
    operands = options.ArgsFrom(first);
    for (const std::string& file : options.Values(kFilesFromOption.name))
        if (!ReadNameList(file, operands)) return false;
    return true;
}
