// The processor the plug-in's wrappers create: the plug-in's processor with
// the editor hosts open. Linked into the plug-in target only, so that the
// processor library, its tools and its tests carry no editor code.
#pragma once

#include "processor/TovProcessor.h"

class PelloranPlugin : public TovProcessor
{
public:
    PelloranPlugin() = default;

    juce::AudioProcessorEditor* createEditor() override;
};
