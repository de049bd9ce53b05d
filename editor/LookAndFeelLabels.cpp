// Labels (plain text in Roboto Regular at nearly the label's height, no
// outline, not dimmed when disabled) and text editors (a fill, no outline,
// a plain caret).
#include "LookAndFeel.h"

juce::Font QuonLookAndFeel::getLabelFont (juce::Label& label)
{
    return juce::Font ("Roboto", "Regular", 0.975f * (float) label.getHeight()).withExtraKerningFactor (0.05f);
}

void QuonLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    if (label.isBeingEdited())
        return;

    const auto width = label.getWidth(), height = label.getHeight();
    const auto border = label.getBorderSize().getLeft();
    const juce::Rectangle<int> textArea (border, 0, juce::jmax (0, width - 2 * border), height);
    // The label's own font decides the line count; the letters use ours.
    const auto lines = juce::jmax (1, (int) ((float) height / label.getFont().getHeight()));

    g.setColour (label.findColour (juce::Label::textColourId));
    g.setFont (getLabelFont (label));
    g.drawFittedText (label.getText(), textArea, label.getJustificationType(), lines,
                      label.getMinimumHorizontalScale());
}

void QuonLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (juce::Rectangle<float> ((float) width, (float) height));
}

void QuonLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

juce::CaretComponent* QuonLookAndFeel::createCaretComponent (juce::Component* keyFocusOwner)
{
    return new juce::CaretComponent (keyFocusOwner);
}
