/*
 * Fills one table row per output format, telling which work channel each host channel plays.
 * compute hands each row to routeFormat, which first silences it and then applies the first rule
 * that fits. The order of the rules therefore matters.
 */
#include "processor/OutputRouting.h"

#include "processor/PluginProcessor.h"

namespace OutputRouting
{
namespace
{
using Set = juce::AudioChannelSet;

// The channel type of each speaker role in a named 7.1.4 layout.
constexpr Set::ChannelType namedTypeOfRole[numSpeakerRoles] = {
    Set::left,         Set::right,        Set::centre,           Set::LFE,
    Set::leftSurroundSide, Set::rightSurroundSide, Set::leftSurroundRear, Set::rightSurroundRear,
    Set::topFrontLeft, Set::topFrontRight, Set::topRearLeft,     Set::topRearRight,
};

void routeFormat (int format, const Set& output, bool aaxLayer, int* route)
{
    // The limit keeps every write inside the row when the bus has more channels than the table.
    const int outputs = juce::jmin (output.size(), numWorkChannels);

    for (int ch = 0; ch < numWorkChannels; ++ch)
        route[ch] = silent;

    if (format == BaseAudioProcessor::OutMono && outputs >= 2)
    {
        route[0] = 0;

        if (! aaxLayer)
            route[1] = 0;

        return;
    }

    if ((format == BaseAudioProcessor::Out5_1_4 || format == BaseAudioProcessor::Out7_1_4)
        && output == Set::create7point1point4())
    {
        for (int role = 0; role < numSpeakerRoles; ++role)
        {
            const int work = BaseAudioProcessor::channelMap[format][role];
            const int host = output.getChannelIndexForType (namedTypeOfRole[role]);

            // Both lookups can come back negative, for a role the format lacks or a type the bus
            // lacks; such a role writes nothing.
            if (work >= 0 && juce::isPositiveAndBelow (host, outputs))
                route[host] = work;
        }

        return;
    }

    // The named 7.1.4 set also has at least eleven channels, so it has to be handled before this
    // count test.
    if ((format == BaseAudioProcessor::Out5_1_2 && outputs >= 9)
        || (format == BaseAudioProcessor::Out5_1_4 && outputs >= 11))
    {
        for (int ch = 0; ch < 6; ++ch)
            route[ch] = ch;

        // For 5.1.4 on twelve channels, hosts 8 to 11 take work channels 6 to 9.
        for (int host = 8; host < outputs; ++host)
            route[host] = host - 2;

        return;
    }

    for (int ch = 0; ch < outputs; ++ch)
        route[ch] = ch;
}
} // namespace

void compute (const juce::AudioChannelSet& output, bool aaxLayer, Table& table)
{
    for (int format = 0; format < numOutputFormats; ++format)
        routeFormat (format, output, aaxLayer, table[format]);
}
} // namespace OutputRouting
