/*
 * Prints a table of RMS levels for one WAV file, with a row per time interval and a column per
 * channel. levelsMain parses the command line into locals, reads the whole file with readWav and
 * converts the interval to a whole number of samples. Each stretch then goes through measureLevels
 * and formatDbfs to stdout. Command-line problems go through levelsUsageError, and a file that
 * cannot be read ends with kExitFailure.
 */
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/cli/command_line.h"
#include "tools/render/config_fields.h"
#include "tools/render/levels.h"
#include "tools/render/render_cli.h"
#include "tools/render/wav_io.h"

namespace render {

namespace {

const char kLevelsUsage[] = "usage: abdec-levels [--outformat C] [--interval S] FILE.wav\n"
                            "\n"
                            "Prints the RMS level (dBFS) of every channel of FILE.wav for each interval\n"
                            "of S seconds (default 1). --outformat names the columns after the engine's\n"
                            "channel order for output format C.\n";

int levelsUsageError(const std::string& problem) {
    std::fprintf(stderr, "abdec-levels: %s%s\n", problem.c_str(), cli::kSeeHelp);
    return kExitUsage;
}

} // namespace

int levelsMain(int argc, char** argv) {
    // A negative code, as here by default, selects the plain headings ch1, ch2 and so on.
    int32_t outformat = -1;
    float interval = 1.0f;
    std::vector<std::string> files;
    const std::vector<cli::Option> options = {{"--outformat", true}, {"--interval", true}};
    auto onOption = [&](const std::string& a, const std::string& v) -> std::string {
        if (a == "--outformat" ? !parseInt32(v, outformat) : !parseFiniteFloat(v, interval))
            return "bad number for " + a + ": '" + v + "'";
        return "";
    };
    std::string problem;
    switch (cli::parseCommandLine(argc, argv, options, onOption, files, problem)) {
    case cli::ParseResult::Help: std::fputs(kLevelsUsage, stdout); return 0;
    case cli::ParseResult::BadOption:
    case cli::ParseResult::BadValue: return levelsUsageError(problem);
    case cli::ParseResult::Run: break;
    }
    if (files.size() != 1) return levelsUsageError("expected one FILE.wav");

    Audio audio;
    const WavReadResult read = readWav(files[0], audio);
    if (read.status != WavReadStatus::Ok) {
        std::fprintf(stderr, "abdec-levels: %s\n", read.error.c_str());
        return kExitFailure;
    }
    // The interval can only be checked once the file has given its rate. Requiring at least one
    // sample keeps step above zero, so the loop below advances, and it also turns away a rate of
    // 0, by which the loop divides. Rounding matters because 0.01f is slightly below 0.01: at
    // 44100 Hz the product is just under 441, which truncation would make 440.
    const double span = (double)interval * audio.rate;
    if (!(span >= 1.0)) return levelsUsageError("--interval is shorter than one sample");
    const size_t step = (size_t)std::llround(span);

    std::printf("RMS level per %g s (dBFS) of %s, %zu channels at %u Hz\n", (double)interval, files[0].c_str(),
                audio.channelCount(), audio.rate);
    std::printf("%15s", "seconds");
    for (size_t c = 0; c < audio.channelCount(); ++c)
        std::printf(" %7s", outformat >= 0 ? outputChannelName(outformat, (int)c).c_str()
                                           : ("ch" + std::to_string(c + 1)).c_str());
    std::printf("\n");
    // The last row may be shorter: 2.5 s at the default interval gives 0.00-1.00, 1.00-2.00 and
    // 2.00-2.50. A file without frames prints the headings alone.
    for (size_t begin = 0; begin < audio.frames(); begin += step) {
        const size_t end = std::min(begin + step, audio.frames());
        char span[32];
        std::snprintf(span, sizeof span, "%.2f-%.2f", (double)begin / audio.rate, (double)end / audio.rate);
        std::printf("%15s", span);
        for (const Level& l : measureLevels(audio, begin, end)) std::printf(" %7s", formatDbfs(l.rms, 7).c_str());
        std::printf("\n");
    }
    return 0;
}

} // namespace render
