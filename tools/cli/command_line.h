// The option loop the command-line tools share, so that they read their
// arguments alike and word their usage problems alike.
//
// An argument is an option when it starts with '-' and is longer than one
// character; "-h" and "--help" ask for the usage text; a lone "--" ends the
// options, so that every later argument is a file; anything else is a file
// ("-" alone included). An option that takes a value takes the next
// argument, whatever it looks like.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

struct Option {
    const char* name; // "--block"
    bool takesValue;
};

enum class ParseResult {
    Run,       // every argument read; the files are in `files`
    Help,      // -h or --help given: print the usage text, exit 0
    BadOption, // an unknown option or a missing value, said in `problem`
    BadValue   // the handler's problem with an option's value, in `problem`
};

// Called for each option in command-line order with its value ("" for an
// option without one); returns "" to go on, or the problem that ends the
// parse.
using OptionHandler = std::function<std::string(const std::string& name, const std::string& value)>;

// Reads argv[1 .. argc). Its own problems (BadOption) read "unknown option
// 'X'" and "X needs a value"; every tool prints them followed by kSeeHelp.
ParseResult parseCommandLine(int argc, char** argv, const std::vector<Option>& options, const OptionHandler& onOption,
                             std::vector<std::string>& files, std::string& problem);

constexpr const char kSeeHelp[] = " (see --help)";

} // namespace cli
