/*
 * Prints the tool's manual page as roff source on standard output. PrintManual emits the sections
 * in page order, mixing literals already written in roff with plain help texts that pass through
 * Roff first, and PrintCommands turns each command table into tagged entries. A roff request
 * counts only at the start of a line, so a plain text followed directly by a request has to end in
 * a newline.
 */
#include "Manual.h"

#include <cstdio>
#include <string>

#include "MemberPattern.h"
#include "ZkVersion.h"

namespace {

// Plain text, escaped when printed; its final newline lets the .SH request after it start a line.
const char kOutputHelp[] =
    "What a command writes to standard output must reach it: a write that fails (a full\n"
    "disk, a closed file) ends the command with exit status 1 and the message \"zkpack:\n"
    "standard output: cannot write: REASON\".\n";

const char kFilesFromHelp[] =
    "create, add, rm and extract (and their dpack forms) and sync read more operands from\n"
    "--files-from FILE (-T FILE; '-' for standard input): one a line, a trailing CR dropped,\n"
    "empty lines skipped. An empty list selects nothing.\n";

// Printed as a filled paragraph, so its line breaks are not kept. The doubled backslash is a
// single one in the text, which Roff turns into \e.
const char kJsonHelp[] =
    "--json makes ls, diff, stat, verify, paks, resolve, ls --view and dpack ls write one JSON\n"
    "document on standard output, for scripts. Texts are UTF-8 (a byte of a name that is not\n"
    "UTF-8 is written as \\udcXX, as Python's surrogateescape reads it back); sizes and\n"
    "counts are integers. The shapes:\n";

// Printed between .nf and .fi, which keeps these line breaks and the aligned indents.
const char kJsonShapes[] =
    "ls PKG:       {\"package\", \"members\": [{\"name\", \"size\", \"packed\", \"blocks\"}],\n"
    "               \"count\", \"size\", \"packed\"}\n"
    "diff:         {\"old\", \"new\", \"changes\": [{\"name\", \"change\", \"old_size\",\n"
    "               \"new_size\"}], \"added\", \"removed\", \"changed\", \"same\"}\n"
    "dpack ls:     {\"pack\", \"files\": [{\"name\", \"size\", \"packed\", \"offset\"}], \"count\"}\n"
    "ls --view:    {\"directory\", \"entries\": [{\"name\", \"directory\", \"size\", \"store\"}]}\n"
    "stat:         {\"data_file\", \"length\", \"header\", \"live\", \"free\", \"dead\",\n"
    "               \"reclaimable\", \"members\", \"blocks\", \"free_spans\", \"overlap\"}\n"
    "stat --order: the same with \"order\": {\"list\", \"names\", \"held\", \"steps\",\n"
    "               \"in_sequence\", \"skips\", \"skipped\", \"backward\", \"backward_bytes\",\n"
    "               \"bytes\"}\n"
    "verify:       {\"package\", \"ok\", \"members\", \"blocks\", \"free_spans\",\n"
    "               \"faults\": [{\"file\", \"what\", \"result\"}]}\n"
    "paks:         {\"game\", \"paks\": [{\"index\", \"name\", \"state\", \"listed\", \"loaded\",\n"
    "               \"path\"}], \"count\", \"ready\", \"failed\"}\n"
    "resolve:      {\"names\": [{\"name\", \"found\", \"size\", \"crc32\", \"store\", \"where\"}\n"
    "               or {\"name\", \"found\": false, \"result\"}]}\n";

// text made safe for roff: backslashes written as \e, '-' as \-, and a line that would
// begin with a control character ('.' or ') guarded by \&.
std::string Roff(const char* text) {
    std::string out;
    // The text is taken to begin a line wherever it is inserted; \& prints nothing, so guarding a
    // first dot that lands in mid-line does no harm. For example, .x -a becomes \&.x \-a.
    bool lineStart = true;
    for (const char* p = text; *p; ++p) {
        if (lineStart && (*p == '.' || *p == '\'')) out += "\\&";
        if (*p == '\\')
            out += "\\e";
        else if (*p == '-')
            out += "\\-";
        else
            out += *p;
        // Only a newline in the input opens a new line, so a dot inside a word, as in NAME.zpi,
        // stays bare.
        lineStart = *p == '\n';
    }
    return out;
}

void PrintCommands(const char* prefix, const std::vector<const Command*>& table) {
    for (const Command* command : table) {
        if (!command->run) continue;  // a group, described by its own commands
        // .TP takes the next line as the entry's tag, here the bold command and its arguments, and
        // what follows as the indented body. The temporary strings from Roff live until printf
        // returns, so their c_str pointers stay valid for the call.
        std::printf(".TP\n\\fB%s %s\\fR %s\n%s\n", Roff(prefix).c_str(), Roff(command->name).c_str(),
                    Roff(command->arguments).c_str(), Roff(command->summary).c_str());
        // Details are optional, null and empty alike. They are shown unfilled under the entry and
        // must end in a newline, or .fi would become part of their last line.
        if (command->details && *command->details)
            std::printf(".IP\n.nf\n%s.fi\n", Roff(command->details).c_str());
    }
}

}  // namespace

void PrintManual(const std::vector<const Command*>& commands,
                 const std::vector<const Command*>& packCommands,
                 const std::vector<const Command*>& paksCommands) {
    // .TH has to come before the other man macros, since it sets up the page with its header and
    // footer.
    std::printf(".TH ZKPACK 1 \"\" \"ZkPackage %s\" \"User Commands\"\n", ZK_VERSION);
    // This literal is already roff and is itself the printf format, so it skips Roff, and a
    // percent sign added to it would have to be doubled.
    std::printf(
        ".SH NAME\nzkpack \\- build, inspect and compact ZkPackage packages and data packs\n"
        ".SH SYNOPSIS\n\\fBzkpack\\fR \\fICOMMAND\\fR [\\fIARGS\\fR...]\n.br\n"
        "\\fBzkpack dpack\\fR \\fICOMMAND\\fR [\\fIARGS\\fR...]\n.br\n"
        "\\fBzkpack paks\\fR \\fICOMMAND\\fR [\\fIARGS\\fR...]\n.br\n"
        "\\fBzkpack\\fR [\\fIdpack\\fR|\\fIpaks\\fR] \\fICOMMAND\\fR \\fB\\-\\-help\\fR\n.br\n"
        "\\fBzkpack\\fR \\fB\\-\\-help\\fR | \\fB\\-V\\fR | \\fB\\-\\-version\\fR | \\fB\\-\\-man\\fR\n"
        ".SH DESCRIPTION\nzkpack works on the archives of the ZkPackage library through the "
        "library itself: packages (an index \\fINAME\\fR.zpi beside its data file "
        "\\fINAME\\fR.zpd) and the data packs of the pak system, and it shows a game "
        "directory's pak table and which store answers a name. \\fB\\-\\-version\\fR prints "
        "the version of the tool and its library, \\fB\\-\\-man\\fR this page.\n"
        ".SH OPTIONS\n");
    std::printf("%s", Roff(kCommonOptionsHelp).c_str());
    std::printf(".PP\n%s", Roff(kOutputHelp).c_str());
    std::printf(".SH MEMBER NAMES\n%s.PP\n%s", Roff(ZKPACK_PATTERN_HELP).c_str(),
                Roff(kFilesFromHelp).c_str());
    std::printf(".SH JSON OUTPUT\n%s.nf\n%s.fi\n", Roff(kJsonHelp).c_str(), Roff(kJsonShapes).c_str());
    std::printf(".SH COMMANDS\n");
    PrintCommands("zkpack", commands);
    std::printf(".SH DATA PACK COMMANDS\n");
    // The prefix goes before each name, so a command ls in this table is shown as zkpack dpack ls.
    PrintCommands("zkpack dpack", packCommands);
    std::printf(".SH PAK COMMANDS\nA game's paks: made from a layout file, checked as published, "
                "listed as a client sees them. \\fBzkpack paks\\fR \\fIGAMEDIR\\fR, for a "
                "\\fIGAMEDIR\\fR that names no command, is \\fBzkpack paks ls\\fR.\n");
    PrintCommands("zkpack paks", paksCommands);
    // The byte limits are 2 to the power 32 less 1 and 2 to the power 31 less 1, each given in
    // digits and in GiB, so both forms have to change together.
    std::printf(
        ".SH LIMITS\nA package member holds at most 4294967295 bytes (4 GiB \\- 1; a larger "
        "file is refused before anything is added), its name at most 255 bytes, and a data "
        "file at most 2147483647 bytes (2 GiB \\- 1) of compressed blocks, the most block "
        "offsets address.\n"
        ".SH EXIT STATUS\n0 on success, 1 when a reported failure occurred (the message names "
        "the file and the library's result; an operand that selects no member and a failed "
        "write to standard output count), or when create, add or sync met a file that changed or "
        "vanished while it was read, 2 on a usage error. diff exits as diff(1) does: 0 when the "
        "packages hold the same, 1 when they differ, 2 on trouble.\n"
        ".SH SEE ALSO\nThe README of ZkPackage, and its header ZkPackage.h.\n");
}
