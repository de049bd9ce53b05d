// Fades that land at once, for the editor's benchmarks: they run no message
// loop, so nothing would complete an animator's fades.
#pragma once

#include "editor/Fader.h"

namespace benchtools
{
class ImmediateFader : public Fader
{
public:
    void animateComponent (juce::Component& c, juce::Rectangle<int> bounds, float alpha, int, bool, double,
                           double) override
    {
        c.setVisible (true);
        c.setAlpha (alpha);
        c.setBounds (bounds);
    }
    bool isAnimating (const juce::Component&) const override { return false; }
    bool isAnimating() const override { return false; }
    void addChangeListener (juce::ChangeListener*) override {}
    void removeChangeListener (juce::ChangeListener*) override {}
};
} // namespace benchtools
