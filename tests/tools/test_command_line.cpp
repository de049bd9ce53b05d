// The tools' shared option loop: what is an option, a value or a file, in
// which order options reach the handler, and the wording of its problems.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cli/command_line.h"

namespace {

// Feeds argument lists to cli::parseCommandLine and compares all it hands back with a table. For
// each row, parse() builds an argv, runs the loop with a fixed option set and a recording handler,
// and returns a fresh Outcome, so rows don't affect each other.
struct Outcome {
    cli::ParseResult result;
    std::vector<std::string> seen; // "name=value" in the order handled
    std::vector<std::string> files;
    std::string problem;
};

Outcome parse(std::vector<std::string> args) {
    // Fills the argv[0] place, so rows list only what follows the program name. It must precede
    // the pointer loop, since inserting moves the strings.
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    // The flag says whether the option takes the next argument as its value; without one, the
    // handler gets an empty value, recorded as "--compensate=".
    const std::vector<cli::Option> options = {{"--block", true}, {"--set", true}, {"--compensate", false}};
    Outcome o;
    auto onOption = [&](const std::string& name, const std::string& value) -> std::string {
        // Recorded before the verdict, so a refused value still shows in seen: "--block bad"
        // leaves "--block=bad" there, and the non-empty return stops the loop.
        o.seen.push_back(name + "=" + value);
        return value == "bad" ? "bad value for " + name : "";
    };
    o.result = cli::parseCommandLine((int)argv.size(), argv.data(), options, onOption, o.files, o.problem);
    return o;
}

TEST(CommandLine, OptionsValuesAndFiles) {
    using R = cli::ParseResult;
    using V = std::vector<std::string>;
    // On an early stop, seen and files keep what came before it: "--block 4 --bogus --compensate"
    // leaves only "--block=4".
    const struct {
        const char* what;
        V args;
        R result;
        V seen, files;
        std::string problem;
    } cases[] = {
        {"files and options in order",
         {"in.wav", "--block", "64", "--compensate", "out.wav"},
         R::Run,
         {"--block=64", "--compensate="},
         {"in.wav", "out.wav"},
         ""},
        {"a value may look like an option", {"--set", "--block"}, R::Run, {"--set=--block"}, {}, ""},
        {"a lone dash is a file", {"-", "--compensate"}, R::Run, {"--compensate="}, {"-"}, ""},
        {"after -- everything is a file", {"--", "--block", "-x.wav"}, R::Run, {}, {"--block", "-x.wav"}, ""},
        {"help", {"in.wav", "--help", "--bogus"}, R::Help, {}, {"in.wav"}, ""},
        {"short help", {"-h"}, R::Help, {}, {}, ""},
        {"help after -- is a file", {"--", "-h"}, R::Run, {}, {"-h"}, ""},
        {"unknown option",
         {"--block", "4", "--bogus", "--compensate"},
         R::BadOption,
         {"--block=4"},
         {},
         "unknown option '--bogus'"},
        {"unknown short option", {"-x"}, R::BadOption, {}, {}, "unknown option '-x'"},
        {"missing value", {"in.wav", "--set"}, R::BadOption, {}, {"in.wav"}, "--set needs a value"},
        {"the handler's problem stops the loop",
         {"--block", "bad", "--compensate"},
         R::BadValue,
         {"--block=bad"},
         {},
         "bad value for --block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = parse(c.args);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(o.seen, c.seen);
        EXPECT_EQ(o.files, c.files);
        EXPECT_EQ(o.problem, c.problem);
    }
}

} // namespace
