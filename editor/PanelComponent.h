// The base of the editor's four panels: a dark frame of the panel's own
// widths (`border`) around an interior that it leaves unpainted, so that the
// OpenGL frame drawn under the component layer shows inside. Panels lay
// their children out inside the border and draw their decorations after
// PanelComponent::paint.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PanelComponent : public juce::Component
{
public:
    // Border top 8, left 8, bottom 0, right 8; opaque.
    PanelComponent();
    ~PanelComponent() override;

    // Fills the frame with Col_PanelBorders and nothing inside it.
    void paint (juce::Graphics& g) override;

    // The frame's widths, in pixels.
    juce::BorderSize<int> border { 8, 8, 0, 8 };

    // The local bounds minus the border.
    juce::Rectangle<int> getInterior() const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelComponent)
};
