#include "processor/PluginEntry.h"

#include "editor/LookAndFeel.h"
#include "editor/PluginEditor.h"

juce::AudioProcessorEditor* PelloranPlugin::createEditor()
{
    // A fresh look and feel per window; the previous window's goes.
    lookAndFeel = std::make_unique<QuonLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());

    // Runs after the new views have registered: it recomputes the engine
    // configuration and the beam tables the plan view shows.
    triggerAsyncUpdate();

    auto* editor = new PelloranByQuonAudioProcessorEditor (*this);

    // Every parameter once more, from the parameters' current values (the
    // state tree lags host and attachment changes), marked as a restore so
    // that the new panels only follow it and write nothing.
    repostParameters();
    applyColourMapToViews();

    return editor;
}

// Called by every wrapper for each new instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PelloranPlugin();
}
