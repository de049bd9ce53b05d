// Host channel layouts: which are accepted, and which output format a host
// track's layout selects under AAX.
#include "processor/ChannelLayouts.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Set = juce::AudioChannelSet;

// Pairs a layout with a label, so that a failed row can be named in the message.
struct NamedSet
{
    const char* name;
    Set set;
};

Set lcrs() { return Set::createLCRS(); }

// The two flags are the expected answers for the set on the main input bus and on the main output
// bus, judged separately. 7.1.4, for one, is refused as an input and accepted as an output.
struct Row
{
    const char* name;
    Set set;
    bool asInput;
    bool asOutput;
};

// Both acceptance tests read this one table, so a changed rule is entered here once and is checked
// for the single sets and for whole layouts.
std::vector<Row> table()
{
    std::vector<Row> rows {
        { "disabled", Set::disabled(), true, false },
        { "mono", Set::mono(), false, true },
        { "LFE alone (no listed 1-channel set)", Set::channelSetWithChannels ({ Set::LFE }), true, false },
        { "left and LFE (no listed 2-channel set)", Set::channelSetWithChannels ({ Set::left, Set::LFE }), true, false },
        { "stereo", Set::stereo(), false, true },
        { "LCR", Set::createLCR(), false, false },
        { "LRS", Set::createLRS(), false, false },
        { "LCRS", lcrs(), true, false },
        { "quadraphonic", Set::quadraphonic(), true, true },
        { "L R C LFE", ChannelLayouts::lcrLfe(), true, true },
        { "ambisonic(1)", Set::ambisonic (1), true, false },
        { "5.0", Set::create5point0(), false, false },
        { "pentagonal", Set::pentagonal(), false, false },
        { "5.1", Set::create5point1(), true, true },
        { "6.0", Set::create6point0(), true, false },
        { "6.0 Music", Set::create6point0Music(), true, false },
        { "hexagonal", Set::hexagonal(), true, false },
        { "6.1", Set::create6point1(), false, false },
        { "6.1 Music", Set::create6point1Music(), false, false },
        { "7.0", Set::create7point0(), false, false },
        { "7.0 SDDS", Set::create7point0SDDS(), false, false },
        { "7.1", Set::create7point1(), true, true },
        { "7.1 SDDS", Set::create7point1SDDS(), true, true },
        { "octagonal", Set::octagonal(), true, true },
        { "5.1.2", Set::create5point1point2(), true, true },
        { "7.0.2", Set::create7point0point2(), false, false },
        { "ambisonic(2)", Set::ambisonic (2), false, false },
        { "7.1.2", Set::create7point1point2(), false, true },
        { "5.1.4", Set::create5point1point4(), false, true },
        { "7.0.4", Set::create7point0point4(), false, false },
        { "7.1.4", Set::create7point1point4(), false, true },
        { "ambisonic(3)", Set::ambisonic (3), false, false },
    };

    // Discrete sets: inputs of 4, 6 and 8 pass, 1, 2, 3, 5, 7 and anything
    // from 9 up are the framework's own n-channel sets or too wide; outputs
    // of 4, 8, 10 and 12 pass.
    for (int n = 1; n <= 12; ++n)
    {
        // The two conditions differ on purpose: 6 channels pass as input alone, 10 and 12 as
        // output alone, 4 and 8 as both.
        const bool input = n == 4 || n == 6 || n == 8;
        const bool output = n == 4 || n == 8 || n == 10 || n == 12;
        rows.push_back ({ "discrete", Set::discreteChannels (n), input, output });
    }

    return rows;
}

// Makes a layout with exactly one bus per direction. A disabled set still counts as a bus here,
// with zero channels; a bus that is absent altogether is tried separately below.
juce::AudioProcessor::BusesLayout layoutOf (const Set& input, const Set& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return layout;
}
} // namespace

TEST (ChannelLayouts, EachSetAsInputAndAsOutput)
{
    for (const auto& row : table())
    {
        // The size is printed as well because the twelve discrete rows share one name.
        EXPECT_EQ (ChannelLayouts::isInputAccepted (row.set), row.asInput) << row.name << " " << row.set.size();
        EXPECT_EQ (ChannelLayouts::isOutputAccepted (row.set), row.asOutput) << row.name << " " << row.set.size();
    }
}

TEST (ChannelLayouts, WholeLayoutNeedsBothBusesAndStaysWithinTheWorkBuffer)
{
    const auto rows = table();

    // Crosses the 44 rows with themselves, 1936 pairs. The expectation is a plain AND, so no
    // pairing rule may creep in: disabled to mono passes, while stereo to stereo fails because
    // stereo is not an accepted input.
    for (const auto& in : rows)
        for (const auto& out : rows)
        {
            const bool accepted = ChannelLayouts::isLayoutAccepted (layoutOf (in.set, out.set));
            EXPECT_EQ (accepted, in.asInput && out.asOutput) << in.name << " -> " << out.name;

            if (accepted)
            {
                // These bounds hold apart from the flags. A row wider than 8 in or 12 out that was
                // marked as accepted, with the code changed to match, would still fail here.
                EXPECT_LE (in.set.size(), 8);
                EXPECT_LE (out.set.size(), 12);
            }
        }

    // Missing buses count as empty sets: no input is fine, no output is not.
    juce::AudioProcessor::BusesLayout noInput;
    noInput.outputBuses.add (Set::stereo());
    EXPECT_TRUE (ChannelLayouts::isLayoutAccepted (noInput));

    juce::AudioProcessor::BusesLayout noOutput;
    // Four discrete channels are an accepted input, so the refusal can come from the absent output
    // alone.
    noOutput.inputBuses.add (Set::discreteChannels (4));
    EXPECT_FALSE (ChannelLayouts::isLayoutAccepted (noOutput));

    // Further buses are not examined.
    auto extra = layoutOf (Set::discreteChannels (4), Set::stereo());
    // Sixteen discrete channels and 5.0 would each be refused on the first bus, so acceptance
    // shows that the decision rests on the first bus of each direction.
    extra.inputBuses.add (Set::discreteChannels (16));
    extra.outputBuses.add (Set::create5point0());
    EXPECT_TRUE (ChannelLayouts::isLayoutAccepted (extra));
}

TEST (ChannelLayouts, TrackLayoutSelectsOutputFormat)
{
    // The choice depends on the set itself and not on its channel count. 7.1.2, 5.1.4 and discrete
    // 10 have ten channels each, yet just the first selects Out7_1_2. Likewise ambisonic(1) has
    // four channels like quadraphonic but falls to OutStereo, the answer for sets without an entry
    // of their own, 7.1.4 included.
    const std::vector<std::pair<NamedSet, int>> rows {
        { { "mono", Set::mono() }, BaseAudioProcessor::OutMono },
        { { "stereo", Set::stereo() }, BaseAudioProcessor::OutStereo },
        { { "discrete 4", Set::discreteChannels (4) }, BaseAudioProcessor::OutBFormatAmbiX },
        { { "quadraphonic", Set::quadraphonic() }, BaseAudioProcessor::OutBFormatAmbiX },
        { { "L R C LFE", ChannelLayouts::lcrLfe() }, BaseAudioProcessor::OutBFormatAmbiX },
        { { "5.1", Set::create5point1() }, BaseAudioProcessor::Out5_1 },
        { { "7.1", Set::create7point1() }, BaseAudioProcessor::Out7_1 },
        { { "7.1 SDDS", Set::create7point1SDDS() }, BaseAudioProcessor::Out7_1 },
        { { "7.1.2", Set::create7point1point2() }, BaseAudioProcessor::Out7_1_2 },
        { { "5.1.4 (10 channels, not 7.1.2)", Set::create5point1point4() }, BaseAudioProcessor::OutStereo },
        { { "discrete 10", Set::discreteChannels (10) }, BaseAudioProcessor::OutStereo },
        { { "7.1.4", Set::create7point1point4() }, BaseAudioProcessor::OutStereo },
        { { "ambisonic(1)", Set::ambisonic (1) }, BaseAudioProcessor::OutStereo },
        { { "disabled", Set::disabled() }, BaseAudioProcessor::OutStereo },
    };

    for (const auto& [named, format] : rows)
        EXPECT_EQ (ChannelLayouts::outputFormatForTrack (named.set), format) << named.name;
}
