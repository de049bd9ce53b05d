/*
 * Runs the abdec-render command, which either renders one WAV file through the engine into another
 * or writes a generated noise signal. renderMain collects the options in a RenderArgs and passes
 * control to render or generate. render reads the input, creates the engine, opens the output,
 * processes the signal and reports on it, and each step relies on the results of those before it.
 * Both paths finish their output through finishAudio, so a failed write is discarded instead of
 * committed. Malformed command lines return kExitUsage and failed work returns kExitFailure.
 */
#include "tools/render/render_cli.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cli/command_line.h"
#include "tools/render/atomic_file.h"
#include "tools/render/circle_noise.h"
#include "tools/render/config_fields.h"
#include "tools/render/levels.h"
#include "tools/render/render_driver.h"
#include "tools/render/wav_io.h"

namespace render {

namespace {

// Larger blocks buy nothing (the engine works in 10 ms hops) and would only
// size the work buffers without bound.
constexpr int32_t kMaxBlock = 1 << 20;

const char kRenderUsage[] = "usage: abdec-render [--informat C] [--outformat C] [--block N] [--histres D]\n"
                            "                    [--set FIELD=VALUE]... [--compensate] IN.wav OUT.wav\n"
                            "       abdec-render --generate FILE\n"
                            "\n"
                            "Renders IN.wav through the engine into OUT.wav (32-bit float, the engine's\n"
                            "channel order). IN.wav holds 16/24/32-bit integer or 32-bit float samples.\n"
                            "  --informat C    input format code: 0 A-format, 1 FuMa (default), 2 AmbiX,\n"
                            "                  3 and 4 mid-side\n"
                            "  --outformat C   output format code 0..9 (0 FuMa, default; 9 7.1.4)\n"
                            "  --block N       samples per engine call and the engine's block size (512)\n"
                            "  --histres D     direction-histogram resolution in degrees (preset 0's)\n"
                            "  --set F=V       sets configuration field F (flags as integers), in order,\n"
                            "                  over preset 0\n"
                            "  --compensate    drops the engine's latency: OUT.wav is aligned with IN.wav\n"
                            "                  and as long (otherwise latency samples longer)\n"
                            "  --generate FILE writes 4 s at 48 kHz of FuMa noise circling the listener\n";

int usageError(const std::string& problem) {
    std::fprintf(stderr, "abdec-render: %s%s\n", problem.c_str(), cli::kSeeHelp);
    return kExitUsage;
}

int failure(const std::string& problem) {
    std::fprintf(stderr, "abdec-render: %s\n", problem.c_str());
    return kExitFailure;
}

// The parsed command line. For a render, files[0] is the input and files[1] the output; a
// non-empty generate selects the other mode. config is only zeroed here, and renderMain must load
// preset 0 into it before any --set is applied.
struct RenderArgs {
    int32_t informat = VZ_IN_FUMA;
    int32_t outformat = VZ_OUT_FUMA;
    int32_t block = 512;
    bool histresGiven = false;
    float histres = 0.0f;
    bool compensate = false;
    std::string generate;
    std::vector<std::string> files;
    vz_abdec_config config{};
};

// Writes `audio` into `file` (opened for `path`) as 32-bit float,
// extensible, with no speaker mask, and completes it.
bool finishAudio(AtomicOutputFile& file, const std::string& path, const Audio& audio, std::string& error) {
    // commit is reached only after the complete WAV has been written to the stream. When writeWav
    // fails, part of the file may already be there, so it is discarded.
    if (!writeWav(file.stream(), audio, WavFormat{})) {
        error = "cannot write '" + path + "' (write error, or too long for a WAV file)";
        file.discard();
        return false;
    }
    return file.commit(error);
}

// Meant to be called after createEngine, which fills in the derived fields such as nin, nout and
// latency.
void printSetup(const vz_abdec_setup& s) {
    std::printf("setup: rate %.0f Hz, block %d, informat %d, outformat %d, framesize %d, fftsize %d, "
                "nin %d, nout %d, nbeams %d, nbins %d, latency %d\n",
                (double)s.samplerate, (int)s.blocksize, (int)s.informat, (int)s.outformat, (int)s.framesize,
                (int)s.fftsize, (int)s.nin, (int)s.nout, (int)s.nbeams, (int)s.nbins, (int)s.latency);
}

// Lists the configuration fields that createEngine changed, by comparing the requested values with
// the ones that came back. The field table supplies the byte offsets, so integer and float fields
// share one loop.
void printClamped(const vz_abdec_config& given, const vz_abdec_config& applied) {
    int count = 0;
    for (size_t i = 0; i < configFieldCount(); ++i) {
        const ConfigField& f = configFields()[i];
        const unsigned char* a = reinterpret_cast<const unsigned char*>(&given) + f.offset;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(&applied) + f.offset;
        // Compares raw bytes, which works for either type but relies on every field in the table
        // being 4 bytes wide. A wider field would have only its first 4 bytes compared.
        if (std::memcmp(a, b, 4) == 0) continue;
        // The heading is printed with the first difference, so a run without any gets only the
        // "none" line below.
        if (count++ == 0) std::printf("clamped fields:\n");
        std::printf("  %s: %s -> %s\n", f.name, formatConfigField(given, f).c_str(),
                    formatConfigField(applied, f).c_str());
    }
    if (count == 0) std::printf("clamped fields: none\n");
}

// Measures the whole output as a single interval. Channels are numbered from 1 in the table, while
// outputChannelName takes an index from 0.
void printLevels(const Audio& out, int outformat) {
    std::printf("output: %zu channels, %zu samples (%.3f s)\n", out.channelCount(), out.frames(),
                out.rate ? (double)out.frames() / out.rate : 0.0);
    std::printf("  ch  name   peak dBFS   RMS dBFS\n");
    const std::vector<Level> levels = measureLevels(out, 0, out.frames());
    for (size_t c = 0; c < levels.size(); ++c)
        std::printf("  %2zu  %-4s  %10s %10s\n", c + 1, outputChannelName(outformat, (int)c).c_str(),
                    formatDbfs(levels[c].peak, 10).c_str(), formatDbfs(levels[c].rms, 10).c_str());
}

int generate(const std::string& path) {
    const Audio a = makeCircleNoise();
    std::string error;
    AtomicOutputFile file;
    // The first failing step stops the chain and leaves its message in error, which both steps
    // share.
    if (!file.open(path, error) || !finishAudio(file, path, a, error)) return failure(error);
    std::printf("wrote %s: FuMa noise circling the listener once, %zu channels, %u Hz, %.1f s\n", path.c_str(),
                a.channelCount(), a.rate, (double)a.frames() / a.rate);
    return 0;
}

// Renders files[0] into files[1]; renderMain has already made sure that there are exactly two
// names. The input is held in memory in full before the output is opened.
int render(const RenderArgs& args) {
    const std::string& inPath = args.files[0];
    const std::string& outPath = args.files[1];
    Audio in;
    const WavReadResult read = readWav(inPath, in);
    if (read.status != WavReadStatus::Ok) return failure(read.error);

    vz_abdec_setup setup;
    vz_abdec_config preset;
    // Supplies starting values for the set-up fields that are not overwritten below. The preset
    // configuration it also fills is not used, because args.config already started from preset 0
    // and carries the --set changes.
    vz_abdec_defaultconfig(&setup, &preset, 0);
    setup.samplerate = (float)in.rate;
    setup.blocksize = args.block;
    setup.informat = args.informat;
    setup.outformat = args.outformat;
    if (args.histresGiven) setup.histres = args.histres;
    // createEngine clamps its argument in place. Working on a copy keeps args.config as requested,
    // so that printClamped can show both values.
    vz_abdec_config applied = args.config;
    EnginePtr engine;
    const int code = createEngine(setup, applied, engine);
    if (code != 0) return failure(inPath + ": " + describeInitFailure(setup, code));
    // The channel count can only be checked now, since nin is derived by the engine from the input
    // format during creation.
    if (in.channelCount() != (size_t)setup.nin)
        return failure(inPath + ": " + std::to_string(in.channelCount()) + " channels, but informat " +
                       std::to_string(setup.informat) + " reads " + std::to_string(setup.nin));

    // Opened before the work, so an unwritable destination costs nothing.
    AtomicOutputFile file;
    std::string error;
    if (!file.open(outPath, error)) return failure(error);

    std::printf("abdec-render: %s -> %s\n", inPath.c_str(), outPath.c_str());
    printSetup(setup);
    printClamped(args.config, applied);

    Audio out;
    // args.block was also requested as setup.blocksize, in keeping with the rule of renderBlocks
    // that a block is no longer than the engine's block size.
    const RenderStats stats = renderBlocks(engine.get(), setup, in, args.block, args.compensate, out);
    if (!finishAudio(file, outPath, out, error)) return failure(error);
    printLevels(out, setup.outformat);
    std::printf("real-time factor: %.1f x (%.3f s of audio in %.3f s)\n", stats.realtimeFactor(), stats.audioSeconds,
                stats.seconds);
    return 0;
}

} // namespace

int renderMain(int argc, char** argv) {
    RenderArgs args;
    vz_abdec_setup unused;
    // Preset 0 must be loaded before parsing, because each --set writes straight into args.config
    // and would otherwise be overwritten. The set-up half of the preset is dropped here, as render
    // fetches its own.
    vz_abdec_defaultconfig(&unused, &args.config, 0);
    // Records any option other than --generate, so that the combination is refused whatever the
    // order on the command line.
    bool otherOptions = false;
    const std::vector<cli::Option> options = {{"--informat", true},   {"--outformat", true}, {"--block", true},
                                              {"--histres", true},    {"--set", true},       {"--generate", true},
                                              {"--compensate", false}};
    // Stores one option in args. It returns an empty string when the value was taken and the
    // message for the user otherwise.
    auto onOption = [&](const std::string& a, const std::string& v) -> std::string {
        if (a == "--compensate") {
            args.compensate = true;
            otherOptions = true;
            return "";
        }
        if (a == "--generate") {
            if (!args.generate.empty()) return "--generate given twice";
            args.generate = v;
            return "";
        }
        otherOptions = true;
        if (a == "--informat" || a == "--outformat") {
            int32_t code;
            // Only the number's syntax is checked here. Whether the engine accepts the code shows
            // later, in the result of createEngine.
            if (!parseInt32(v, code)) return "bad number for " + a + ": '" + v + "' (an integer code is expected)";
            (a == "--informat" ? args.informat : args.outformat) = code;
        } else if (a == "--block") {
            int32_t block;
            if (!parseInt32(v, block)) return "bad number for --block: '" + v + "'";
            if (block < 1) return "block " + v + " is below 1";
            // Bounds the block before render sizes its work buffers from it: 1048576 is accepted
            // and 1048577 refused.
            if (block > kMaxBlock) return "block " + v + " is above " + std::to_string(kMaxBlock);
            args.block = block;
        } else if (a == "--histres") {
            if (!parseFiniteFloat(v, args.histres)) return "bad number for --histres: '" + v + "'";
            // Needed as a separate flag because histres has no reserved value meaning "not given";
            // without it render keeps the preset's resolution.
            args.histresGiven = true;
        } else { // --set
            // Splits at the first '=', so "A=B=C" names field A with the value "B=C". Fields are
            // set as they are met, so a later --set of the same field replaces the earlier one.
            const size_t eq = v.find('=');
            if (eq == std::string::npos) return "--set needs FIELD=VALUE, got '" + v + "'";
            const std::string name = v.substr(0, eq);
            const ConfigField* field = findConfigField(name);
            if (field == nullptr) return "unknown configuration field '" + name + "'";
            std::string error;
            if (!setConfigField(args.config, *field, v.substr(eq + 1), error)) return error;
        }
        return "";
    };
    std::string problem;
    switch (cli::parseCommandLine(argc, argv, options, onOption, args.files, problem)) {
    case cli::ParseResult::Help: std::fputs(kRenderUsage, stdout); return 0;
    case cli::ParseResult::BadOption:
    case cli::ParseResult::BadValue: return usageError(problem);
    case cli::ParseResult::Run: break;
    }

    // This has to wait until parsing is complete, since file names and other options may follow
    // --generate.
    if (!args.generate.empty()) {
        if (otherOptions || !args.files.empty()) return usageError("--generate takes a file name and nothing else");
        return generate(args.generate);
    }
    if (args.files.size() != 2)
        return usageError(args.files.size() < 2 ? "expected IN.wav and OUT.wav" : "too many file names");
    return render(args);
}

} // namespace render
