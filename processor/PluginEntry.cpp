#include "processor/PluginEntry.h"

juce::AudioProcessorEditor* PelloranPlugin::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

// Called by every wrapper for each new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PelloranPlugin();
}
