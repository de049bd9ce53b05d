// The built VST3 and LV2 bundles, loaded and driven as a host does: identity,
// buses, latency after preparation, the parameters a host sees, and (LV2)
// the generated description.
#include "hosted_plugin.h"

#include <map>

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

TEST_P (HostedPlugin, LatencyIsTwoHopsOfThePreparedRate)
{
    EXPECT_EQ (latencyAfterPreparing (44100.0, 512, 882), 882);
    EXPECT_EQ (latencyAfterPreparing (48000.0, 480, 960), 960);
}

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

INSTANTIATE_TEST_SUITE_P (Formats, HostedPlugin, ::testing::Values (Format::vst3, Format::lv2), hosted::formatName);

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

// JUCE's LV2 writer gives discrete parameters scale points with normalised
// values although their range is plain, so only the labels are checked.
TEST (Lv2Description, ChoiceLabelsOfTheDiscreteParameters)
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
        auto found = labels (parameterBlock (ttl, choice.id));
        ASSERT_FALSE (found.isEmpty()) << choice.id;
        EXPECT_EQ (found[0], choice.id);
        found.remove (0);
        EXPECT_EQ (found, choice.names) << choice.id;
    }
}
