/*
 * Turns a command line into one of two jobs: writing the generated scene, or running a WAV file
 * through the processor and reporting levels and speed. Parsing only records settings as text;
 * they are checked once a processor exists, because the ranges come from its parameters. A render
 * then goes through fixed steps: resolve, read the input, open the output, apply, prepare, pump,
 * render, commit. Both jobs finish their file through the same helper, and errors become a line on
 * stderr and an exit code.
 */
#include "tools/procrender/proc_render_cli.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "processor/ParamIds.h"
#include "processor/TovProcessor.h"
#include "tools/cli/command_line.h"
#include "tools/procrender/parameter_settings.h"
#include "tools/procrender/processor_render.h"
#include "tools/procrender/scene.h"
#include "tools/render/atomic_file.h"
#include "tools/render/config_fields.h"
#include "tools/render/levels.h"
#include "tools/render/wav_io.h"

namespace procrender {

namespace {

// The engine's accepted rates.
constexpr uint32_t kMinRate = 11025;
constexpr uint32_t kMaxRate = 192000;
// Larger blocks buy nothing (the engine works in 10 ms hops) and would only
// size the host buffer without bound.
constexpr int32_t kMaxBlock = 1 << 20;

// The block size 512 is written out here as well as in Args, so the two have to be changed
// together.
const char kUsage[] = "usage: proc-render [--informat C] [--outformat C] [--set ID=VALUE]...\n"
                      "                   [--block N] [--compensate] IN.wav OUT.wav\n"
                      "       proc-render --generate-scene FILE\n"
                      "\n"
                      "Renders IN.wav (4 channels) through the plug-in's processor into OUT.wav\n"
                      "(32-bit float, the output format's channels in the engine's order).\n"
                      "  --set ID=VALUE  sets host parameter ID (e.g. LsRsWidth) to a plain value in\n"
                      "                  its own range (e.g. 0.8); format changes are applied first,\n"
                      "                  then the rest in order\n"
                      "  --informat C    --set InputFormat=C: 0 capsules (default), 1 FuMa, 2 AmbiX\n"
                      "  --outformat C   --set OutputFormat=C: 0 FuMa, 1 AmbiX, 2 Mono, 3 Stereo\n"
                      "                  (default), 4 5.1, 5 7.1, 6 5.1.2, 7 7.1.2, 8 5.1.4, 9 7.1.4\n"
                      "  --block N       samples per block, also the prepared block size (512)\n"
                      "  --compensate    drops the latency: OUT.wav is aligned with IN.wav and as\n"
                      "                  long (otherwise latency samples longer)\n"
                      "  --generate-scene FILE\n"
                      "                  writes 4 s at 48 kHz of capsule signals: sines at 500, 800,\n"
                      "                  1250 and 2000 Hz from the default 7.1.4 beams C, Ls, Rrs, Flu\n";

// For mistakes in the command line, including a setting that render() cannot resolve later.
// Trouble with files or the signal goes through failure(), which returns a different exit
// constant.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "error: %s\n", problem.c_str());
    return kExitUsage;
}

int failure(const std::string& problem) {
    std::fprintf(stderr, "error: %s\n", problem.c_str());
    return kExitFailure;
}

struct Args {
    std::vector<ParameterSetting> settings;
    int32_t block = 512;
    bool compensate = false;
    // File names do not set this; procRenderMain checks `files` separately.
    bool other = false; // anything besides --generate-scene
    std::string scene;
    std::vector<std::string> files;
};

// Writes the samples and commits. The caller must have opened the file already. On false, `error`
// holds the reason, either the one set here or the one from commit().
bool finishAudio(render::AtomicOutputFile& file, const std::string& path, const render::Audio& audio,
                 std::string& error) {
    if (!render::writeWav(file.stream(), audio, render::WavFormat{})) {
        error = "cannot write WAV file: " + path;
        // A partly written file is given up instead of being committed.
        file.discard();
        return false;
    }
    return file.commit(error);
}

int generateScene(const std::string& path) {
    const render::Audio a = makeScene();
    std::string error;
    render::AtomicOutputFile file;
    // Whichever of the two steps fails first has filled `error`; if the open fails, nothing is
    // written.
    if (!file.open(path, error) || !finishAudio(file, path, a, error)) return failure(error);
    std::printf("wrote %s: capsule signals (A-format), %zu channels, %u Hz, %.1f s\n", path.c_str(), a.channelCount(),
                a.rate, (double)a.frames() / a.rate);
    for (size_t s = 0; s < kSceneSourceCount; ++s) {
        const SceneSource& src = sceneSources()[s];
        std::printf("  %6.0f Hz sine, amplitude %.1f, azimuth %5.0f, elevation %4.0f (beam %s)\n", src.frequency,
                    kSceneAmplitude, src.azimuth, src.elevation, src.beam);
    }
    return 0;
}

void printLevels(const render::Audio& out, int outformat) {
    // A rate of 0 prints as 0 seconds instead of dividing by zero.
    std::printf("output: %zu channels, %zu samples (%.3f s)\n", out.channelCount(), out.frames(),
                out.rate ? (double)out.frames() / out.rate : 0.0);
    std::printf("  ch  role   peak dBFS   RMS dBFS\n");
    const std::vector<render::Level> levels = render::measureLevels(out, 0, out.frames());
    // Channels are printed from 1, but the name lookup counts from 0.
    for (size_t c = 0; c < levels.size(); ++c)
        std::printf("  %2zu  %-4s  %10s %10s\n", c + 1, render::outputChannelName(outformat, (int)c).c_str(),
                    render::formatDbfs(levels[c].peak, 10).c_str(), render::formatDbfs(levels[c].rms, 10).c_str());
}

// The text the parameter itself gives for its value, or an empty string when the ID is unknown.
juce::String parameterText(BaseAudioProcessor& processor, const juce::String& id) {
    auto* p = processor.valueTreeState.getParameter(id);
    return p != nullptr ? p->getCurrentValueAsText() : juce::String();
}

// Expects exactly two file names, which procRenderMain has checked.
int render(const Args& args) {
    const std::string& inPath = args.files[0];
    const std::string& outPath = args.files[1];

    // The processor and its message thread: this thread.
    juce::ScopedJuceInitialiser_GUI juce;
    // Created after the JUCE initialiser and so destroyed before it, which keeps the message
    // manager alive for the whole life of the processor.
    auto processor = std::make_unique<TovProcessor>();

    std::vector<ResolvedSetting> settings;
    std::string error;
    // Done before any file is touched, so a mistyped ID or value is reported as a usage error even
    // if the input is missing as well.
    if (!resolveSettings(processor->valueTreeState, args.settings, settings, error)) return usageError(error);

    render::Audio in;
    if (render::readWav(inPath, in).status != render::WavReadStatus::Ok)
        return failure("cannot read WAV file: " + inPath);
    if (in.channelCount() != (size_t)kHostInputs)
        return failure("input has " + std::to_string(in.channelCount()) + " channels, 4 needed");
    if (in.rate < kMinRate || in.rate > kMaxRate)
        return failure("sample rate " + std::to_string(in.rate) + " Hz not supported (11025..192000)");

    // Opened before the work, so an unwritable destination costs nothing.
    render::AtomicOutputFile file;
    if (!file.open(outPath, error)) return failure(error);

    // As a host restores a session: parameters first, then the processor is
    // prepared for the signal.
    applySettings(*processor, settings);
    prepareProcessor(*processor, (double)in.rate, args.block);
    // Preparing can queue further updates. They have to reach the engine before its format,
    // latency and setup are read below and before the first block is rendered.
    pumpMessages(*processor);

    // Read from the processor and not from the arguments, since the format may be left at its
    // default.
    const int outformat = currentOutputFormat(*processor);
    std::printf("proc-render: %s -> %s\n", inPath.c_str(), outPath.c_str());
    std::printf("processor: rate %u Hz, block %d, input %s, output %s (%d channels), latency %d samples\n", in.rate,
                (int)args.block, parameterText(*processor, ParamIds::inputFormat).toRawUTF8(),
                parameterText(*processor, ParamIds::outputFormat).toRawUTF8(), outputChannelCount(outformat),
                processor->getLatencySamples());
    // Prints the values now held by the parameters. They can differ from what was typed, because
    // each value is snapped to its parameter's interval.
    for (const ResolvedSetting& s : settings)
        std::printf("  %s = %g (%s)\n", s.parameter->paramID.toRawUTF8(),
                    (double)processor->valueTreeState.getRawParameterValue(s.parameter->paramID)->load(),
                    s.parameter->getCurrentValueAsText().toRawUTF8());
    {
        // The lock covers only the reading of the engine's setup; the block ends before rendering
        // starts, so it is not held during the render.
        const juce::ScopedLock records(processor->recordsLock);
        const vz_abdec_setup& e = processor->engineSetup;
        std::printf("engine: informat %d, outformat %d, nout %d, framesize %d, latency %d\n", (int)e.informat,
                    (int)e.outformat, (int)e.nout, (int)e.framesize, (int)e.latency);
    }

    render::Audio out;
    const render::RenderStats stats = renderThroughProcessor(*processor, in, args.block, args.compensate, out);
    // The levels are printed only after the commit has succeeded, so a failed write ends without a
    // report.
    if (!finishAudio(file, outPath, out, error)) return failure(error);
    printLevels(out, outformat);
    std::printf("real-time factor: %.1f x (%.3f s of audio in %.3f s)\n", stats.realtimeFactor(), stats.audioSeconds,
                stats.seconds);
    return 0;
}

} // namespace

int procRenderMain(int argc, char** argv) {
    Args args;
    // Each name here needs a branch in onOption. The last branch takes whatever is left as --set,
    // so a new option without its own branch would be read as ID=VALUE.
    const std::vector<cli::Option> options = {{"--informat", true},       {"--outformat", true},
                                              {"--block", true},          {"--set", true},
                                              {"--generate-scene", true}, {"--compensate", false}};
    auto onOption = [&](const std::string& a, const std::string& v) -> std::string {
        if (a == "--compensate") {
            args.compensate = true;
            args.other = true;
            return "";
        }
        if (a == "--generate-scene") {
            if (!args.scene.empty()) return "--generate-scene given twice";
            args.scene = v;
            return "";
        }
        args.other = true;
        if (a == "--informat") {
            // Stored just like --set with the parameter's ID, so range checks are left to
            // resolveSettings. If a format is given twice, both are applied in order and the later
            // one stays.
            args.settings.push_back({ParamIds::inputFormat.toStdString(), v});
        } else if (a == "--outformat") {
            args.settings.push_back({ParamIds::outputFormat.toStdString(), v});
        } else if (a == "--block") {
            int32_t block = 0;
            // Refuses text that is not an integer as well as values outside 1..1048576, and leaves
            // args.block unchanged then.
            if (!render::parseInt32(v, block) || block < 1 || block > kMaxBlock)
                return "block " + v + " is not a whole number in 1.." + std::to_string(kMaxBlock);
            args.block = block;
        } else { // --set
            // Splits at the first '=': "LsRsWidth=0.8" gives "LsRsWidth" and "0.8". A second '='
            // stays in the value, which then fails to read as a number.
            const size_t eq = v.find('=');
            if (eq == std::string::npos) return "--set needs ID=VALUE, got " + v;
            args.settings.push_back({v.substr(0, eq), v.substr(eq + 1)});
        }
        return "";
    };
    std::string problem;
    // Only BadOption gets the hint to --help; the handler's own messages already say what was
    // expected.
    switch (cli::parseCommandLine(argc, argv, options, onOption, args.files, problem)) {
    case cli::ParseResult::Help: std::fputs(kUsage, stdout); return 0;
    case cli::ParseResult::BadOption: return usageError(problem + cli::kSeeHelp);
    case cli::ParseResult::BadValue: return usageError(problem);
    case cli::ParseResult::Run: break;
    }

    if (!args.scene.empty()) {
        // Scene generation has no use for other options or files, so they are refused instead of
        // being ignored.
        if (args.other || !args.files.empty()) return usageError("--generate-scene takes a file name and nothing else");
        return generateScene(args.scene);
    }
    if (args.files.size() != 2)
        return usageError(std::string(args.files.size() < 2 ? "expected IN.wav and OUT.wav" : "too many file names") +
                          cli::kSeeHelp);
    return render(args);
}

} // namespace procrender
