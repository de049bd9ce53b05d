// The colour-map menu of the energy rings: one sub-menu, "Colour Map", with
// the 14 maps in index order, each drawn as a preview strip with its name
// (ColourMapMenuItem); item ID = map index + 1. The item of the current map
// carries a white dot.
//
// Building and showing are apart: the menu is an ordinary value that can be
// inspected without a display (showing one needs a display). It takes the
// look and feel it is built with: the default one may be JUCE's plain
// fallback once another instance's editor has closed.
//
// Message thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ColourMapMenuItem : public juce::PopupMenu::CustomComponent
{
public:
    // A click on it triggers its result at once.
    ColourMapMenuItem (juce::String name, juce::Array<juce::Colour> colours, bool isCurrent);
    ~ColourMapMenuItem() override;

    // The strip (one column per colour, from x = 16, opaque), the name over
    // it from x = 26 in white, and the dot left of the strip when current.
    void paint (juce::Graphics&) override;
    // 118 x 25.
    void getIdealSize (int& idealWidth, int& idealHeight) override;

    const juce::String name;
    const juce::Array<juce::Colour> colours;
    const bool isCurrent;

    static constexpr int idealWidth = 118;
    static constexpr int idealHeight = 25;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourMapMenuItem)
};

class ColourMapMenu : public juce::PopupMenu
{
public:
    // The menu for the map `currentIndex` (no item is current for an index
    // outside 0..13), drawn with `lookAndFeel`, which must outlive it.
    ColourMapMenu (int currentIndex, juce::LookAndFeel& lookAndFeel);

    // The look and feel the menu was given.
    juce::LookAndFeel* getMenuLookAndFeel() const noexcept { return menuLookAndFeel.get(); }

    static constexpr int numItems = 14;
    static const char* const title;

private:
    juce::WeakReference<juce::LookAndFeel> menuLookAndFeel;
};
