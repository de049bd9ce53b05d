/*
 * Paints a panel's frame by clipping the interior out and filling the rest, so the interior's
 * pixels keep what lies beneath although the component is opaque.
 */
#include "editor/PanelComponent.h"

#include "processor/ParamIds.h"

PanelComponent::PanelComponent()
{
    setOpaque (true);
}

PanelComponent::~PanelComponent() = default;

juce::Rectangle<int> PanelComponent::getInterior() const
{
    // Clamped at zero: with the default border, a width of 10 would otherwise give 10 - 16 = -6.
    return { border.getLeft(), border.getTop(), juce::jmax (0, getWidth() - border.getLeftAndRight()),
             juce::jmax (0, getHeight() - border.getTopAndBottom()) };
}

void PanelComponent::paint (juce::Graphics& g)
{
    g.saveState();
    g.excludeClipRegion (getInterior());
    g.fillAll (QuonColourScheme::Col_PanelBorders);
    g.restoreState();
}
