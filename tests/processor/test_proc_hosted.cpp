// The built VST3 and LV2 bundles, loaded and driven as a host does: identity,
// buses, latency after preparation, the parameters a host sees, and (LV2)
// the generated description.
#include "hosted_plugin.h"
#include "xvfb_server.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <map>
#include <tuple>
#include <vector>

namespace
{
using hosted::Format;
using hosted::LoadedPlugin;

const juce::StringArray ownIds = [] {
    juce::StringArray ids;
    for (const auto& row : testtable::parameters())
        ids.add (row.id);
    return ids;
}();

class HostedPlugin : public LoadedPlugin, public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE (load (GetParam())); }
    void TearDown() override { unload(); }
};

class HostedVst3 : public LoadedPlugin, public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE (load (Format::vst3)); }
    void TearDown() override { unload(); }
};
} // namespace

TEST_P (HostedPlugin, NameAndBuses)
{
    EXPECT_EQ (instance->getName(), "Pelloran By QUON");
    EXPECT_EQ (instance->getMainBusNumInputChannels(), 4);
    EXPECT_EQ (instance->getMainBusNumOutputChannels(), 12);

    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ (instance->getBus (true, 0)->getName(), "Input");
        EXPECT_EQ (instance->getBus (false, 0)->getName(), "Output");
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2), hosted::formatName);

//==============================================================================
namespace
{
// What the plug-in answers a VST3 host that asks for its latency, as hosts do
// when they scan or insert it, before anything is prepared; -1 without an
// answer. (JUCE's host itself asks only when it prepares.)
int vst3LatencyAnswer (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;

    plugin.getExtensions (visitor);
    auto* component = visitor.component;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;

    if (component == nullptr
        || component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &processor) != Steinberg::kResultOk
        || processor == nullptr)
        return -1;

    const auto latency = (int) processor->getLatencySamples();
    processor->release();
    return latency;
}

struct RateLatency
{
    double rate;
    int latency;
};

// Two hops of 10 ms each.
constexpr RateLatency rateLatencies[] { { 44100.0, 882 }, { 48000.0, 960 }, { 96000.0, 1920 }, { 192000.0, 3840 } };

class HostedLatency : public LoadedPlugin, public ::testing::TestWithParam<std::tuple<Format, RateLatency>>
{
protected:
    void TearDown() override { unload(); }
};

std::string latencyCaseName (const ::testing::TestParamInfo<std::tuple<Format, RateLatency>>& info)
{
    return (std::get<0> (info.param) == Format::vst3 ? "VST3_" : "LV2_") + std::to_string ((int) std::get<1> (info.param).rate);
}
} // namespace

// Before any preparation a VST3 instance reports the latency of the engine
// its processor was constructed with (44.1 kHz), and an LV2 instance (whose
// wrapper prepares at instantiation) that of its instantiation rate at its
// first run. After preparing, both report the prepared rate's.
TEST_P (HostedLatency, FromCreationAndAfterEachPreparation)
{
    const auto [format, expected] = GetParam();
    instance = createInstance (format, expected.rate, 512);
    ASSERT_NE (instance, nullptr);

    if (format == Format::vst3)
    {
        EXPECT_EQ (vst3LatencyAnswer (*instance), 882);
    }
    else
    {
        // The latency port is written at every run; this one comes before
        // the host's own preparation.
        juce::AudioBuffer<float> buffer (12, 512);
        buffer.clear();
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
        EXPECT_EQ (instance->getLatencySamples(), expected.latency);
    }

    EXPECT_EQ (latencyAfterPreparing (expected.rate, 512, expected.latency), expected.latency);

    if (format == Format::vst3)
    {
        EXPECT_EQ (vst3LatencyAnswer (*instance), expected.latency);
    }

    // Another rate and back.
    const int other = expected.rate == 48000.0 ? 882 : 960;
    EXPECT_EQ (latencyAfterPreparing (expected.rate == 48000.0 ? 44100.0 : 48000.0, 512, other), other);
    EXPECT_EQ (latencyAfterPreparing (expected.rate, 512, expected.latency), expected.latency);
}

INSTANTIATE_TEST_SUITE_P (FormatsAndRates,
                          HostedLatency,
                          ::testing::Combine (::testing::Values (Format::vst3, Format::lv2), ::testing::ValuesIn (rateLatencies)),
                          latencyCaseName);

// VST3 keeps the processor's order. LV2 describes parameters as an RDF set,
// which has no order: JUCE's LV2 host lists them sorted by URI, so there the
// order is checked in the description file instead (Lv2Description below).
TEST_P (HostedPlugin, TheParametersAndTheirDefaults)
{
    const auto& rows = testtable::parameters();
    const auto& hosted = instance->getParameters();
    ASSERT_GE (hosted.size(), (int) rows.size());
    ASSERT_LE (hosted.size(), (int) rows.size() + 1); // the wrapper's bypass at most

    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : hosted)
        byName[p->getName (1024)] = p;

    int foreign = 0;
    for (auto* p : hosted)
        foreign += ownIds.contains (p->getName (1024)) ? 0 : 1;
    EXPECT_LE (foreign, 1);

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        SCOPED_TRACE (row.id);

        if (GetParam() == Format::vst3)
        {
            EXPECT_EQ (hostedParameter (i)->getName (1024), row.id);
        }

        auto found = byName.find (row.id);
        ASSERT_NE (found, byName.end());

        float expectedDefault = testtable::normalisedDefault (row);
        // JUCE's LV2 description snaps defaults to the grid and keeps six
        // decimals: 0.335 becomes 0.333333.
        if (GetParam() == Format::lv2 && row.defaultValue == 0.335f)
            expectedDefault = 1.0f / 3.0f;

        EXPECT_NEAR (found->second->getDefaultValue(), expectedDefault, 1.0e-6f);
    }
}

// LV2 carries no texts, labels or steps of the processor's own.
TEST_F (HostedVst3, ShowsTheTextsLabelsAndStepsOfTheProcessor)
{
    const auto& rows = testtable::parameters();

    for (int i = 0; i < (int) rows.size(); ++i)
    {
        const auto& row = rows[(size_t) i];
        auto* p = hostedParameter (i);
        SCOPED_TRACE (row.id);

        EXPECT_EQ (p->getLabel(), row.id);
        EXPECT_EQ (p->isDiscrete(), row.discrete);
        if (row.discrete)
        {
            EXPECT_EQ (p->getNumSteps(), row.steps);
        }

        for (int k = 0; k < row.steps; ++k)
        {
            const float normalised = (float) k / (float) (row.steps - 1);
            EXPECT_EQ (p->getText (normalised, 1024), row.toText (testtable::plainAt (row, normalised))) << "step " << k;
        }
    }
}

namespace
{
class HostedLv2 : public LoadedPlugin, public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE (load (Format::lv2)); }
    void TearDown() override { unload(); }
};
} // namespace

// JUCE's LV2 host reads a discrete parameter's choices from its scale points:
// each step's text once, in order, and each text at its own step's value.
TEST_F (HostedLv2, ListsEveryChoiceOnceAtItsOwnValue)
{
    for (const auto& row : testtable::parameters())
    {
        if (! row.discrete)
            continue;

        SCOPED_TRACE (row.id);
        auto* parameter = hosted::parameterById (*instance, row.id);
        ASSERT_NE (parameter, nullptr);
        EXPECT_TRUE (parameter->isDiscrete());
        EXPECT_EQ (parameter->getNumSteps(), row.steps);

        const auto strings = parameter->getAllValueStrings();
        ASSERT_EQ (strings.size(), row.steps) << strings.joinIntoString ("|").toStdString();

        for (int k = 0; k < row.steps; ++k)
        {
            const float plain = row.start + (float) k * row.interval;
            const float normalised = testtable::rangeOf (row).convertTo0to1 (plain);
            const auto text = row.toText (plain);
            int occurrences = 0;
            for (const auto& s : strings)
                occurrences += s == text ? 1 : 0;

            EXPECT_EQ (strings[k], text) << "step " << k;
            EXPECT_EQ (occurrences, 1) << text;
            EXPECT_NEAR (parameter->getValueForText (text), normalised, 1.0e-6f) << text;
            EXPECT_EQ (parameter->getText (normalised, 1024), text) << "step " << k;
        }
    }
}

//==============================================================================
namespace
{
class HostedDisplay : public LoadedPlugin, public ::testing::TestWithParam<Format>
{
protected:
    void TearDown() override { unload(); }
};

// The host process ends: Xlib's default handler for a broken connection
// prints its message and exits, whatever the exit code or a signal at exit.
bool ended (int status)
{
    return ! (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}
} // namespace

// What JUCE 7.0.5's Linux wrappers do, pinned so that a framework that stops
// doing it shows: a loaded plug-in connects to the display even without an
// editor (the wrappers' message thread creates the window system when it
// starts), and when that X server goes away the host process ends. The
// processor itself never connects (test_proc_no_display).
TEST_P (HostedDisplay, ALoadedPluginEndsTheHostWhenItsDisplayGoesAway)
{
    if (testxvfb::XvfbServer::executable().empty())
        GTEST_SKIP() << "Xvfb is not installed";

    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            testxvfb::XvfbServer server;
            if (! server.start())
                std::_Exit (3);

            const testxvfb::ScopedDisplay display (server.display);
            load (GetParam());
            latencyAfterPreparing (48000.0, 512, 960);
            server.stop();

            const auto deadline = juce::Time::getMillisecondCounter() + 20000;
            while (juce::Time::getMillisecondCounter() < deadline)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            std::_Exit (0);
        },
        ended,
        "X connection to .* broken|XIO: +fatal IO error");
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedDisplay, ::testing::Values (Format::vst3, Format::lv2), hosted::formatName);

//==============================================================================
namespace
{
// The description block of one parameter in the generated dsp.ttl.
std::string parameterBlock (const std::string& ttl, const std::string& id)
{
    const std::string head = "\nplug:" + id + "\n";
    const auto start = ttl.find (head);
    if (start == std::string::npos)
        return {};
    const auto end = ttl.find (" .\n", start);
    return ttl.substr (start, end == std::string::npos ? std::string::npos : end - start);
}

// The number after "key " in a block, as written by the LV2 writer.
bool readNumber (const std::string& block, const std::string& key, double& value)
{
    const auto at = block.find (key + " ");
    if (at == std::string::npos)
        return false;
    value = juce::String (block.substr (at + key.size() + 1)).trimStart().getDoubleValue();
    return true;
}

// Every quoted rdfs:label of a block, in order.
juce::StringArray labels (const std::string& block)
{
    juce::StringArray result;
    const std::string key = "rdfs:label \"";

    for (auto at = block.find (key); at != std::string::npos; at = block.find (key, at + 1))
    {
        const auto start = at + key.size();
        result.add (block.substr (start, block.find ('"', start) - start));
    }

    return result;
}
} // namespace

TEST (Lv2Description, RangesAndDefaultsOfEveryParameter)
{
    const auto ttl = juce::File (PELLORAN_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString().toStdString();
    ASSERT_FALSE (ttl.empty());

    for (const auto& row : testtable::parameters())
    {
        SCOPED_TRACE (row.id);
        const auto block = parameterBlock (ttl, row.id);
        ASSERT_FALSE (block.empty());

        double minimum = 0, maximum = 0, defaultValue = 0;
        ASSERT_TRUE (readNumber (block, "lv2:minimum", minimum));
        ASSERT_TRUE (readNumber (block, "lv2:maximum", maximum));
        ASSERT_TRUE (readNumber (block, "lv2:default", defaultValue));

        EXPECT_NEAR (minimum, row.start, 1.0e-6);
        EXPECT_NEAR (maximum, row.end, 1.0e-6);
        const double expectedDefault = row.defaultValue == 0.335f ? 0.333333 : row.defaultValue;
        EXPECT_NEAR (defaultValue, expectedDefault, 1.0e-6);
    }
}

TEST (Lv2Description, ListsTheParametersInHostOrder)
{
    const auto ttl = juce::File (PELLORAN_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString().toStdString();
    size_t previous = 0;

    for (const auto& row : testtable::parameters())
    {
        const auto at = ttl.find ("\nplug:" + std::string (row.id) + "\n");
        ASSERT_NE (at, std::string::npos) << row.id;
        EXPECT_GT (at, previous) << row.id;
        previous = at;
    }
}

namespace
{
struct ScalePoint
{
    juce::String label;
    double value;
};

// The scale points of a block, in order: each a label and an rdf:value.
std::vector<ScalePoint> scalePoints (const std::string& block)
{
    std::vector<ScalePoint> points;
    const std::string key = "lv2:scalePoint ";
    const auto from = block.find (key);

    if (from == std::string::npos)
        return points;

    const auto texts = labels (block.substr (from));
    size_t at = from;

    for (const auto& text : texts)
    {
        double value = 0;
        at = block.find ("rdf:value ", at);
        if (at == std::string::npos || ! readNumber (block.substr (at), "rdf:value", value))
            break;
        points.push_back ({ text, value });
        ++at;
    }

    return points;
}
} // namespace

// Every discrete parameter's scale points carry the plain values of its own
// range, one per step, each labelled with that value's text. (JUCE 7.0.5's
// LV2 writer puts normalised values there; the build rewrites them.)
TEST (Lv2Description, ScalePointsArePlainValuesOfEveryStepWithTheirTexts)
{
    const auto ttl = juce::File (PELLORAN_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString().toStdString();
    int discrete = 0;

    for (const auto& row : testtable::parameters())
    {
        SCOPED_TRACE (row.id);
        const auto block = parameterBlock (ttl, row.id);
        ASSERT_FALSE (block.empty());
        const auto points = scalePoints (block);

        if (! row.discrete)
        {
            EXPECT_TRUE (points.empty());
            continue;
        }

        ++discrete;
        EXPECT_NE (block.find ("lv2:portProperty lv2:enumeration"), std::string::npos);
        ASSERT_EQ ((int) points.size(), row.steps);

        for (int k = 0; k < row.steps; ++k)
        {
            const float plain = row.start + (float) k * row.interval;
            EXPECT_EQ (points[(size_t) k].value, (double) plain) << "point " << k;
            EXPECT_EQ (points[(size_t) k].label, row.toText (plain)) << "point " << k;
        }
    }

    EXPECT_EQ (discrete, 3);
}

// The texts the table's conversions give are the processor's own names.
TEST (Lv2Description, ChoiceLabelsAreTheFormatAndOrientationNames)
{
    const auto ttl = juce::File (PELLORAN_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString().toStdString();

    struct Choice
    {
        const char* id;
        juce::StringArray names;
    };

    for (const auto& choice : { Choice { "InputFormat", ParameterText::inputFormatNames() },
                                Choice { "OutputFormat", ParameterText::outputFormatNames() },
                                Choice { "MicrophoneOrientation", { "UPRIGHT", "HORIZONTAL", "INVERTED" } } })
    {
        juce::StringArray found;
        for (const auto& point : scalePoints (parameterBlock (ttl, choice.id)))
            found.add (point.label);
        EXPECT_EQ (found, choice.names) << choice.id;
    }
}
