// abdec-render as a user runs it: a child process with files in a scratch
// folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli_scratch_fixture.h"
#include "render_process.h"
#include "tests/tools/noise_input.h"
#include "tools/render/circle_noise.h"
#include "tools/render/levels.h"
#include "tools/render/wav_io.h"

using namespace render;
using rendertest::noise;
using rendertest::ProcessResult;

namespace {

// Counts newline characters, not pieces of text: a last line without its '\n' adds nothing. A
// count of 1 for stderr therefore also requires the message to end its line.
size_t lineCount(const std::string& s) { return (size_t)std::count(s.begin(), s.end(), '\n'); }

// Each test runs the abdec-render executable through the fixture's run(), where a leading "@" in
// an argument stands for the scratch folder. The tests write inputs there, start the child
// process, then judge it by exit status, stdout, stderr and the files it leaves.
class RenderCli : public rendertest::CliScratchTest {
protected:
    RenderCli() : CliScratchTest(ABDEC_RENDER_EXE, "render_cli") {}
};

// No format is given, so this also pins the defaults: FuMa B-format in and out, four channels
// each. With --compensate the latency is taken off again, so the output can be compared with the
// input frame by frame, at equal length.
TEST_F(RenderCli, CompensatedFumaRenderIsTheInput) {
    const Audio in = noise(4, 14400, 48000, 1);
    write("in.wav", in);
    const ProcessResult r = run({"--compensate", "@in.wav", "@out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    WavInfo info;
    const Audio out = read("out.wav", &info);
    EXPECT_EQ(info.format.encoding, SampleEncoding::Float32);
    EXPECT_TRUE(info.format.extensible);
    // A zero mask assigns no channel to a loudspeaker, which is right for B-format: its four
    // channels are sound field components, not speaker feeds.
    EXPECT_EQ(info.format.channelMask, 0u);
    EXPECT_EQ(out.rate, 48000u);
    ASSERT_EQ(out.channelCount(), 4u);
    ASSERT_EQ(out.frames(), in.frames());
    for (size_t c = 0; c < 4; ++c)
        for (size_t i = 0; i < in.frames(); ++i)
            ASSERT_NEAR(out.channels[c][i], in.channels[c][i], 1e-5) << c << " " << i;
}

// The latency is two 10 ms hops: 2 * 441 = 882 samples at 44100 Hz. The 4410 input frames come out
// as 5292, so the end of the input is still flushed out of the engine. Blocks of 100 frames divide
// neither the hop nor the input length, so hops straddle blocks and the last input block holds
// only 10 frames.
TEST_F(RenderCli, UncompensatedOutputIsLongerByTheLatencyAndDelayed) {
    const Audio in = noise(4, 4410, 44100, 2);
    write("in.wav", in);
    const ProcessResult r = run({"--block", "100", "@in.wav", "@out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("latency 882"), std::string::npos) << r.out;
    const Audio out = read("out.wav");
    ASSERT_EQ(out.frames(), in.frames() + 882);
    for (size_t c = 0; c < 4; ++c) {
        // The two loops cover the whole file: frames 0 to 881 must be silent, and frame i + 882
        // must hold input frame i.
        for (size_t i = 0; i < 882; ++i) ASSERT_NEAR(out.channels[c][i], 0.0f, 1e-6);
        for (size_t i = 0; i < in.frames(); ++i) ASSERT_NEAR(out.channels[c][i + 882], in.channels[c][i], 1e-5);
    }
}

TEST_F(RenderCli, EveryInputEncodingIsReadAtItsValue) {
    // Samples on the 16-bit grid are exact in every encoding, so the
    // compensated FuMa render gives them back to float rounding.
    Audio in = noise(4, 4800, 48000, 3);
    // Moves each sample to the nearest multiple of 1/32768; 0.3 becomes 9830/32768, about 0.29999.
    // Without this step the 16-bit files would carry a rounding error of up to half a step, about
    // 1.5e-5, which is more than the 1e-5 allowed below.
    for (auto& ch : in.channels)
        for (float& x : ch) x = std::round(x * 32768.0f) / 32768.0f;
    // Four encodings, each with the plain and the extensible header. The extensible one names the
    // sample type in a sub-format field instead of the format tag, so the reader has to find it in
    // another place.
    const struct {
        SampleEncoding e;
        bool extensible;
    } formats[] = {{SampleEncoding::Int16, false},   {SampleEncoding::Int24, false}, {SampleEncoding::Int32, false},
                   {SampleEncoding::Float32, false}, {SampleEncoding::Int16, true},  {SampleEncoding::Int24, true},
                   {SampleEncoding::Int32, true},    {SampleEncoding::Float32, true}};
    for (const auto& f : formats) {
        SCOPED_TRACE(std::to_string(bytesPerSample(f.e) * 8) + (f.e == SampleEncoding::Float32 ? " float" : " int") +
                     (f.extensible ? " extensible" : ""));
        WavFormat wf;
        wf.encoding = f.e;
        wf.extensible = f.extensible;
        // Both file names are reused on every pass, so from the second format on the tool also has
        // to replace an existing out.wav.
        write("in.wav", in, wf);
        const ProcessResult r = run({"--compensate", "@in.wav", "@out.wav"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const Audio out = read("out.wav");
        ASSERT_EQ(out.frames(), in.frames());
        // Keeping only the largest error gives one failure per format instead of one for each
        // sample that is off.
        double worst = 0.0;
        for (size_t c = 0; c < 4; ++c)
            for (size_t i = 0; i < in.frames(); ++i)
                worst = std::max(worst, (double)std::fabs(out.channels[c][i] - in.channels[c][i]));
        EXPECT_LT(worst, 1e-5);
    }
}

// The two block lengths lie on either side of the engine's 480-frame hop: with 1 a hop is gathered
// over 480 calls, with 4096 one block spans more than eight hops. The input is not a multiple of
// 4096 either (5 * 4096 + 3520 = 24000), so the large run ends on a partial block.
TEST_F(RenderCli, BlockLengthDoesNotChangeTheFile) {
    // A-format into 7.1.4 with beamforming: every stage of the engine runs.
    write("in.wav", noise(4, 24000, 48000, 4, 0.3f));
    const ProcessResult a =
        run({"--informat", "0", "--outformat", "9", "--set", "bf_on=1", "--block", "1", "@in.wav", "@one.wav"});
    ASSERT_EQ(a.exitCode, 0) << a.err;
    const ProcessResult b =
        run({"--informat", "0", "--outformat", "9", "--set", "bf_on=1", "--block", "4096", "@in.wav", "@big.wav"});
    ASSERT_EQ(b.exitCode, 0) << b.err;
    const std::string one = rendertest::readText(path("one.wav")), big = rendertest::readText(path("big.wav"));
    // The 80 bytes are 12 for RIFF/WAVE, 48 for the extensible fmt chunk, 12 for fact and 8 for
    // the data chunk's header. The data holds the input plus 960 frames of latency: 24960 * 12 * 4
    // = 1198080 bytes.
    ASSERT_EQ(one.size(), 80u + (24000u + 960u) * 12u * 4u); // header with fact chunk, 12 float channels
    // The comparison is by byte, so not even a rounding difference is allowed. EXPECT_TRUE keeps a
    // failure readable, where EXPECT_EQ would print both binary strings.
    EXPECT_TRUE(one == big) << "the two renders differ";
    const Audio out = read("one.wav");
    const std::vector<Level> levels = measureLevels(out, 0, out.frames());
    // Two silent files would also be equal; this check gives the comparison above its meaning.
    for (size_t c = 0; c < levels.size(); ++c) EXPECT_GT(levels[c].rms, 1e-4) << "channel " << c << " is silent";
}

// Several of the expected values follow from others: framesize 480 is 10 ms at 48000 Hz, latency
// 960 is two such frames, and 72 bins is 360 / 5 for the given histres. The informat is not on the
// command line, so "informat 1" shows that defaults are reported too.
TEST_F(RenderCli, ReportShowsSetupLevelsAndSpeed) {
    write("in.wav", noise(4, 9600, 48000, 5, 0.25f));
    const ProcessResult r = run({"--outformat", "4", "--histres", "5", "--block", "256", "@in.wav", "@out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const char* want :
         {"rate 48000 Hz", "block 256", "informat 1", "outformat 4", "framesize 480", "fftsize 1024", "nin 4", "nout 6",
          "nbeams 5", "nbins 72", "latency 960", "clamped fields: none", "real-time factor:", " LFE ", " Rs "})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
    // The levels printed are the levels of the file written.
    const Audio out = read("out.wav");
    // Only the first channel is compared. Its levels are measured again from the file and
    // formatted with the same function and width, so the text has to match exactly, padding
    // included.
    const Level l = measureLevels(out, 0, out.frames())[0];
    EXPECT_NE(r.out.find(formatDbfs(l.peak, 10) + " " + formatDbfs(l.rms, 10)), std::string::npos) << r.out;
}

// An out-of-range value is no error here: the run succeeds with the nearest limit, and the report
// shows the given and the applied value. The check against the range sees only the final value of
// a field: band_low=30000 is replaced by band_low=20 before it counts.
TEST_F(RenderCli, ClampedFieldsAreReportedAsGivenAndApplied) {
    write("in.wav", noise(4, 960, 48000, 6));
    const ProcessResult r =
        run({"--set", "lr_width=200", "--set", "c_gain=-15", "--set", "lsrs_beamwidth=1.5", "--set", "bf_on=7", "--set",
             "lsrs_width=45", "--set", "band_low=30000", "--set", "band_low=20", "@in.wav", "@out.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("clamped fields:\n"), std::string::npos) << r.out;
    for (const char* want :
         {"  c_gain: -15 -> -10\n", "  lr_width: 200 -> 180\n", "  bf_on: 7 -> 1\n", "  lsrs_beamwidth: 1.5 -> 1\n"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
    // In range as given, or overridden by a later --set: not reported.
    EXPECT_EQ(r.out.find("lsrs_width:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("band_low:"), std::string::npos) << r.out;
}

// The unmuted render is the control. It has to be audible, or the silence of the muted one would
// prove nothing about the setting.
TEST_F(RenderCli, SettingsReachTheEngine) {
    // Muting the front pair of a stereo render silences both channels.
    write("in.wav", noise(4, 9600, 48000, 7, 0.25f));
    ASSERT_EQ(run({"--outformat", "3", "--compensate", "@in.wav", "@open.wav"}).exitCode, 0);
    const ProcessResult r = run({"--outformat", "3", "--compensate", "--set", "lr_mute=1", "@in.wav", "@muted.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio open = read("open.wav"), muted = read("muted.wav");
    ASSERT_EQ(open.channelCount(), 2u);
    for (size_t c = 0; c < 2; ++c) {
        EXPECT_GT(measureLevels(open, 0, open.frames())[c].rms, 0.01);
        EXPECT_LT(measureLevels(muted, 0, muted.frames())[c].peak, 1e-6);
    }
}

TEST_F(RenderCli, GeneratedSignalCirclesThroughTheLoudspeakers) {
    const ProcessResult g = run({"--generate", "@circle.wav"});
    ASSERT_EQ(g.exitCode, 0) << g.err;
    WavInfo info;
    const Audio circle = read("circle.wav", &info);
    EXPECT_EQ(info.format.encoding, SampleEncoding::Float32);
    EXPECT_EQ(circle.rate, 48000u);
    // Exact equality is possible because 32-bit float samples pass through the file unchanged.
    EXPECT_EQ(circle.channels, makeCircleNoise().channels);
    // Rendered to stereo: the left channel leads while the source passes
    // the left side (second 1 of 4), the right one at the right side.
    const ProcessResult r = run({"--outformat", "3", "--compensate", "@circle.wav", "@stereo.wav"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Audio st = read("stereo.wav");
    // Each window is half a second around the moment of passing: 36000 to 60000 is 0.75 to 1.25 s,
    // and 132000 to 156000 is 2.75 to 3.25 s. The 6 dB demanded below means about twice the RMS
    // level of the other channel.
    const std::vector<Level> left = measureLevels(st, 36000, 60000), right = measureLevels(st, 132000, 156000);
    EXPECT_GT(toDbfs(left[0].rms) - toDbfs(left[1].rms), 6.0);
    EXPECT_GT(toDbfs(right[1].rms) - toDbfs(right[0].rms), 6.0);
}

// Every refusal: its exit status, one stderr line naming the problem, and
// no output file (nor any temporary one) left behind.
TEST_F(RenderCli, RefusalsExitWithOneLineAndLeaveNoOutput) {
    // One input has the wrong channel count and one a rate the engine refuses. The third has
    // neither problem, so the cases that use it fail for their options or paths alone.
    Audio stereo = noise(2, 480, 48000, 8);
    Audio lowRate = noise(4, 480, 8000, 9);
    Audio good = noise(4, 480, 48000, 10);
    std::string pcm8 = "RIFF";
    {
        // 8-bit PCM: valid WAV, unsupported encoding.
        const uint8_t header[] = {36 + 4, 0, 0,   0,   'W', 'A',  'V',  'E', 'f', 'm',  't',  ' ',  16,   0,   0,
                                  0,      1, 0,   4,   0,   0x80, 0xBB, 0,   0,   0x00, 0xEE, 0x02, 0,    4,   0,
                                  8,      0, 'd', 'a', 't', 'a',  4,    0,   0,   0,    0x80, 0x80, 0x80, 0x80};
        // The length is passed explicitly because the header contains zero bytes, at which a plain
        // C string append would stop.
        pcm8.append(reinterpret_cast<const char*>(header), sizeof header);
    }
    // The exit status separates two kinds of refusal. Status 2 means the command line itself is
    // wrong, as with "--informat fuma", which is no number. Status 1 means the run failed on a
    // file or in the engine: "--outformat 12" reads as a number and is refused only by the engine.
    // The text in says needs to be just a part of the message.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int exit;
        const char* says;
    } cases[] = {
        {"not a WAV file", {"@text.wav", "@out.wav"}, 1, "not a WAV file"},
        {"unsupported sample format", {"@pcm8.wav", "@out.wav"}, 1, "unsupported sample format"},
        {"wrong channel count", {"@stereo.wav", "@out.wav"}, 1, "2 channels, but informat 1 reads 4"},
        {"wrong channel count for mid-side", {"--informat", "3", "@good.wav", "@out.wav"}, 1, "reads 3"},
        {"rate refused", {"@low.wav", "@out.wav"}, 1, "sample rate 8000 Hz refused by the engine (code -7"},
        {"outformat refused", {"--outformat", "12", "@good.wav", "@out.wav"}, 1, "(code -8"},
        {"negative outformat", {"--outformat", "-1", "@good.wav", "@out.wav"}, 1, "(code -8"},
        {"histres refused", {"--histres", "300", "@good.wav", "@out.wav"}, 1, "(code -3)"},
        {"missing input", {"@absent.wav", "@out.wav"}, 1, "cannot open"},
        {"output folder missing", {"@good.wav", "@nowhere/out.wav"}, 1, "cannot create"},
        {"unknown field", {"--set", "lr_wdth=10", "@good.wav", "@out.wav"}, 2, "unknown configuration field 'lr_wdth'"},
        {"bad float", {"--set", "lr_width=wide", "@good.wav", "@out.wav"}, 2, "bad number for lr_width: 'wide'"},
        {"non-finite float", {"--set", "band_high=inf", "@good.wav", "@out.wav"}, 2, "bad number for band_high"},
        {"fractional flag", {"--set", "bf_on=0.5", "@good.wav", "@out.wav"}, 2, "bad number for bf_on"},
        {"set without value", {"--set", "bf_on", "@good.wav", "@out.wav"}, 2, "FIELD=VALUE"},
        {"bad block", {"--block", "12x", "@good.wav", "@out.wav"}, 2, "bad number for --block"},
        {"block 0", {"--block", "0", "@good.wav", "@out.wav"}, 2, "block 0 is below 1"},
        {"negative block", {"--block", "-64", "@good.wav", "@out.wav"}, 2, "block -64 is below 1"},
        {"bad informat", {"--informat", "fuma", "@good.wav", "@out.wav"}, 2, "bad number for --informat"},
        {"bad histres", {"--histres", "nan", "@good.wav", "@out.wav"}, 2, "bad number for --histres"},
        {"no files", {}, 2, "expected IN.wav and OUT.wav"},
        {"one file", {"@good.wav"}, 2, "expected IN.wav and OUT.wav"},
        {"three files", {"@good.wav", "@out.wav", "@more.wav"}, 2, "too many file names"},
        {"unknown option", {"--fast", "@good.wav", "@out.wav"}, 2, "unknown option '--fast' (see --help)"},
        {"option without value", {"@good.wav", "@out.wav", "--block"}, 2, "--block needs a value (see --help)"},
        {"generate with more", {"--generate", "@out.wav", "@good.wav"}, 2, "--generate takes a file name"},
    };
    writeBytes("text.wav", "this is a text file, not audio\n");
    writeBytes("pcm8.wav", pcm8);
    write("stereo.wav", stereo);
    write("low.wav", lowRate);
    write("good.wav", good);
    // Taken after the last input is written and before the first run, so an output or temporary
    // file from any case shows up as a difference. A leftover is not removed between cases and
    // would make the later ones fail too.
    const std::set<std::string> inputs = files();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessResult r = run(c.args);
        EXPECT_EQ(r.exitCode, c.exit);
        EXPECT_EQ(lineCount(r.err), 1u) << r.err;
        // rfind with position 0 can match only at the start, so this is a prefix test: 0 on a
        // match, npos otherwise.
        EXPECT_EQ(r.err.rfind("abdec-render: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(files(), inputs) << "a file was left behind";
    }
}

// The rate is refused only after the input has been opened. A tool that opened out.wav for writing
// before that point would already have emptied it.
TEST_F(RenderCli, FailedRunLeavesAnExistingOutputAlone) {
    write("low.wav", noise(4, 480, 8000, 11));
    writeBytes("out.wav", "previous result");
    const ProcessResult r = run({"@low.wav", "@out.wav"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(rendertest::readText(path("out.wav")), "previous result");
    EXPECT_EQ(files(), (std::set<std::string>{"low.wav", "out.wav"}));
}

TEST_F(RenderCli, OutputThatIsAFolderFailsWithoutLeftovers) {
    write("in.wav", noise(4, 480, 48000, 12));
    // A folder already has the output's name. The input is good, so the failure has to come from
    // the output path.
    ASSERT_EQ(mkdir(path("taken").c_str(), 0755), 0);
    const ProcessResult r = run({"@in.wav", "@taken"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lineCount(r.err), 1u) << r.err;
    EXPECT_EQ(files(), (std::set<std::string>{"in.wav", "taken"}));
    // rmdir comes after the listing, which still expects the folder, and it removes the folder
    // only if it is empty.
    rmdir(path("taken").c_str());
}

// Help that was asked for is a success: status 0 and nothing on stderr, unlike the refusals that
// merely mention --help.
TEST_F(RenderCli, HelpGoesToStdout) {
    const ProcessResult r = run({"--help"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("usage: abdec-render"), std::string::npos);
}

// After "--" the remaining arguments are file names, even with a leading dash. The "@" form cannot
// test this, as it expands to a path that starts with the folder. The test therefore enters the
// scratch folder and passes bare names, which the child resolves against the directory it
// inherits.
TEST_F(RenderCli, FileNamesMayStartWithADash) {
    write("-in.wav", noise(4, 480, 48000, 13));
    // With a null buffer getcwd allocates the result itself, so it has to be released with free.
    char* previous = getcwd(nullptr, 0);
    ASSERT_NE(previous, nullptr);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    const ProcessResult r = run({"--", "-in.wav", "-out.wav"});
    // The working directory belongs to the whole test process, so it is restored before the
    // results are checked and before another test can run.
    EXPECT_EQ(chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(files(), (std::set<std::string>{"-in.wav", "-out.wav"}));
}

} // namespace
