/*
 * Walks argv once from left to right, collecting files and passing each option to the caller's
 * handler as it is read, so what the handler did and the files found so far remain when a later
 * argument ends the parse.
 */
#include "tools/cli/command_line.h"

namespace cli {

ParseResult parseCommandLine(int argc, char** argv, const std::vector<Option>& options, const OptionHandler& onOption,
                             std::vector<std::string>& files, std::string& problem) {
    bool optionsDone = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (optionsDone || a.size() < 2 || a[0] != '-') {
            files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsDone = true;
            continue;
        }
        if (a == "-h" || a == "--help") return ParseResult::Help;
        const Option* option = nullptr;
        // The search runs through the whole table, so if a name were listed twice, the last entry
        // would decide whether it takes a value.
        for (const Option& o : options)
            if (a == o.name) option = &o;
        if (option == nullptr) {
            problem = "unknown option '" + a + "'";
            return ParseResult::BadOption;
        }
        std::string value;
        if (option->takesValue) {
            if (i + 1 >= argc) {
                problem = a + " needs a value";
                return ParseResult::BadOption;
            }
            value = argv[++i];
        }
        problem = onOption(a, value);
        if (!problem.empty()) return ParseResult::BadValue;
    }
    return ParseResult::Run;
}

} // namespace cli
