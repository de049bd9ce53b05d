/*
 * Builds the popup that lists the colour maps, each as a strip of its colours beside its name,
 * with a dot at the current one. ColourMapMenu makes one custom item per map and nests them in a
 * titled submenu; the items paint themselves.
 */
#include "editor/ColourMapMenu.h"

#include "display/ColourMaps.h"

const char* const ColourMapMenu::title = "Colour Map";

ColourMapMenuItem::ColourMapMenuItem (juce::String nameIn, juce::Array<juce::Colour> coloursIn, bool current)
    : juce::PopupMenu::CustomComponent (true), name (std::move (nameIn)), colours (std::move (coloursIn)),
      isCurrent (current)
{
}

ColourMapMenuItem::~ColourMapMenuItem() = default;

void ColourMapMenuItem::getIdealSize (int& width, int& height)
{
    width = idealWidth;
    height = idealHeight;
}

void ColourMapMenuItem::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();

    for (int i = 0; i < colours.size(); ++i)
    {
        g.setColour (colours.getReference (i).withAlpha ((juce::uint8) 255));
        g.fillRect (16 + i, 2, 1, h - 4);
    }

    g.setColour (juce::Colours::white);
    g.setFont (0.6f * (float) h);
    g.drawFittedText (name, { 26, 0, juce::jmax (0, w - 30), h }, juce::Justification::centredLeft, 1);

    if (isCurrent)
    {
        // The dot leaves 10 pixels above and below: a row 24 high gives a diameter of 4, one of 20
        // or less gives 0.
        const auto diameter = (float) juce::jmax (0, h - 20);
        g.fillEllipse (4.0f, 10.0f, diameter, diameter);
    }
}

//==============================================================================
ColourMapMenu::ColourMapMenu (int currentIndex, juce::LookAndFeel& lookAndFeel) : menuLookAndFeel (&lookAndFeel)
{
    juce::PopupMenu maps;

    for (int index = 0; index < numItems; ++index)
    {
        const auto name = ColourMaps::getMapName (index);
        // Ids start at 1 because JUCE answers 0 for a dismissed menu, so map 0 has id 1.
        maps.addCustomItem (
            index + 1,
            std::make_unique<ColourMapMenuItem> (name, ColourMaps::makeColourMap (index), index == currentIndex),
            nullptr, name);
    }

    addSubMenu (title, std::move (maps), true);
    setLookAndFeel (&lookAndFeel);
}
