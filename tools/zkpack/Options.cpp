#include "Options.h"

#include <cstring>

namespace {

const OptionDef* FindOptionDef(const std::vector<OptionDef>& defs, const std::string& name) {
    for (const OptionDef& def : defs)
        if (name == def.name) return &def;
    return nullptr;
}

}  // namespace

bool Options::Parse(int argc, char** argv, const std::vector<OptionDef>& defs,
                    std::string& error) {
    bool optionsEnded = false;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            m_args.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            m_help = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        const OptionDef* def = FindOptionDef(defs, name);
        if (!def) {
            error = "unknown option " + name;
            return false;
        }
        if (!def->takesValue) {
            if (inlineValue) {
                error = "option " + name + " takes no value";
                return false;
            }
            m_values[name].push_back("");
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        m_values[name].push_back(value);
    }
    return true;
}

std::string Options::Value(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() || it->second.empty() ? std::string() : it->second.back();
}

std::vector<std::string> Options::Values(const std::string& name) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? std::vector<std::string>() : it->second;
}

std::vector<std::string> Options::ArgsFrom(size_t first) const {
    if (first >= m_args.size()) return {};
    return std::vector<std::string>(m_args.begin() + static_cast<long>(first), m_args.end());
}
