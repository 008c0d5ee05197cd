// The one matcher of member names that ls, cat, extract and rm (of packages and data packs)
// take: each operand is a shell-style pattern ('*' and '?' within one component, '[...]'
// a set, '[!...]' or '[^...]' its complement, no escape character) or a plain name, and
// it selects the members whose whole name it matches, and everything below a directory
// whose name it matches ("data/ui" and "data/u*" select data/ui/a.ini).
#ifndef ZKPACK_MEMBERPATTERN_H
#define ZKPACK_MEMBERPATTERN_H

#include <string>
#include <vector>

// The help text of NAME operands (a literal, to be joined to a command's own).
#define ZKPACK_PATTERN_HELP                                                                 \
    "NAME is a member's name or a pattern ('*' and '?' within one component of the name,\n" \
    "'[abc]', '[a-z]' and '[!abc]' a set; quote it from the shell); it selects the members\n" \
    "it matches and everything below a directory it matches. One that selects nothing is\n" \
    "an error.\n"

// Whether pattern matches all of name.
bool MatchPattern(const char* pattern, const char* name);

class MemberSelection {
public:
    // normalise: operands are turned into stored names first (packages: lower case, '/',
    // a leading "./" dropped; data packs keep names byte for byte). A trailing '/' is
    // dropped either way.
    MemberSelection(const std::vector<std::string>& operands, bool normalise);

    // No operand: every member is selected.
    bool SelectsAll() const { return m_patterns.empty(); }
    // Whether name is selected; remembers which operands have matched.
    bool Selects(const std::string& name);
    // The operands (as given) that selected nothing so far.
    std::vector<std::string> Unmatched() const;

private:
    struct Pattern {
        std::string given;
        std::string text;
        bool matched = false;
    };
    std::vector<Pattern> m_patterns;
};

// Prints "ARCHIVE: cannot VERB NAME (ZKPRESULT_NOTFOUND)" for each operand that selected
// nothing; kExitFailure when there was one, else status.
int ReportUnmatched(const std::string& archive, const MemberSelection& selection, const char* verb,
                    int status);

#endif
