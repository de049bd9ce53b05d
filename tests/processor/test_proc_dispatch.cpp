// Parameter dispatch: the value of every parameter mapped into the engine
// records, format changes with their follow-up steps, mutes by the pair
// grammar, bad values, the coalesced engine update and undo grouping.
#include "processor/EngineFactory.h"
#include "processor_fixture.h"
#include "refusing_engine_factory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

using proctest::set;
using proctest::valueOf;

namespace
{
// Counts the engine updates and records what the listeners hear.
class CountingProcessor : public TovProcessor
{
public:
    // Counts, then passes on to the real update, so the processor under test behaves as it would
    // without the counter.
    void handleAsyncUpdate() override
    {
        ++updates;
        TovProcessor::handleAsyncUpdate();
    }

    // A running total. Tests set it to zero just before the step they measure, so that earlier
    // changes are not counted.
    int updates = 0;
};

// Keeps the announced formats in the order they arrive, stored as integers so a test can compare
// the whole list with one such as { 4, 5 }.
struct FormatListener : BaseAudioProcessor::Listener
{
    void outputFormatChanged (BaseAudioProcessor::OutFormat format) override { heard.push_back (format); }
    std::vector<int> heard;
};

// Creations are refused while this is set.
std::atomic<bool>& refuseCreations = proctest::RefusingEngineFactory::refuse;
// Like the flag above, a reference to a static of the factory class, so tests reach it without
// going through the fixture's factory object.
std::atomic<int>& creations = proctest::RefusingEngineFactory::creations;

// Gives each test its own processor, with the changes left over from construction already applied.
// Tests then deliver a change, let the message thread's work run, and read the resulting engine
// records.
class Dispatch : public ::testing::Test
{
protected:
    // Must exist before the processor is built, since construction already creates engines. As a
    // member it also outlives the processor, which TearDown destroys first.
    proctest::RefusingEngineFactory factory;

    void SetUp() override
    {
        processor = std::make_unique<CountingProcessor>();
        // Construction leaves changes waiting. They are applied before the counter is cleared, so
        // a test does not count them as its own.
        processor->applyPendingChangesNow();
        processor->updates = 0;
    }

    void TearDown() override
    {
        // Ends the processor while the factory member is still alive.
        processor.reset();
    }

    // The state object's callback with an unsnapped value, as any source of
    // change delivers it, then the message thread's work.
    void change (const juce::String& id, float value)
    {
        // Calls the callback directly instead of setting the parameter, so a test can deliver
        // values that the parameter's range would snap or limit, such as 11 or NaN.
        processor->parameterChanged (id, value);
        processor->applyPendingChangesNow();
    }

    // Refers to the live record, so a reference kept by a test shows later changes. Take a copy to
    // compare before and after.
    const vz_abdec_config& config() const { return processor->engineConfig; }

    std::vector<int> enabledChannels() const
    {
        // The flags are atomics, which cannot be copied as they are. Loading each into a plain
        // vector lets a test compare all channels at once.
        std::vector<int> enabled;
        for (const auto& entry : processor->channelEnabled)
            enabled.push_back (entry.load());
        return enabled;
    }

    // Every host parameter re-posted with its current value, as an editor
    // opening or a state load does.
    void repostAll()
    {
        // All values are posted first and applied together afterwards, so the processor meets them
        // as one batch.
        for (auto* parameter : processor->parametersInHostOrder)
            processor->parameterChanged (parameter->paramID, valueOf (*processor, parameter->paramID));
        processor->applyPendingChangesNow();
    }

    std::unique_ptr<CountingProcessor> processor;
};

// The expected flags of the twelve work channels, counted from zero: { 2, 3 } gives 1, 1, 0, 0 and
// then eight ones, and an empty list leaves all enabled. Indexes must lie in 0 to 11, as they are
// not checked.
std::vector<int> allEnabledExcept (std::initializer_list<int> muted)
{
    std::vector<int> enabled (12, 1);
    for (int channel : muted)
        enabled[(size_t) channel] = 0;
    return enabled;
}
} // namespace

TEST_F (Dispatch, ConstructionMirrorsTheDefaultsWithTwoEngines)
{
    EXPECT_EQ (creations.load(), 2); // the first instance, then A-format input
    EXPECT_EQ (processor->engineSetup.informat, BaseAudioProcessor::InAFormat);
    EXPECT_EQ (processor->engineSetup.outformat, BaseAudioProcessor::OutStereo);
    // The installed format is also held in an atomic of its own, so it is compared separately from
    // the setup record.
    EXPECT_EQ (processor->installedOutFormat.load(), BaseAudioProcessor::OutStereo);

    const auto& c = config();
    EXPECT_EQ (c.global_rotation, 0.0f);
    EXPECT_EQ (c.global_elevation, 0.0f);
    EXPECT_EQ (c.lr_polar, 0.25f);       // Stereo: 1 - 0.75
    EXPECT_EQ (c.lsrs_polar, 0.25f);
    // Width is the value times 180 degrees, so 0.5 gives 90 and 1.0 gives 180.
    EXPECT_EQ (c.lr_width, 90.0f);
    EXPECT_EQ (c.lsrs_width, 180.0f);
    EXPECT_EQ (c.flufru_width, 60.0f);   // 0.335 x 180 = 60.3
    EXPECT_EQ (c.lr_tilt, 0.0f);
    // Tilt is the value times 180 minus 90: 0.25 gives -45 and 0.75 gives 45.
    EXPECT_EQ (c.rlsrrs_tilt, -45.0f);
    EXPECT_EQ (c.flufru_tilt, 45.0f);
    EXPECT_EQ (c.rlurru_tilt, 45.0f);
    EXPECT_EQ (c.c_beamwidth, 0.75f);
    EXPECT_EQ (c.bf_on, 0);
    // A gain of one leaves the input level unchanged; it belongs to the trim value 0.75.
    EXPECT_EQ (processor->trimTarget.load(), 1.0f);
}

TEST_F (Dispatch, ValuesMapIntoTheEngineFields)
{
    struct Row
    {
        const juce::String& id;
        float value;
        // A pointer to the member that the row's ID should change, so a single loop can check
        // different fields.
        float vz_abdec_config::*field;
        float expected;
    };

    // Rotation is the value times 360, with results from 180 upwards lowered by 360: 0.75 gives
    // 270, then -90. Elevation turns the other way, so 0.25 gives -90. Levels and beam widths pass
    // through unchanged. No row tests the front pair's tilt, because Stereo holds it at zero.
    const Row rows[] = {
        { ParamIds::globalRotation, 0.0f, &vz_abdec_config::global_rotation, 0.0f },
        { ParamIds::globalRotation, 0.25f, &vz_abdec_config::global_rotation, 90.0f },
        { ParamIds::globalRotation, 0.5f, &vz_abdec_config::global_rotation, -180.0f },
        { ParamIds::globalRotation, 0.75f, &vz_abdec_config::global_rotation, -90.0f },
        { ParamIds::globalRotation, 1.0f, &vz_abdec_config::global_rotation, 0.0f },
        { ParamIds::globalElevation, 0.0f, &vz_abdec_config::global_elevation, 0.0f },
        { ParamIds::globalElevation, 0.25f, &vz_abdec_config::global_elevation, -90.0f },
        { ParamIds::globalElevation, 0.75f, &vz_abdec_config::global_elevation, 90.0f },
        { ParamIds::leftRight_Width, 0.5f, &vz_abdec_config::lr_width, 90.0f },
        { ParamIds::flu_fru_Width, 0.335f, &vz_abdec_config::flufru_width, 60.0f },
        { ParamIds::rlu_rru_Width, 1.0f, &vz_abdec_config::rlurru_width, 180.0f },
        { ParamIds::ls_rs_Tilt, 0.0f, &vz_abdec_config::lsrs_tilt, -90.0f },
        { ParamIds::ls_rs_Tilt, 0.5f, &vz_abdec_config::lsrs_tilt, 0.0f },
        { ParamIds::ls_rs_Tilt, 1.0f, &vz_abdec_config::lsrs_tilt, 90.0f },
        { ParamIds::rls_rrs_Tilt, 0.25f, &vz_abdec_config::rlsrrs_tilt, -45.0f },
        { ParamIds::rlu_rru_Tilt, 1.0f, &vz_abdec_config::rlurru_tilt, 90.0f },
        { ParamIds::flu_fru_Tilt, 0.5f, &vz_abdec_config::flufru_tilt, 0.0f },
        { ParamIds::flu_fru_Tilt, 1.0f, &vz_abdec_config::flufru_tilt, 90.0f },
        { ParamIds::centre_Level, -7.0f, &vz_abdec_config::c_gain, -7.0f },
        { ParamIds::lfe_Level, 4.0f, &vz_abdec_config::lfe_gain, 4.0f },
        { ParamIds::rls_rrs_Level, 10.0f, &vz_abdec_config::rlsrrs_gain, 10.0f },
        { ParamIds::ls_rs_BeamWidth, 0.3f, &vz_abdec_config::lsrs_beamwidth, 0.3f },
        { ParamIds::rlu_rru_BeamWidth, 0.0f, &vz_abdec_config::rlurru_beamwidth, 0.0f },
    };

    // The rows share one processor and earlier values stay in place, but each row looks at its own
    // field alone.
    for (const auto& row : rows)
    {
        change (row.id, row.value);
        EXPECT_EQ (config().*row.field, row.expected) << row.id << " " << row.value;
    }
}

TEST_F (Dispatch, FlagsTrimAndOrientation)
{
    // The switch turns on above one half, so exactly 0.5 still counts as off.
    change (ParamIds::beamFormingOn, 0.5f);
    EXPECT_EQ (config().bf_on, 0);
    change (ParamIds::beamFormingOn, 0.51f);
    EXPECT_EQ (config().bf_on, 1);

    struct Trim
    {
        float value;
        float gain;
    };

    // The gains fit a decibel value of 40 times the parameter minus 30: 0.75 is 0 dB, 0.0 is -30
    // dB, 1.0 is +10 dB and 0.6 is -6 dB, a factor of about 0.501.
    for (const auto& row : { Trim { 0.75f, 1.0f }, Trim { 0.0f, 0.031622775f }, Trim { 1.0f, 3.1622777f }, Trim { 0.6f, 0.50118721f } })
    {
        change (ParamIds::inputTrim, row.value);
        EXPECT_FLOAT_EQ (processor->trimTarget.load(), row.gain) << row.value;
    }

    // The trim acts on the audio path directly: no engine update.
    processor->updates = 0;
    change (ParamIds::inputTrim, 0.5f);
    EXPECT_EQ (processor->updates, 0);

    struct Orientation
    {
        float value;
        int horizontal;
        int inverted;
    };

    // The orientation is split into two flags that exclude each other. Going from 1 to 2 to 0 on
    // one processor shows that each step also clears the flag set before it.
    for (const auto& row : { Orientation { 1.0f, 1, 0 }, Orientation { 2.0f, 0, 1 }, Orientation { 0.0f, 0, 0 } })
    {
        change (ParamIds::microphoneOrientation, row.value);
        EXPECT_EQ (config().mic_horizontal, row.horizontal) << row.value;
        EXPECT_EQ (config().mic_inverted, row.inverted) << row.value;
    }
}

// Whole degrees in [-180, 180) for every value a host can select.
TEST_F (Dispatch, EveryRotationStepGivesAWholeDegree)
{
    auto& rotation = proctest::parameter (*processor, ParamIds::globalRotation);

    // Covers both ends of the range, 361 positions in all. Steps 0 and 360 are the same direction
    // and both give 0, while step 180 gives -180, not 180.
    for (int step = 0; step <= 360; ++step)
    {
        // Goes through the parameter with a normalised value, as a host does, so the parameter's
        // own snapping takes part.
        rotation.setValueNotifyingHost ((float) step / 360.0f);
        processor->applyPendingChangesNow();

        const float degrees = config().global_rotation;
        const float expected = (float) (step < 180 ? step : step - 360);
        EXPECT_EQ (degrees, step == 360 ? 0.0f : expected) << step;
        // A third of a turn is not exact in floating point, so a plain multiplication could leave
        // a small fraction of a degree.
        EXPECT_EQ (degrees, std::round (degrees)) << step;
        EXPECT_GE (degrees, -180.0f);
        EXPECT_LT (degrees, 180.0f);
    }
}

TEST_F (Dispatch, PatternsFollowTheInstalledFormat)
{
    // Stereo: 1 - v.
    change (ParamIds::centre_Polar, 0.75f);
    EXPECT_EQ (config().c_polar, 0.25f);

    // Pairs each pattern parameter with the field it must reach, for use in both formats below.
    const std::pair<const juce::String*, float vz_abdec_config::*> polars[] = {
        { &ParamIds::centre_Polar, &vz_abdec_config::c_polar },
        { &ParamIds::leftRight_Polar, &vz_abdec_config::lr_polar },
        { &ParamIds::ls_rs_Polar, &vz_abdec_config::lsrs_polar },
        { &ParamIds::rls_rrs_Polar, &vz_abdec_config::rlsrrs_polar },
        { &ParamIds::flu_fru_Polar, &vz_abdec_config::flufru_polar },
        { &ParamIds::rlu_rru_Polar, &vz_abdec_config::rlurru_polar },
    };

    // Starting at 0.1 and rising by 0.15, the six values all differ, so a pattern written to
    // another pair's field is noticed.
    float value = 0.1f;
    for (const auto& polar : polars)
    {
        set (*processor, *polar.first, value);
        // The expected value comes from the parameter, not from the number just set, because
        // setting it may snap it to a step.
        EXPECT_FLOAT_EQ (config().*polar.second, 1.0f - valueOf (*processor, *polar.first));
        value += 0.15f;
    }

    // Stereo to 5.1 derives all six again, each from its own parameter.
    set (*processor, ParamIds::outputFormat, 4.0f);
    ASSERT_EQ (processor->engineSetup.outformat, BaseAudioProcessor::Out5_1);

    for (const auto& polar : polars)
    {
        const float v = valueOf (*processor, *polar.first);
        // In 5.1 the result is limited to 0.25 to 0.5. A value of 0.75 gives 0.25 x 0.25 + 0.25 =
        // 0.3125, where Stereo gives 0.25.
        EXPECT_EQ (config().*polar.second, (1.0f - v) * 0.25f + 0.25f) << *polar.first;
    }

    set (*processor, ParamIds::centre_Polar, 0.75f);
    EXPECT_EQ (config().c_polar, 0.3125f);
}

TEST_F (Dispatch, StereoKeepsTheFrontPairLevel)
{
    set (*processor, ParamIds::leftRight_Tilt, 0.75f);
    EXPECT_EQ (config().lr_tilt, 0.0f);
    // A change of elevation must not bring the stored tilt back into the engine either.
    set (*processor, ParamIds::globalElevation, 0.25f);
    EXPECT_EQ (config().lr_tilt, 0.0f);

    // Any other format tilts it.
    set (*processor, ParamIds::outputFormat, 4.0f);
    // Set again because the format change has just put the parameter back to its centre. Then 0.75
    // x 180 - 90 = 45 degrees.
    set (*processor, ParamIds::leftRight_Tilt, 0.75f);
    EXPECT_EQ (config().lr_tilt, 45.0f);

    // Back in Stereo the tilt is dropped at once.
    set (*processor, ParamIds::outputFormat, 3.0f);
    EXPECT_EQ (config().lr_tilt, 0.0f);
}

TEST_F (Dispatch, RealFormatChangesRecentreTheFrontTiltAndTellListeners)
{
    FormatListener first, second;
    processor->listeners.add (&first);
    processor->listeners.add (&second);

    set (*processor, ParamIds::outputFormat, 4.0f);
    // The centre value 0.5 stands for 0 degrees.
    EXPECT_EQ (valueOf (*processor, ParamIds::leftRight_Tilt), 0.5f);

    // Moves the tilt away from its centre first, so that the second format change has something to
    // reset.
    set (*processor, ParamIds::leftRight_Tilt, 0.75f);
    set (*processor, ParamIds::outputFormat, 5.0f);
    EXPECT_EQ (valueOf (*processor, ParamIds::leftRight_Tilt), 0.5f);
    EXPECT_EQ (config().lr_tilt, 0.0f);

    // One call for each real format change, in order. The tilt changes in between, including the
    // resets, are not announced as formats.
    EXPECT_EQ (first.heard, (std::vector<int> { 4, 5 }));
    EXPECT_EQ (second.heard, (std::vector<int> { 4, 5 }));

    // The processor holds the addresses of these local objects, so they are removed before they go
    // out of scope.
    processor->listeners.remove (&first);
    processor->listeners.remove (&second);
}

// A re-post of unchanged values (an editor opening, a state load) must not
// restart the engine or undo the user's front tilt.
TEST_F (Dispatch, RepostedFormatsChangeNothing)
{
    set (*processor, ParamIds::outputFormat, 4.0f);
    // As the editor writes it: the state value, through the undo manager.
    processor->valueTreeState.getParameterAsValue (ParamIds::leftRight_Tilt).setValue (0.75f);
    processor->applyPendingChangesNow();
    // Clears the steps made by the setup, so anything that can be undone afterwards was added by
    // the re-post.
    processor->undoManager.clearUndoHistory();

    // The address is compared together with the number of creations, because a rebuilt engine
    // could by chance be placed at the old address.
    const auto* engine = processor->engine;
    const int created = creations.load();

    repostAll();

    EXPECT_EQ (processor->engine, engine);
    EXPECT_EQ (creations.load(), created);
    EXPECT_EQ (valueOf (*processor, ParamIds::leftRight_Tilt), 0.75f);
    EXPECT_EQ (config().lr_tilt, 45.0f);
    // A re-post that recentred the tilt, even to the same value in the end, could leave an undo
    // step the user did not make.
    EXPECT_FALSE (processor->undoManager.canUndo());

    // A real change still recentres it, undoably.
    set (*processor, ParamIds::outputFormat, 5.0f);
    EXPECT_NE (processor->engine, engine);
    EXPECT_EQ (valueOf (*processor, ParamIds::leftRight_Tilt), 0.5f);
    EXPECT_TRUE (processor->undoManager.canUndo());
}

TEST_F (Dispatch, InputFormatChangesInstallAnEngine)
{
    const auto* engine = processor->engine;
    set (*processor, ParamIds::inputFormat, 2.0f);
    EXPECT_NE (processor->engine, engine);
    EXPECT_EQ (processor->engineSetup.informat, BaseAudioProcessor::InBFormatAmbiX);

    engine = processor->engine;
    // Delivers the format already in use through the callback, which must keep the engine just
    // installed.
    change (ParamIds::inputFormat, 2.0f);
    EXPECT_EQ (processor->engine, engine);
}

TEST_F (Dispatch, FailedInstallationStopsTheChangeThere)
{
    FormatListener listener;
    processor->listeners.add (&listener);
    const auto* engine = processor->engine;
    // A copy, to compare with after the refused changes.
    const auto configBefore = processor->engineConfig;

    refuseCreations = true;
    processor->updates = 0;
    // Both formats are tried, since each takes its own way to a new engine.
    set (*processor, ParamIds::outputFormat, 9.0f);
    set (*processor, ParamIds::inputFormat, 1.0f);
    // Leaves time for a delayed update or listener call to arrive, so that their absence below
    // means something.
    proctest::pumpMessages (30);

    EXPECT_EQ (processor->engine, engine);
    EXPECT_EQ (processor->engineSetup.outformat, BaseAudioProcessor::OutStereo);
    EXPECT_EQ (processor->engineSetup.informat, BaseAudioProcessor::InAFormat);
    EXPECT_EQ (processor->installedOutFormat.load(), BaseAudioProcessor::OutStereo);
    EXPECT_EQ (valueOf (*processor, ParamIds::outputFormat), 9.0f); // the parameter shows it
    EXPECT_TRUE (listener.heard.empty());
    EXPECT_EQ (processor->updates, 0);
    // Compares the whole record byte by byte, so a change to a field not named here is found too.
    EXPECT_EQ (std::memcmp (&processor->engineConfig, &configBefore, sizeof configBefore), 0);

    // The next good installation brings the engine in line.
    refuseCreations = false;
    // The parameter already stands at 9, so the value is delivered through the callback. The
    // processor must compare it with the installed format, Stereo, and not with the last one
    // requested.
    change (ParamIds::outputFormat, 9.0f);
    EXPECT_EQ (processor->engineSetup.outformat, BaseAudioProcessor::Out7_1_4);
    // The refused attempt is missing from the list: listeners hear a format once it is installed.
    EXPECT_EQ (listener.heard, std::vector<int> { 9 });
    processor->listeners.remove (&listener);
}

TEST_F (Dispatch, MutesSilenceThePairInTheInstalledFormat)
{
    struct Row
    {
        float format;
        const juce::String& mute;
        float value;
        std::vector<int> enabled;
    };

    // The same pair sits on different channels in different formats: Rlu and Rru are on 10 and 11
    // in format 9, but on 8 and 9 in format 8. Any mute value above zero silences, so 1 and 2 act
    // alike.
    const Row rows[] = {
        { 3.0f, ParamIds::centre_Mute, 1.0f, allEnabledExcept ({}) },  // Stereo has no centre
        { 4.0f, ParamIds::centre_Mute, 1.0f, allEnabledExcept ({ 2 }) },
        { 4.0f, ParamIds::centre_Mute, 2.0f, allEnabledExcept ({ 2 }) }, // muted by another's solo
        { 4.0f, ParamIds::centre_Mute, 0.0f, allEnabledExcept ({}) },
        { 0.0f, ParamIds::ls_rs_Mute, 1.0f, allEnabledExcept ({ 2, 3 }) }, // B-format: Y and Z
        { 0.0f, ParamIds::leftRight_Mute, 1.0f, allEnabledExcept ({ 0, 1 }) }, // W and X
        { 2.0f, ParamIds::centre_Mute, 1.0f, allEnabledExcept ({ 0 }) },   // Mono's only beam
        { 9.0f, ParamIds::rlu_rru_Mute, 1.0f, allEnabledExcept ({ 10, 11 }) },
        { 8.0f, ParamIds::rlu_rru_Mute, 1.0f, allEnabledExcept ({ 8, 9 }) },
    };

    for (const auto& row : rows)
    {
        // Adds the row to failure messages, as all rows share the same expectations.
        SCOPED_TRACE (row.mute + " " + juce::String (row.value) + " in format " + juce::String (row.format));
        // Every mute off, then the format, then the one change.
        for (const auto& pair : { &ParamIds::leftRight_Mute, &ParamIds::centre_Mute, &ParamIds::lfe_Mute, &ParamIds::ls_rs_Mute,
                                  &ParamIds::rls_rrs_Mute, &ParamIds::flu_fru_Mute, &ParamIds::rlu_rru_Mute })
            set (*processor, *pair, 0.0f);
        set (*processor, ParamIds::outputFormat, row.format);

        // Set to zero after the preparation, whose format change may update the engine. The mute
        // itself works through the channel flags and must cause no update.
        processor->updates = 0;
        set (*processor, row.mute, row.value);
        EXPECT_EQ (enabledChannels(), row.enabled);
        EXPECT_EQ (processor->updates, 0);
    }
}

// A work channel means another role in another format: the enables follow
// the installed format, not what the channel meant before.
TEST_F (Dispatch, EnablesFollowFormatChanges)
{
    set (*processor, ParamIds::outputFormat, 5.0f); // 7.1: Rls Rrs on 6 and 7
    set (*processor, ParamIds::rls_rrs_Mute, 1.0f);
    EXPECT_EQ (enabledChannels(), allEnabledExcept ({ 6, 7 }));

    // The mute stays on, but its pair has no channel in this format, so 6 and 7 must be heard
    // again under their new role.
    set (*processor, ParamIds::outputFormat, 6.0f); // 5.1.2: Flu Fru on 6 and 7
    EXPECT_EQ (enabledChannels(), allEnabledExcept ({}));

    // The mute is not sent again; it must be read back from its parameter when the format returns.
    set (*processor, ParamIds::outputFormat, 5.0f);
    EXPECT_EQ (enabledChannels(), allEnabledExcept ({ 6, 7 }));
}

TEST_F (Dispatch, BadValuesAreMadeSafeBeforeDispatch)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // Finite values outside the range go to the nearest end: 11 becomes 9, -1 becomes 0, and for
    // the input format 1.0e9 becomes 2.
    change (ParamIds::outputFormat, 11.0f);
    EXPECT_EQ (processor->engineSetup.outformat, BaseAudioProcessor::Out7_1_4);
    change (ParamIds::outputFormat, -1.0f);
    EXPECT_EQ (processor->engineSetup.outformat, BaseAudioProcessor::OutBFormatFuMa);
    change (ParamIds::inputFormat, 1.0e9f);
    EXPECT_EQ (processor->engineSetup.informat, BaseAudioProcessor::InBFormatAmbiX);
    // NaN has no nearest end, so the parameter's default is used, here Stereo.
    change (ParamIds::outputFormat, nan);
    EXPECT_EQ (processor->engineSetup.outformat, BaseAudioProcessor::OutStereo); // the default

    change (ParamIds::inputTrim, nan);
    EXPECT_EQ (processor->trimTarget.load(), 1.0f);
    // Large but finite, so it is limited to 1.0, a full turn, which equals 0 degrees.
    change (ParamIds::globalRotation, 1.0e30f);
    EXPECT_EQ (config().global_rotation, 0.0f);
    // Infinity counts as a bad value, not a large one: the default 0.5 gives 90 degrees, where
    // limiting to 1.0 would give 180.
    change (ParamIds::leftRight_Width, inf);
    EXPECT_EQ (config().lr_width, 90.0f);
    // Negative infinity gives the default level of 0, while the finite -50 below is limited to
    // -10.
    change (ParamIds::centre_Level, -inf);
    EXPECT_EQ (config().c_gain, 0.0f);
    change (ParamIds::centre_Level, -50.0f);
    EXPECT_EQ (config().c_gain, -10.0f);
    change (ParamIds::microphoneOrientation, 7.0f);
    EXPECT_EQ (config().mic_inverted, 1);

    // Stereo has no centre channel, so the mute could not show there. In 5.1 a wrongly applied
    // mute would clear channel 2.
    set (*processor, ParamIds::outputFormat, 4.0f);
    change (ParamIds::centre_Mute, nan); // default: not muted
    EXPECT_EQ (enabledChannels(), allEnabledExcept ({}));
}

TEST_F (Dispatch, UnknownIdsChangeNoFieldButUpdateOnce)
{
    const auto before = processor->engineConfig;
    processor->updates = 0;

    // These are host parameters without a field in the engine record. Each is applied on its own
    // and still asks for an update, which makes two.
    for (const auto* id : { &ParamIds::centre_Solo, &ParamIds::editAllPolars })
        change (*id, 1.0f);
    EXPECT_EQ (processor->updates, 2);

    // Not a host parameter: it takes the message path.
    processor->parameterChanged ("NoSuchParameter", 1.0f);
    // Differs from the real ID in its first letter alone. If case were ignored, 0.25 would turn
    // the rotation to 90 degrees and the final comparison would fail. Both posts are handled in
    // one pump and share a single update.
    processor->parameterChanged ("rotation", 0.25f);
    proctest::pumpMessages (50);
    EXPECT_EQ (processor->updates, 3);

    // Messages of other types are ignored.
    processor->postMessage (new juce::Message());
    proctest::pumpMessages (30);
    EXPECT_EQ (processor->updates, 3);

    EXPECT_EQ (std::memcmp (&processor->engineConfig, &before, sizeof before), 0);
}

TEST_F (Dispatch, ABurstOfChangesGivesOneEngineUpdate)
{
    // Nothing is applied between the posts, so all of them are still waiting when the messages are
    // pumped.
    for (auto* parameter : processor->parametersInHostOrder)
        processor->parameterChanged (parameter->paramID, valueOf (*processor, parameter->paramID));

    // Runs the message loop instead of applying directly, so the changes arrive by the regular
    // route and the repeated update requests can merge into one.
    proctest::pumpMessages (100);
    EXPECT_EQ (processor->updates, 1);
}

// Automation from the host's audio thread reaches the engine through the
// queue and the message thread's timer, in order, allocating nothing.
TEST_F (Dispatch, AutomationFromTheAudioThreadArrivesInOrder)
{
    // Records the rotation values as they are handled, to show which ones arrive and in what
    // order. The call is then passed on, so the engine record still follows.
    struct Recorder : CountingProcessor
    {
        void handleParameterChanged (const juce::String& id, float value) override
        {
            if (id == ParamIds::globalRotation)
                rotations.push_back (value);
            CountingProcessor::handleParameterChanged (id, value);
        }

        std::vector<float> rotations;
    };

    Recorder recorder;
    // Handles the changes from construction, then forgets them, so the list holds nothing but the
    // automation.
    recorder.applyPendingChangesNow();
    recorder.rotations.clear();

    // Starts at -1 so that a thread that failed to write its result could not pass for one with no
    // allocations.
    long allocations = -1;
    std::thread audio ([&recorder, &allocations] {
        // Opened inside the thread, because starting a thread allocates memory itself. The count
        // is read while the scope is still open.
        testsupport::AllocationScope scope;
        auto& rotation = proctest::parameter (recorder, ParamIds::globalRotation);
        for (int step = 1; step <= 90; ++step)
            rotation.setValueNotifyingHost ((float) step / 360.0f);
        allocations = scope.allocations();
    });
    // Waits for the result to be written. Messages are not pumped during the wait, so the changes
    // pile up in the queue before the first one is handled.
    audio.join();
    EXPECT_EQ (allocations, 0);

    // The timer drains it; nothing else is needed.
    for (int i = 0; i < 50 && recorder.rotations.size() < 90; ++i)
        proctest::pumpMessages (10);

    // Stops here if any are missing, since the loop below reads 90 entries by index.
    ASSERT_EQ (recorder.rotations.size(), 90u);
    // All 90 steps must arrive one by one, not just the last. Step 90 is a quarter turn, hence 90
    // degrees in the record.
    for (int step = 1; step <= 90; ++step)
        EXPECT_FLOAT_EQ (recorder.rotations[(size_t) step - 1] * 360.0f, (float) step);
    EXPECT_EQ (recorder.engineConfig.global_rotation, 90.0f);
}

// More changes between two drains than the queue holds: nothing blocks or
// allocates, and every parameter ends at its newest value.
TEST_F (Dispatch, OverflowKeepsTheNewestValueOfEveryParameter)
{
    const juce::String* ids[] = { &ParamIds::globalRotation, &ParamIds::leftRight_Width, &ParamIds::ls_rs_Tilt };
    long allocations = -1;

    {
        testsupport::AllocationScope scope;
        // Sends 3000 changes without a drain between them, cycling through values from 0 to 1.
        for (int round = 0; round < 1000; ++round)
            for (const auto* id : ids)
                processor->parameterChanged (*id, (float) (round % 181) / 180.0f);
        // And one last distinct value each.
        processor->parameterChanged (ParamIds::globalRotation, 0.25f);
        processor->parameterChanged (ParamIds::leftRight_Width, 0.5f);
        processor->parameterChanged (ParamIds::ls_rs_Tilt, 1.0f);
        allocations = scope.allocations();
    }

    EXPECT_EQ (allocations, 0);
    // The scope is closed by now: the rule against allocating covers posting a change, not
    // handling it.
    processor->applyPendingChangesNow();
    EXPECT_EQ (config().global_rotation, 90.0f);
    EXPECT_EQ (config().lr_width, 90.0f);
    EXPECT_EQ (config().lsrs_tilt, 90.0f);
}

// Changes less than 500 ms apart form one undo step; a longer pause starts
// the next. (The pause is 700 ms: the margin absorbs timer jitter on a busy
// machine.)
TEST_F (Dispatch, UndoStepsAreGroupedByPauses)
{
    auto rotation = processor->valueTreeState.getParameterAsValue (ParamIds::globalRotation);
    // Longer than the 500 ms limit, so that changes from construction cannot join the first step
    // of this test.
    proctest::pumpMessages (600);
    processor->undoManager.clearUndoHistory();

    // Three changes about 100 ms apart, well inside the limit, form one step.
    for (float value : { 0.25f, 0.5f, 0.75f })
    {
        rotation.setValue (value);
        proctest::pumpMessages (100);
    }

    proctest::pumpMessages (700);
    rotation.setValue (0.1f);
    proctest::pumpMessages (50);

    // Takes back the late change alone, from 0.1 to 0.75.
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (valueOf (*processor, ParamIds::globalRotation), 0.75f);
    // Takes back the three quick changes together, to the starting value 1.0 and not to 0.5.
    ASSERT_TRUE (processor->undoManager.undo());
    EXPECT_FLOAT_EQ (valueOf (*processor, ParamIds::globalRotation), 1.0f);
    EXPECT_FALSE (processor->undoManager.canUndo());
}
