// The audio path end to end through processBlock: B-format identities with
// the engine's latency, the stereo pattern law, mute and trim glides, the
// meters, the placement of every format on the host's channels, host blocks
// of any length and channel count, and bypass.
#include "processor/EngineFactory.h"
#include "processor/OutputRouting.h"
#include "processor_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

using proctest::Planar;
using proctest::render;
using proctest::set;

namespace
{
using Set = juce::AudioChannelSet;

// Sets the formats before prepareToPlay so that preparation already sees them. The two parameters
// count differently: FuMa is 1 at the input but 0 at the output, and ambiX is 2 at the input but 1
// at the output.
std::unique_ptr<TovProcessor> makeProcessor (int inFormat, int outFormat, double rate = 44100.0, int block = 512)
{
    auto processor = std::make_unique<TovProcessor>();
    set (*processor, ParamIds::inputFormat, (float) inFormat);
    set (*processor, ParamIds::outputFormat, (float) outFormat);
    processor->prepareToPlay (rate, block);
    return processor;
}

// Largest |out[i + delay] - expected(i)| over the whole render, where
// expected is the input channel mapped through the format change.
template <typename Expected>
double worstDelayedError (const Planar& output, int channel, int delay, Expected&& expected)
{
    double worst = 0.0;
    const int length = (int) output[(size_t) channel].size();

    for (int i = 0; i < length; ++i)
    {
        // The first delay samples must be zero, and expected() is not called with a negative
        // index. With a delay of 882, output sample 882 is compared with input sample 0, and the
        // last 882 input samples have no counterpart in the output.
        const double want = i < delay ? 0.0 : expected (i - delay);
        worst = std::max (worst, std::abs ((double) output[(size_t) channel][(size_t) i] - want));
    }

    return worst;
}

// The comparison is exact, without a tolerance. A start at or past the end returns true, so the
// caller has to make sure that the range holds samples.
bool allZero (const std::vector<float>& x, int start = 0)
{
    for (size_t i = (size_t) start; i < x.size(); ++i)
        if (x[i] != 0.0f)
            return false;
    return true;
}

// Least-squares gain of y against x over [centre - half, centre + half).
double gainAround (const std::vector<float>& y, const std::vector<float>& x, int centre, int half, int delay = 0)
{
    // Divides the sum of x times y by the sum of x squared: x = {1, 2} and y = {3, 6} give 15 / 5
    // = 3. A silent x would give 0 / 0, and the window, shifted by delay for y, must lie inside
    // both vectors, as nothing is clamped.
    double xy = 0, xx = 0;

    for (int i = centre - half; i < centre + half; ++i)
    {
        xy += (double) y[(size_t) (i + delay)] * x[(size_t) i];
        xx += (double) x[(size_t) i] * x[(size_t) i];
    }

    return xy / xx;
}

// Copies the same range out of each channel; start + length must not exceed the channel's size.
Planar slice (const Planar& input, int start, int length)
{
    Planar part (input.size());
    for (size_t ch = 0; ch < input.size(); ++ch)
        part[ch].assign (input[ch].begin() + start, input[ch].begin() + start + length);
    return part;
}

void append (Planar& all, const Planar& part)
{
    // The first part decides the channel count. Later parts may not have more channels than that,
    // because all[ch] is indexed without a check.
    if (all.empty())
        all.resize (part.size());
    for (size_t ch = 0; ch < part.size(); ++ch)
        all[ch].insert (all[ch].end(), part[ch].begin(), part[ch].end());
}
} // namespace

//==============================================================================
// B-format in, B-format out: the engine passes the field through with two
// hops of delay, whatever the host's block length.
TEST (AudioPath, FumaIdentityAtEveryBlockLength)
{
    struct Rate
    {
        double rate;
        int delay;
    };

    // Both delays are 20 ms, two hops of 10 ms: 2 x 441 samples at 44.1 kHz and 2 x 480 at 48 kHz.
    for (const auto& rate : { Rate { 44100.0, 882 }, Rate { 48000.0, 960 } })
    {
        const int length = (int) (rate.rate / 4);
        const auto input = proctest::noise (length, 0.5f, 3);
        Planar reference;

        // 512 has to come first, since the run at 2048 is compared with the reference it leaves
        // behind. 1, 7 and 64 are shorter than a hop, and 441 is exactly one hop at 44.1 kHz.
        for (int block : { 512, 1, 7, 64, 441, 2048 })
        {
            SCOPED_TRACE (juce::String (rate.rate) + " Hz, block " + juce::String (block));
            // The processor is prepared for 512 samples whatever block length is rendered, so the
            // list covers host blocks both below and above the prepared size.
            auto processor = makeProcessor (1, 0, rate.rate, 512);
            ASSERT_EQ (processor->getLatencySamples(), rate.delay);

            const auto output = render (*processor, input, 12, block);

            for (int ch = 0; ch < 4; ++ch)
                EXPECT_LE (worstDelayedError (output, ch, rate.delay, [&] (int i) { return input[(size_t) ch][(size_t) i]; }), 1.0e-5)
                    << ch;

            // B-format fills four channels; the other eight of the host buffer must be exactly
            // zero, not just quiet.
            for (int ch = 4; ch < 12; ++ch)
                EXPECT_TRUE (allZero (output[(size_t) ch])) << ch;

            if (block == 512)
            {
                reference = output;
            }
            else if (block == 2048)
            {
                EXPECT_EQ (output, reference); // four prepared blocks at a time, bit for bit
            }
        }
    }
}

TEST (AudioPath, FumaToAmbixAndAmbixIdentity)
{
    const int delay = 882;
    const auto input = proctest::noise (8192, 0.5f, 5);

    {
        auto processor = makeProcessor (1, 1);
        const auto output = render (*processor, input);
        // W x sqrt 2, then ACN order W Y Z X.
        const int from[4] = { 0, 2, 3, 1 };
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_LE (worstDelayedError (output, ch, delay,
                                          [&] (int i) {
                                              // Output channel 1 is Y and so reads FuMa input 2.
                                              // FuMa carries W 3 dB down, hence the factor of sqrt
                                              // 2, while first-order X, Y and Z have the same
                                              // level in both conventions.
                                              const double x = input[(size_t) from[ch]][(size_t) i];
                                              return ch == 0 ? 1.4142135 * x : x;
                                          }),
                       1.0e-5)
                << ch;
    }

    {
        auto processor = makeProcessor (2, 1);
        const auto output = render (*processor, input);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_LE (worstDelayedError (output, ch, delay, [&] (int i) { return input[(size_t) ch][(size_t) i]; }), 1.0e-5)
                << ch;
    }
}

// Each stereo beam picks up a plane wave at |p + (1 - p) cos(angle)| / sqrt 2
// of its amplitude, the angle measured from the beam at +-width/2.
TEST (AudioPath, StereoPatternLaw)
{
    const double rate = 44100.0, frequency = 441.0, s = 0.5;
    // Measures the last 0.1 s, samples 17640 to 22050. The processor is reused for the next angle,
    // so the start of a render still holds the end of the previous wave.
    const int length = 22050, measureFrom = length - 4410;

    for (float polar : { 0.5f, 0.75f, 1.0f })
        for (float width : { 0.5f, 1.0f })
        {
            auto processor = makeProcessor (1, 3);
            set (*processor, ParamIds::leftRight_Polar, polar);
            set (*processor, ParamIds::leftRight_Width, width);
            // The parameter runs against p: polar 0.5 gives p = 0.5, a cardioid, and polar 1 gives
            // p = 0, a figure of eight.
            const double p = 1.0 - polar;
            // Width 1 puts the beams 180 degrees apart, at +-90; width 0.5 puts them at +-45.
            const double w = 180.0 * width * juce::MathConstants<double>::pi / 180.0;

            for (double phiDegrees : { 0.0, 45.0, 90.0, -90.0, 180.0 })
            {
                SCOPED_TRACE ("polar " + juce::String (polar) + ", width " + juce::String (width) + ", phi " + juce::String (phiDegrees));
                const auto output = render (*processor, proctest::planeWave (length, rate, frequency, s, phiDegrees));
                const double phi = phiDegrees * juce::MathConstants<double>::pi / 180.0;
                // With polar 0.5, width 1 and phi 90 the left beam points at the source: 0.5 x
                // (0.5 + 0.5) / sqrt 2 = 0.354, while the right one gets 0.5 - 0.5 = 0. The
                // absolute value is needed because beams with p below 0.5 turn negative towards
                // the rear.
                const double left = s * std::abs (p + (1 - p) * std::cos (phi - w / 2)) / std::sqrt (2.0);
                const double right = s * std::abs (p + (1 - p) * std::cos (phi + w / 2)) / std::sqrt (2.0);

                EXPECT_NEAR (proctest::sineAmplitude (output[0], measureFrom, length, rate, frequency), left, 1.0e-3 * s);
                EXPECT_NEAR (proctest::sineAmplitude (output[1], measureFrom, length, rate, frequency), right, 1.0e-3 * s);
            }
        }
}

// A mute glides the pair's gain down with a 5 Hz one-pole (time constant
// about 32 ms) and ends in exact silence; unmuting glides it back.
TEST (AudioPath, MuteGlidesAndEndsInSilence)
{
    for (double rate : { 44100.0, 48000.0 })
        for (float muteValue : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, mute value " + juce::String (muteValue));
            auto processor = makeProcessor (1, 4, rate);
            // A period is 100 samples at either rate, so the 200-sample window of envelope() spans
            // two whole cycles.
            const double frequency = rate / 100.0;
            const int steady = (int) (rate / 2);
            const int after = (int) (rate * 3.05);
            // One continuous wave is cut into the steady part, the muted part and a last second
            // for the return, so the phase runs on across the render calls and the cuts add no
            // click.
            const auto wave = proctest::planeWave (steady + after + (int) rate, rate, frequency, 0.5, 0.0);

            const auto before = render (*processor, slice (wave, 0, steady));
            const double level = proctest::sineAmplitude (before[2], steady / 2, steady, rate, frequency);
            // The envelope is divided by this level, so a silent centre beam would make the ratios
            // below meaningless.
            ASSERT_GT (level, 0.1);

            set (*processor, ParamIds::centre_Mute, muteValue);
            const auto muted = render (*processor, slice (wave, steady, after));

            auto envelope = [&] (double seconds) {
                // Time counts from the first sample rendered after the mute was set, with no
                // latency added: the glide shows at the output at once and does not wait for the
                // engine's delay.
                const int centre = (int) std::lround (seconds * rate);
                return proctest::sineAmplitude (muted[2], centre - 100, centre + 100, rate, frequency) / level;
            };

            // The gain left after t seconds is exp(-2 pi x 5 x t): exp(-1.005) = 0.366 at 32 ms
            // and exp(-4.71) = 0.0090 at 150 ms.
            EXPECT_NEAR (envelope (0.032), 0.366, 0.01);
            EXPECT_NEAR (envelope (0.150), 0.0090, 0.001);
            // An exponential only approaches zero, so the exact comparison from 3 s on asks for
            // more than decay. The render lasts 3.05 s to leave samples behind that point.
            EXPECT_TRUE (allZero (muted[2], (int) (rate * 3.0)));

            // The other beams carry on.
            EXPECT_GT (proctest::rms (muted[0], after - 4800, after), 0.05);

            if (rate == 44100.0 && muteValue == 1.0f)
            {
                set (*processor, ParamIds::centre_Mute, 0.0f);
                const auto restored = render (*processor, slice (wave, steady + after, (int) rate));
                EXPECT_NEAR (proctest::sineAmplitude (restored[2], (int) rate - 4410, (int) rate, rate, frequency) / level, 1.0, 1.0e-3);
            }
        }
}

TEST (AudioPath, TrimGainAndGlide)
{
    const double rate = 44100.0;
    const int delay = 882;
    const auto input = proctest::noise (3 * 44100, 0.1f, 9);

    {
        auto processor = makeProcessor (1, 0);
        set (*processor, ParamIds::inputTrim, 0.6f);
        const auto output = render (*processor, input);
        // The window covers input samples 66150 to 110250, long after the glide from the default
        // trim has settled. The expected gain is -6 dB: 10^(-6/20) = 0.50118721.
        const double gain = gainAround (output[1], input[1], 88200, 22050, delay);
        EXPECT_NEAR (gain / 0.50118721, 1.0, 1.0e-5);
    }

    {
        auto processor = makeProcessor (1, 0);
        const int switchAt = 44100;
        Planar output;
        append (output, render (*processor, slice (input, 0, switchAt)));
        set (*processor, ParamIds::inputTrim, 1.0f);
        append (output, render (*processor, slice (input, switchAt, 2 * 44100)));

        // +10 dB, as 10^(10/20) = 3.1622777.
        const double target = 3.1622777;
        EXPECT_NEAR (gainAround (output[0], input[0], switchAt - 2000, 500, delay), 1.0, 1.0e-5);
        // The window is placed in input time and the delay is added for the output, because the
        // trim acts ahead of the engine; the mute envelope needs no such shift.
        const double at32ms = gainAround (output[0], input[0], switchAt + (int) (0.032 * rate), 50, delay);
        // The fraction of the step still to go, starting from a gain of 1. After 32 ms it is
        // 0.366, which puts the gain near 3.162 - 0.366 x 2.162 = 2.37.
        EXPECT_NEAR ((target - at32ms) / (target - 1.0), 0.366, 0.01);
        // The window ends at 131300, and with the delay of 882 it reads up to 132182, just inside
        // the 132300 samples rendered.
        EXPECT_NEAR (gainAround (output[0], input[0], 3 * 44100 - 2000, 1000, delay) / target, 1.0, 1.0e-4);
    }
}

//==============================================================================
TEST (Meters, PublishWhileAudioRunsAndFallBackWhenItStops)
{
    auto processor = makeProcessor (1, 0);
    auto& p = *processor;

    // One block whose first input channel rises to 0.5 at its end, while the
    // second holds 0.25: its follower falls one step below it on every
    // sample and is caught again on the next.
    juce::AudioBuffer<float> buffer (12, 512);
    // processBlock() writes its output into the same buffer, so the input has to be filled in
    // again before the second block.
    auto fill = [&buffer] {
        buffer.clear();
        for (int i = 0; i < 512; ++i)
        {
            buffer.setSample (0, i, 0.5f * (float) i / 511.0f);
            buffer.setSample (1, i, 0.25f);
        }
    };
    fill();
    proctest::processBlock (p, buffer);

    // The block ends on a fallen step of the follower, so the expected level is 0.25 times one
    // decay.
    const float held = 0.25f * p.dezippers[1].decay;

    p.updateMeters();
    EXPECT_EQ ((double) p.meterValues[InputMeter1].getValue(), 0.5);
    EXPECT_EQ ((double) p.meterValues[InputMeter2].getValue(), (double) held);
    // updateMeters() clears the flag that processBlock() sets. The calls below find it at 0 and
    // let the meters fall instead of reading the followers.
    EXPECT_EQ (p.audioActive.load(), 0);

    for (int i = 0; i < 144; ++i)
        p.diagnostics[(size_t) i].store (0.8f);
    p.diagnostics[144].store (0.7f);

    // The expected values are multiplied in float once per tick, as the exact comparisons need: a
    // single 0.5 x 0.9^20 could round differently. The meters keep 0.9 of their value per tick,
    // the diagnostics a quarter.
    float expected = 0.5f;
    float diagnostic = 0.8f;
    for (int tick = 0; tick < 20; ++tick)
    {
        p.updateMeters();
        expected *= 0.9f;
        diagnostic *= 0.25f;
        ASSERT_EQ (p.diagnostics[10].load(), diagnostic) << tick;
    }

    EXPECT_EQ ((float) (double) p.meterValues[InputMeter1].getValue(), expected);
    EXPECT_NEAR (expected / 0.5f, 0.12158, 1.0e-5);
    EXPECT_EQ (p.diagnostics[143].load(), diagnostic);
    EXPECT_EQ (p.diagnostics[144].load(), 0.7f); // the diffuse level is left alone

    // A new block publishes the followers again.
    fill();
    proctest::processBlock (p, buffer);
    p.updateMeters();
    EXPECT_EQ ((double) p.meterValues[InputMeter1].getValue(), 0.5);
}

TEST (Meters, OutputRolesOfTheInstalledFormat)
{
    auto processor = makeProcessor (1, 0);
    auto& p = *processor;
    render (p, proctest::noise (8192, 0.4f));
    p.updateMeters();

    // B-format: W X Y Z sit on the Left, Right, Ls and Rs meters.
    for (int meter : { LeftOutputMeter, RightOutputMeter, LsOutputMeter, RsOutputMeter })
        EXPECT_GT ((double) p.meterValues[meter].getValue(), 0.1) << meter;

    for (int meter : { CentreOutputMeter, LfeOutputMeter, RlsOutputMeter, RrsOutputMeter, FluOutputMeter, FruOutputMeter,
                       RluOutputMeter, RruOutputMeter })
        EXPECT_EQ ((double) p.meterValues[meter].getValue(), 0.0) << meter;

    // The followers of the four input channels come first, so output channel 2, which is Y here,
    // has index 4 + 2.
    EXPECT_EQ ((float) (double) p.meterValues[LsOutputMeter].getValue(), p.dezippers[4 + 2].level.load());

    // What the render thread reads is what was published.
    for (int meter = 0; meter < numMeters; ++meter)
        EXPECT_EQ (p.meterLevels[(size_t) meter].load(), (float) (double) p.meterValues[meter].getValue()) << meter;
}

// The meters follow the engine that runs, not a format the parameter asked
// for but that could not be installed.
TEST (Meters, FollowTheInstalledFormatAfterARefusedChange)
{
    auto processor = makeProcessor (1, 0);
    auto& p = *processor;

    // The replacement reports an allocation failure and hands back no handle. It is static and
    // would reach other processors too, so it is in place just for the format change and taken out
    // right after.
    EngineFactory::setFunctionsForTesting ([] (vz_abdec_handle** handle, vz_abdec_setup*, vz_abdec_config*) {
        *handle = nullptr;
        return (int) VZ_ERR_ALLOC;
    }, nullptr);
    set (p, ParamIds::outputFormat, 4.0f);
    EngineFactory::setFunctionsForTesting (nullptr, nullptr);

    // Establishes the split that the test is about: the parameter says 4 while the FuMa engine is
    // still installed.
    ASSERT_EQ (proctest::valueOf (p, ParamIds::outputFormat), 4.0f);
    ASSERT_EQ (p.installedOutFormat.load(), BaseAudioProcessor::OutBFormatFuMa);

    render (p, proctest::noise (8192, 0.4f));
    p.updateMeters();
    // Work channel 2 is Y here, the centre in 5.1.
    EXPECT_EQ ((double) p.meterValues[CentreOutputMeter].getValue(), 0.0);
    EXPECT_GT ((double) p.meterValues[LsOutputMeter].getValue(), 0.1);
}

//==============================================================================
TEST (HostBlocks, EmptyBlockOnlyMarksAudioActive)
{
    auto processor = makeProcessor (1, 4);
    auto& p = *processor;
    render (p, proctest::noise (4096, 0.3f));
    // Mute and trim are changed without a block being run, so both glides have somewhere to go and
    // processing even one sample would move the values compared below.
    set (p, ParamIds::centre_Mute, 1.0f);
    set (p, ParamIds::inputTrim, 1.0f);
    // Set to 0 so that the 1 found afterwards can come only from the empty block.
    p.audioActive.store (0);

    std::vector<float> levels;
    for (const auto& dezipper : p.dezippers)
        levels.push_back (dezipper.level.load());
    const float trim = p.trimCurrent;
    const float gain = p.channelMeters[2].current;

    juce::AudioBuffer<float> empty (12, 0);
    proctest::processBlock (p, empty);

    EXPECT_EQ (p.audioActive.load(), 1);
    EXPECT_EQ (p.trimCurrent, trim);
    EXPECT_EQ (p.channelMeters[2].current, gain);
    for (size_t k = 0; k < levels.size(); ++k)
        EXPECT_EQ (p.dezippers[k].level.load(), levels[k]) << k;
}

// Channels the host does not deliver are silence for the engine, never what
// the work buffer held from an earlier format.
TEST (HostBlocks, MissingInputChannelsAreSilence)
{
    // Starts with 7.1.4 and loud noise, so that the work buffer has content which a later format
    // could wrongly pick up.
    auto processor = makeProcessor (1, 9);
    auto& p = *processor;
    render (p, proctest::noise (8192, 0.5f));

    ASSERT_TRUE (proctest::applyLayout (p, Set::disabled(), Set::mono()));
    set (p, ParamIds::outputFormat, 2.0f);
    p.prepareToPlay (44100.0, 512);

    // The input bus is disabled, so this one channel is there just to carry the mono output. Since
    // the input is silent, a nonzero output sample would have to be left over from the noise.
    Planar silence (1, std::vector<float> (8192, 0.0f));
    const auto output = render (p, silence, 1);
    EXPECT_TRUE (allZero (output[0]));

    // The same with a host buffer of fewer channels than the input bus.
    ASSERT_TRUE (proctest::applyLayout (p, Set::discreteChannels (4), Set::discreteChannels (12)));
    set (p, ParamIds::outputFormat, 9.0f);
    render (p, proctest::noise (8192, 0.5f));
    set (p, ParamIds::outputFormat, 0.0f);
    const auto fewer = render (p, Planar (1, std::vector<float> (4096, 0.0f)), 1);
    EXPECT_TRUE (allZero (fewer[0]));
}

// A host block longer than the engine was made for (the host's preparation
// for it failed) is still processed, in pieces the engine takes.
TEST (HostBlocks, LongerThanTheEngineAfterARefusedPreparation)
{
    auto processor = makeProcessor (1, 0, 48000.0, 256);
    auto& p = *processor;
    p.prepareToPlay (8000.0, 2048); // refused: the 256-sample engine stays
    // The two sizes part here: the work buffer has grown to 2048 while the engine still takes 256,
    // so a full host block needs eight engine calls. The delay stays at 960, two hops at the 48
    // kHz of the first preparation.
    ASSERT_EQ (p.engineSetup.blocksize, 256);
    ASSERT_EQ (p.workBuffer.getNumSamples(), 2048);

    const auto input = proctest::noise (8192, 0.5f, 11);
    const auto output = render (p, input, 12, 2048);
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_LE (worstDelayedError (output, ch, 960, [&] (int i) { return input[(size_t) ch][(size_t) i]; }), 1.0e-5) << ch;
}

TEST (HostBlocks, BypassIsSilenceWithTheLatencyKept)
{
    auto processor = makeProcessor (1, 0);
    auto& p = *processor;
    render (p, proctest::noise (4096, 0.5f));

    // Fills the whole buffer with a nonzero value, so that a channel which bypass forgot to clear
    // would show in getMagnitude().
    auto buffer = juce::AudioBuffer<float> (12, 512);
    for (int ch = 0; ch < 12; ++ch)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (ch, i, 0.25f);

    proctest::processBlock (p, buffer, true);
    EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f);
    EXPECT_EQ (p.getLatencySamples(), 882);
}

//==============================================================================
// Which host channels carry energy with all pairs muted but one.
namespace
{
// The mute ID is held as a pointer and later compared by address with the entries of everyMute, so
// it must point at the ParamIds object itself. A copy of the string would match nothing and leave
// its pair muted.
struct PairChannels
{
    const juce::String* mute;
    std::set<int> channels;
};

struct PlacementRow
{
    const char* name;
    int format;
    Set input;
    Set output;
    // May exceed the output bus: a stereo output with four inputs uses a buffer of four channels,
    // and channels 2 and 3 are then expected to be silent.
    int bufferChannels;
    bool aax;
    std::vector<PairChannels> pairs;
};

const juce::String* const everyMute[] = { &ParamIds::leftRight_Mute, &ParamIds::centre_Mute, &ParamIds::lfe_Mute,
                                          &ParamIds::ls_rs_Mute,     &ParamIds::rls_rrs_Mute, &ParamIds::flu_fru_Mute,
                                          &ParamIds::rlu_rru_Mute };

std::vector<PlacementRow> placementRows()
{
    using namespace ParamIds;
    const auto four = Set::discreteChannels (4);
    const PairChannels lr { &leftRight_Mute, { 0, 1 } }, c { &centre_Mute, { 2 } }, lfe { &lfe_Mute, { 3 } },
        lsrs { &ls_rs_Mute, { 4, 5 } };

    // The heights move with the layout. 5.1.4 uses 6 to 9 on ten channels but 8 to 11 on twelve
    // discrete ones, where 6 and 7 stay free for the rear pair. JUCE orders a named set by channel
    // type, which in its 7.1.4 puts the rear surrounds last, on 10 and 11, and the heights on 6 to
    // 9.
    return {
        { "Mono on 12 discrete", 2, four, Set::discreteChannels (12), 12, false, { { &centre_Mute, { 0, 1 } } } },
        { "Mono on stereo", 2, four, Set::stereo(), 4, false, { { &centre_Mute, { 0, 1 } } } },
        { "Mono on a mono track under AAX", 2, four, Set::mono(), 4, true, { { &centre_Mute, { 0 } } } },
        { "Stereo on 12 discrete", 3, four, Set::discreteChannels (12), 12, false, { lr } },
        { "5.1.2 on 10", 6, four, Set::discreteChannels (10), 10, false,
          { lr, c, lfe, lsrs, { &flu_fru_Mute, { 8, 9 } } } },
        { "5.1.4 on 10", 8, four, Set::discreteChannels (10), 10, false,
          { lr, c, lfe, lsrs, { &flu_fru_Mute, { 6, 7 } }, { &rlu_rru_Mute, { 8, 9 } } } },
        { "5.1.4 on 12 discrete", 8, four, Set::discreteChannels (12), 12, false,
          { lr, c, lfe, lsrs, { &flu_fru_Mute, { 8, 9 } }, { &rlu_rru_Mute, { 10, 11 } } } },
        { "5.1.4 on named 7.1.4", 8, four, Set::create7point1point4(), 12, false,
          { lr, c, lfe, lsrs, { &flu_fru_Mute, { 6, 7 } }, { &rlu_rru_Mute, { 8, 9 } } } },
        { "7.1.4 on 12 discrete", 9, four, Set::discreteChannels (12), 12, false,
          { lr, c, lfe, lsrs, { &rls_rrs_Mute, { 6, 7 } }, { &flu_fru_Mute, { 8, 9 } }, { &rlu_rru_Mute, { 10, 11 } } } },
        { "7.1.4 on named 7.1.4", 9, four, Set::create7point1point4(), 12, false,
          { lr, c, lfe, lsrs, { &rls_rrs_Mute, { 10, 11 } }, { &flu_fru_Mute, { 6, 7 } }, { &rlu_rru_Mute, { 8, 9 } } } },
    };
}
} // namespace

TEST (HostPlacement, EachPairLandsOnItsChannels)
{
    const int length = 22050; // 0.5 s per pair: a mute glide settles in 0.2 s
    const auto input = proctest::noise (length, 0.3f, 13);

    for (const auto& row : placementRows())
    {
        SCOPED_TRACE (row.name);
        juce::AudioProcessor::setTypeOfNextNewPlugin (row.aax ? juce::AudioProcessor::wrapperType_AAX
                                                               : juce::AudioProcessor::wrapperType_Undefined);
        TovProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        ASSERT_TRUE (proctest::applyLayout (processor, row.input, row.output));
        set (processor, ParamIds::inputFormat, 1.0f);
        set (processor, ParamIds::outputFormat, (float) row.format);
        // Under AAX the track replaces the requested format, so this confirms that the engine
        // really runs the format of the row before its channels are judged.
        ASSERT_EQ (processor.engineSetup.outformat, row.format);
        processor.prepareToPlay (44100.0, 512);

        for (const auto& pair : row.pairs)
        {
            SCOPED_TRACE (*pair.mute);
            // Opens one pair and mutes the others, including the one opened in the previous round,
            // which is still gliding down when the render starts.
            for (const auto* mute : everyMute)
                set (processor, *mute, mute == pair.mute ? 0.0f : 1.0f);

            const auto output = render (processor, input, row.bufferChannels);

            for (int ch = 0; ch < row.bufferChannels; ++ch)
            {
                // Looks at the last 0.1 s, from 0.4 s on, when a muted pair's gain is down to
                // about exp(-12.6), far below the threshold of 0.001.
                const double level = proctest::rms (output[(size_t) ch], length - 4410, length);
                if (pair.channels.count (ch) != 0)
                    EXPECT_GT (level, 1.0e-3) << "channel " << ch;
                else
                    EXPECT_LT (level, 1.0e-3) << "channel " << ch;
            }
        }
    }
}

// The routing rules on their own, including the one no parameter can reach
// under AAX (Mono on a stereo track).
TEST (HostPlacement, RoutingTables)
{
    // Indexed by output format and then host channel, an entry holds the work channel to play
    // there, or silent. The same table is used for the calls that follow, so compute() has to
    // overwrite old entries.
    OutputRouting::Table table;

    OutputRouting::compute (Set::stereo(), true, table);
    // Mono on a stereo bus differs by wrapper: under AAX it stays on the first channel, elsewhere
    // work channel 0 is played on both.
    EXPECT_EQ (table[BaseAudioProcessor::OutMono][0], 0);
    EXPECT_EQ (table[BaseAudioProcessor::OutMono][1], OutputRouting::silent);

    OutputRouting::compute (Set::stereo(), false, table);
    EXPECT_EQ (table[BaseAudioProcessor::OutMono][1], 0);
    EXPECT_EQ (table[BaseAudioProcessor::OutStereo][1], 1);
    for (int ch = 2; ch < numWorkChannels; ++ch)
        EXPECT_EQ (table[BaseAudioProcessor::OutStereo][ch], OutputRouting::silent) << ch;

    // 5.1.2 on 12 channels: the heights on 8 and 9, 10 and 11 left silent.
    OutputRouting::compute (Set::discreteChannels (12), false, table);
    // Host channels 6 and 7 get no source, and the heights, work channels 6 and 7, move up to 8
    // and 9. Host channels 10 and 11 do have sources, work channels 8 and 9, but these lie beyond
    // the eight that 5.1.2 fills.
    const int fivePointOneTwo[12] = { 0, 1, 2, 3, 4, 5, -1, -1, 6, 7, 8, 9 };
    for (int ch = 0; ch < 12; ++ch)
        EXPECT_EQ (table[BaseAudioProcessor::Out5_1_2][ch], fivePointOneTwo[ch]) << ch;

    // Other formats on the named 7.1.4 layout keep the index order.
    OutputRouting::compute (Set::create7point1point4(), false, table);
    for (int ch = 0; ch < 10; ++ch)
        EXPECT_EQ (table[BaseAudioProcessor::Out7_1_2][ch], ch) << ch;

    // Without an output bus there is nowhere to play, so the entries left by the 7.1.4 layout must
    // be gone for each format.
    OutputRouting::compute (Set::disabled(), false, table);
    for (int f = 0; f < numOutputFormats; ++f)
        for (int ch = 0; ch < numWorkChannels; ++ch)
            EXPECT_EQ (table[f][ch], OutputRouting::silent);
}
