// Text buttons: a flat fill in the button's colour, a hairline outline while
// the button is off, and the text in Roboto Regular. "MS" buttons (the small
// solo and mute buttons) have no outline and text as tall as the button.
#include "LookAndFeel.h"

namespace
{
bool isSoloMuteButton (const juce::Component& c) { return c.getComponentID() == "MS"; }
} // namespace

void QuonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                            const juce::Colour& backgroundColour,
                                            bool /*isMouseOverButton*/, bool isButtonDown)
{
    const auto area = button.getLocalBounds().toFloat();

    g.setColour (backgroundColour);
    g.fillRect (area);

    if (! button.getToggleState() && ! isSoloMuteButton (button))
    {
        g.setColour (button.findColour (isButtonDown ? juce::TextButton::textColourOnId
                                                     : juce::TextButton::textColourOffId));
        g.drawRect (area, 0.5f);
    }
}

void QuonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                      bool /*isMouseOverButton*/, bool /*isButtonDown*/)
{
    // The alpha byte is set, not scaled: a disabled button's text is at 127
    // whatever the alpha of its colour (withAlpha (0.5f) would round to 128).
    const juce::uint8 alpha = button.isEnabled() ? 255 : 127;
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                   : juce::TextButton::textColourOffId);
    const auto height = (float) button.getHeight();

    g.setColour (colour.withAlpha (alpha));
    g.setFont (juce::Font ("Roboto", "Regular", isSoloMuteButton (button) ? height : 0.75f * height));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}
