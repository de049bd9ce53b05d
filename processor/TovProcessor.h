// The plug-in's processor: the base processor with the host parameter table
// and the editor.
#pragma once

#include "processor/PluginProcessor.h"

#include <memory>

class TovProcessor : public BaseAudioProcessor
{
public:
    TovProcessor();
    ~TovProcessor() override;

    // The 51 host parameters in host order, then the 16 meter values.
    void createParameters() override;

    juce::AudioProcessorEditor* createEditor() override;

    // The editor's look and feel; null until the first editor is created.
    std::unique_ptr<juce::LookAndFeel> lookAndFeel;
};
