// proc-render as a user runs it: a child process with files in a scratch
// folder. The main case is the A-format scene rendered to 7.1.4, whose
// spectra show every default beam's polar pattern.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli_scratch_fixture.h"
#include "render_process.h"
#include "tests/tools/noise_input.h"
#include "tests/tools/proc_render_beams.h"
#include "tools/procrender/scene.h"
#include "tools/render/levels.h"
#include "tools/render/wav_io.h"

using namespace render;
using rendertest::noise;
using rendertest::ProcessResult;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Amplitude of the component at `frequency` over samples [begin, end): one
// bin of the discrete Fourier transform, exact for whole cycles.
double toneLevel(const std::vector<float>& x, size_t begin, size_t end, double frequency, double rate) {
    std::complex<double> sum = 0.0;
    for (size_t i = begin; i < end; ++i) {
        const double w = 2.0 * kPi * frequency * (double)(i - begin) / rate;
        sum += (double)x[i] * std::complex<double>(std::cos(w), -std::sin(w));
    }
    return std::abs(sum) * 2.0 / (double)(end - begin);
}

double db(double x) { return 20.0 * std::log10(x); }

class ProcRenderCli : public rendertest::CliScratchTest {
protected:
    ProcRenderCli() : CliScratchTest(PROC_RENDER_EXE, "proc_render_cli") {}

    // The scene, written by the tool itself.
    void generateScene(const std::string& name) {
        const ProcessResult r = run({"--generate-scene", "@" + name});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_EQ(r.err, "");
    }
};

TEST_F(ProcRenderCli, SceneIn714ShowsEveryBeamsPattern) {
    generateScene("scene.wav");
    const ProcessResult r = run({"--outformat", "9", "@scene.wav", "@scene-714.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const Audio out = read("scene-714.wav");
    ASSERT_EQ(out.rate, 48000u);
    ASSERT_EQ(out.channelCount(), 12u);
    ASSERT_EQ(out.frames(), 192000u + 960u);

    // The report names every channel's role with the file's own levels.
    const std::vector<Level> levels = measureLevels(out, 0, out.frames());
    const char* roles[12] = {"L", "R", "C", "LFE", "Ls", "Rs", "Rls", "Rrs", "Flu", "Fru", "Rlu", "Rru"};
    for (size_t c = 0; c < 12; ++c) {
        char line[96];
        std::snprintf(line, sizeof line, "  %2zu  %-4s  %10s %10s\n", c + 1, roles[c],
                      formatDbfs(levels[c].peak, 10).c_str(), formatDbfs(levels[c].rms, 10).c_str());
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
    }

    // The last 2 s: the sources have played for longer than the engine's
    // latency and every smoothing has settled.
    const size_t end = out.frames(), begin = end - 2 * 48000;
    for (size_t s = 0; s < procrender::kSceneSourceCount; ++s) {
        const procrender::SceneSource& src = procrender::sceneSources()[s];
        SCOPED_TRACE(std::string(src.beam) + " at " + std::to_string((int)src.frequency) + " Hz");
        const procrendertest::Beam* own = procrendertest::beamByRole(src.beam);
        ASSERT_NE(own, nullptr);
        double level[12];
        for (size_t c = 0; c < 12; ++c) level[c] = toneLevel(out.channels[c], begin, end, src.frequency, 48000.0);
        for (size_t c = 0; c < 12; ++c) {
            if ((int)c == own->channel) continue;
            EXPECT_LT(level[c], level[own->channel]) << roles[c] << " is louder";
        }
        for (const procrendertest::Beam& b : procrendertest::beams714()) {
            if (b.channel == own->channel) continue;
            const double g = procrendertest::angleBetween(own->azimuth, own->elevation, b.azimuth, b.elevation);
            const double p = procrendertest::kDefaultPattern;
            const double expected = db(std::fabs(p + (1.0 - p) * std::cos(g)));
            // The engine aligns the phases of capsules 2..4 to capsule 1 band
            // by band. The 1250 Hz source sits almost opposite capsule 1,
            // whose band there carries mostly the other sources' leakage, so
            // the alignment turns that band slightly; the beams that hear the
            // source 30 dB down show it, as up to 0.8 dB.
            const double tolerance = expected > -25.0 ? 0.5 : 1.0;
            EXPECT_NEAR(db(level[b.channel] / level[own->channel]), expected, tolerance)
                << b.role << ", " << g * 180.0 / kPi << " degrees from " << src.beam;
        }
    }
}

TEST_F(ProcRenderCli, FivePointOneTwoComesInEngineOrder) {
    // On the 12-channel layout the processor places Flu and Fru behind a
    // silent rear pair; the file holds the 8 channels of 5.1.2 in order.
    generateScene("scene.wav");
    const ProcessResult r = run({"--outformat", "6", "--compensate", "@scene.wav", "@out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio out = read("out.wav");
    ASSERT_EQ(out.channelCount(), 8u);
    ASSERT_EQ(out.frames(), 192000u);
    const size_t begin = 96000, end = 192000;
    const struct {
        double frequency;
        size_t channel; // L R C LFE Ls Rs Flu Fru
    } loudest[] = {{500, 2}, {800, 4}, {2000, 6}};
    for (const auto& l : loudest) {
        std::vector<double> level(8);
        for (size_t c = 0; c < 8; ++c) level[c] = toneLevel(out.channels[c], begin, end, l.frequency, 48000.0);
        EXPECT_EQ((size_t)(std::max_element(level.begin(), level.end()) - level.begin()), l.channel) << l.frequency;
    }
    EXPECT_GT(measureLevels(out, begin, end)[7].rms, 1e-3) << "Fru is silent";
}

TEST_F(ProcRenderCli, CompensateAlignsTheOutputWithTheInput) {
    // FuMa in and out: the processor passes B-format through, delayed by its
    // latency of two 10 ms hops.
    for (uint32_t rate : {44100u, 48000u}) {
        SCOPED_TRACE(rate);
        const size_t latency = rate / 100 * 2;
        const Audio in = noise(4, rate / 4, rate, rate, 0.4f);
        write("in.wav", in);
        const ProcessResult a = run({"--informat", "1", "--outformat", "0", "--compensate", "@in.wav", "@aligned.wav"});
        ASSERT_EQ(a.exitCode, 0) << a.err;
        EXPECT_NE(a.out.find("latency " + std::to_string(latency) + " samples"), std::string::npos) << a.out;
        const ProcessResult b =
            run({"--set", "InputFormat=1", "--set", "OutputFormat=0", "--block", "100", "@in.wav", "@delayed.wav"});
        ASSERT_EQ(b.exitCode, 0) << b.err;
        const Audio aligned = read("aligned.wav"), delayed = read("delayed.wav");
        ASSERT_EQ(aligned.channelCount(), 4u);
        ASSERT_EQ(aligned.frames(), in.frames());
        ASSERT_EQ(delayed.channelCount(), 4u);
        ASSERT_EQ(delayed.frames(), in.frames() + latency);
        double worst = 0.0, lead = 0.0;
        for (size_t c = 0; c < 4; ++c) {
            for (size_t i = 0; i < in.frames(); ++i) {
                worst = std::max(worst, (double)std::fabs(aligned.channels[c][i] - in.channels[c][i]));
                worst = std::max(worst, (double)std::fabs(delayed.channels[c][i + latency] - in.channels[c][i]));
            }
            for (size_t i = 0; i < latency; ++i) lead = std::max(lead, (double)std::fabs(delayed.channels[c][i]));
        }
        EXPECT_LT(worst, 1e-5);
        EXPECT_LT(lead, 1e-6);
    }
}

TEST_F(ProcRenderCli, BlockLengthDoesNotChangeTheFile) {
    write("in.wav", noise(4, 24000, 48000, 7, 0.3f));
    const std::vector<std::string> common = {"--outformat", "9", "--set", "BeamFormingOn=1", "--set", "InputTrim=0.7"};
    std::vector<std::string> one = common, big = common;
    for (const char* a : {"--block", "1", "@in.wav", "@one.wav"}) one.push_back(a);
    for (const char* a : {"--block", "4096", "@in.wav", "@big.wav"}) big.push_back(a);
    ASSERT_EQ(run(one).exitCode, 0);
    ASSERT_EQ(run(big).exitCode, 0);
    const std::string a = rendertest::readText(path("one.wav")), b = rendertest::readText(path("big.wav"));
    ASSERT_EQ(a.size(), 80u + (24000u + 960u) * 12u * 4u);
    EXPECT_TRUE(a == b) << "the two renders differ";
}

TEST_F(ProcRenderCli, SetReachesTheSignal) {
    // A pair level of -6 dB scales exactly that pair; a pair mute silences it.
    generateScene("scene.wav");
    const std::vector<std::string> base = {"--outformat", "4", "--compensate", "@scene.wav"};
    auto render = [&](std::vector<std::string> extra, const std::string& name) {
        std::vector<std::string> args = extra;
        args.insert(args.end(), base.begin(), base.end());
        args.push_back("@" + name);
        const ProcessResult r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return read(name);
    };
    const Audio plain = render({}, "plain.wav");
    const Audio quieter = render({"--set", "LeftRightLevel=-6"}, "quieter.wav");
    const Audio muted = render({"--set", "CentreMute=1"}, "muted.wav");
    ASSERT_EQ(plain.channelCount(), 6u);
    ASSERT_EQ(quieter.channelCount(), 6u);
    ASSERT_EQ(muted.channelCount(), 6u);
    const size_t begin = 96000, end = 192000;
    const std::vector<Level> p = measureLevels(plain, begin, end), q = measureLevels(quieter, begin, end),
                             m = measureLevels(muted, begin, end);
    for (size_t c = 0; c < 6; ++c) {
        SCOPED_TRACE(c);
        ASSERT_GT(p[c].rms, 1e-4);
        const double gain = c < 2 ? std::pow(10.0, -6.0 / 20.0) : 1.0;
        EXPECT_NEAR(q[c].rms / p[c].rms, gain, 1e-4);
        if (c == 2)
            EXPECT_LT(m[c].peak, 1e-6);
        else
            EXPECT_NEAR(m[c].rms / p[c].rms, 1.0, 1e-6);
    }
}

TEST_F(ProcRenderCli, RefusalsAreOneLineAndLeaveNoFile) {
    write("in.wav", noise(4, 4800, 48000, 1, 0.4f));
    write("stereo.wav", noise(2, 4800, 48000, 2, 0.4f));
    write("slow.wav", noise(4, 800, 8000, 3, 0.4f));
    write("fast.wav", noise(4, 800, 200000, 4, 0.4f));
    writeBytes("text.wav", "not a WAV file\n");
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string line; // "@x" at the start of a word stands for path("x")
    } cases[] = {
        {{"@missing.wav", "@out.wav"}, 1, "error: cannot read WAV file: @missing.wav"},
        {{"@text.wav", "@out.wav"}, 1, "error: cannot read WAV file: @text.wav"},
        {{"@stereo.wav", "@out.wav"}, 1, "error: input has 2 channels, 4 needed"},
        {{"@slow.wav", "@out.wav"}, 1, "error: sample rate 8000 Hz not supported (11025..192000)"},
        {{"@fast.wav", "@out.wav"}, 1, "error: sample rate 200000 Hz not supported (11025..192000)"},
        {{"--set", "Foo=1", "@in.wav", "@out.wav"}, 2, "error: unknown parameter ID: Foo"},
        {{"--set", "LsRsWidth=1.2", "@in.wav", "@out.wav"},
         2,
         "error: value 1.2 for LsRsWidth is not a number in 0..1"},
        {{"--set", "LsRsWidth=0.8", "--set", "Rotation=nan", "@in.wav", "@out.wav"},
         2,
         "error: value nan for Rotation is not a number in 0..1"},
        {{"--outformat", "10", "@in.wav", "@out.wav"}, 2, "error: value 10 for OutputFormat is not a number in 0..9"},
        {{"--informat", "AmbiX", "@in.wav", "@out.wav"},
         2,
         "error: value AmbiX for InputFormat is not a number in 0..2"},
        // A bad setting is found before the input is read.
        {{"--set", "Foo=1", "@missing.wav", "@out.wav"}, 2, "error: unknown parameter ID: Foo"},
        {{"--set", "LsRsWidth", "@in.wav", "@out.wav"}, 2, "error: --set needs ID=VALUE, got LsRsWidth"},
        {{"--block", "0", "@in.wav", "@out.wav"}, 2, "error: block 0 is not a whole number in 1..1048576"},
        {{"--bogus", "@in.wav", "@out.wav"}, 2, "error: unknown option '--bogus' (see --help)"},
        {{"@in.wav", "@out.wav", "--block"}, 2, "error: --block needs a value (see --help)"},
        {{"@in.wav"}, 2, "error: expected IN.wav and OUT.wav (see --help)"},
        {{"--generate-scene", "@out.wav", "@in.wav"}, 2, "error: --generate-scene takes a file name and nothing else"},
    };
    const std::set<std::string> before = files();
    for (const auto& c : cases) {
        std::string expected = c.line;
        for (size_t at; (at = expected.find('@')) != std::string::npos;) expected.replace(at, 1, dir_ + "/");
        SCOPED_TRACE(expected);
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_EQ(r.err, expected + "\n");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(files(), before);
    }

    // An existing destination survives a failed run untouched.
    writeBytes("kept.wav", "previous contents");
    const ProcessResult r = run({"@stereo.wav", "@kept.wav"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(rendertest::readText(path("kept.wav")), "previous contents");
    std::set<std::string> after = before;
    after.insert("kept.wav");
    EXPECT_EQ(files(), after);
}

} // namespace
