// Sliders: vertical linear sliders (a 5 px track filled from the thumb
// down, a small round thumb, a 0 dB tick on the trim and level sliders),
// ring knobs with the value box inside, and the value-box layout.
#include "LookAndFeel.h"

#include "Components.h"
#include "processor/ParamIds.h"

namespace
{
bool isRotaryStyle (juce::Slider::SliderStyle style)
{
    return style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
           || style == juce::Slider::RotaryVerticalDrag || style == juce::Slider::RotaryHorizontalVerticalDrag;
}

// The byte cast matters: 255 as a byte means fully opaque, and it replaces whatever alpha the
// colour came with.
juce::Colour opaque (juce::Colour c) { return c.withAlpha ((juce::uint8) 255); }
} // namespace

void QuonLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float minSliderPos, float maxSliderPos,
                                        juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // The thumb is drawn second so that it lies on top of the track.
    drawLinearSliderBackground (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
    drawLinearSliderThumb (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void QuonLookAndFeel::drawLinearSliderBackground (juce::Graphics& g, int x, int y, int width, int height,
                                                  float sliderPos, float, float,
                                                  juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearVertical)
        return;

    const auto cx = x + width / 2;
    const auto trackColour = slider.findColour (juce::Slider::trackColourId);

    // The tick marks 0 dB: the middle of the level range (-10 ... +10 dB),
    // a quarter down the trim range (-30 ... +10 dB).
    const auto& id = slider.getComponentID();
    if (id == "ChannelGain" || id == "TrimSlider")
    {
        // The row is counted from the top of the track. With y = 10 and a height of 100, the level
        // tick lands at 60 and the trim tick at 35. Changing either slider's range means changing
        // its fraction here.
        const auto row = id == "ChannelGain" ? y + height / 2 : y + height / 4;
        g.setColour (trackColour);
        g.fillRect (juce::Rectangle<float> ((float) cx + 6.0f, (float) row, 12.0f, 1.0f));
    }

    const auto left = (float) cx - 2.5f;
    const auto bottom = (float) (y + height);

    // The whole track is painted first, and the part below the thumb is then painted over it.
    g.setColour (opaque (QuonColourScheme::Col_PotOuterArc));
    g.fillRect (juce::Rectangle<float> (left, (float) y, 5.0f, (float) height));

    g.setColour (opaque (trackColour));
    // sliderPos is a pixel row, and rows grow downwards. With a bottom of 110 and the thumb at 60,
    // the fill is 50 px high; jmax covers a thumb position below the bottom.
    g.fillRect (juce::Rectangle<float> (left, sliderPos, 5.0f, juce::jmax (0.0f, bottom - sliderPos)));
}

void QuonLookAndFeel::drawLinearSliderThumb (juce::Graphics& g, int x, int /*y*/, int width, int /*height*/,
                                             float sliderPos, float, float,
                                             juce::Slider::SliderStyle style, juce::Slider& slider)
{
    if (style != juce::Slider::LinearVertical)
        return;

    // A thumb radius of 10 gives a dot of 6.4 px, and a radius of 2 or less gives none.
    const auto diameter = (float) (getSliderThumbRadius (slider) - 2) * 0.8f;
    if (diameter <= 0.0f)
        return;

    g.setColour (opaque (juce::Colours::lightgrey));
    g.fillEllipse (juce::Rectangle<float> (diameter, diameter)
                       .withCentre ({ (float) x + (float) width * 0.5f, sliderPos }));
}

void QuonLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                        float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                                        juce::Slider& slider)
{
    // The knob is the largest circle that fits, less a 1 px margin: an area of 60 by 50 gives a
    // radius of 24.
    const auto radius = juce::jmin ((float) width * 0.5f, (float) height * 0.5f) - 1.0f;
    if (radius <= 0.0f)
        return;

    const juce::Rectangle<float> knob ((float) x + (float) width * 0.5f - radius,
                                       (float) y + (float) height * 0.5f - radius,
                                       2.0f * radius, 2.0f * radius);
    const auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);

    g.setColour (fill.darker (1.8f).withMultipliedSaturation (0.85f));
    g.fillEllipse (knob);

    juce::Path ring;
    // 0.79 is the inner radius as a share of the outer one, so at radius 24 the ring is about 5 px
    // thick. The slight reduction lets the value arc, drawn on the full circle, cover the ring's
    // outer edge.
    ring.addPieSegment (knob.reduced (0.25f), rotaryStartAngle, rotaryEndAngle, 0.79f);
    g.setColour (opaque (QuonColourScheme::Col_PotOuterArc));
    g.fillPath (ring);

    // A bipolar range grows its arc from the top, either way.
    const auto sweep = rotaryEndAngle - rotaryStartAngle;
    const auto bipolar = slider.getMinimum() < 0.0;
    const auto from = bipolar ? 0.0f : rotaryStartAngle;
    // Angles run clockwise from the top. With a sweep of 1.6 pi, a bipolar knob at position 0.75
    // draws 0.4 pi to the right, and at 0.25 the same to the left. The arc is measured from the
    // middle of the travel, not from the value zero.
    const auto to = bipolar ? sweep * (sliderPos - 0.5f) : rotaryStartAngle + sweep * sliderPos;

    // At the start of a one-sided range, or the middle of a bipolar one, there is no arc to draw.
    if (from != to)
    {
        juce::Path arc;
        arc.addPieSegment (knob, from, to, 0.79f);
        g.setColour (opaque (fill));
        g.fillPath (arc);
    }
}

juce::Label* QuonLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The slider that asked for the label takes ownership of it.
    auto* label = new SliderLabel (isRotaryStyle (slider.getSliderStyle()));

    label->setJustificationType (juce::Justification::centred);
    label->setBorderSize ({ 0, 0, 0, 0 });
    // A double click opens the editor, a single click does not, and losing focus keeps the typed
    // text.
    label->setEditable (false, true, false);
    // Decides how many lines fit; the letters are drawn in getLabelFont.
    label->setFont (juce::Font ("Roboto", 14.5f, juce::Font::bold).withExtraKerningFactor (0.05f));
    label->setColour (juce::Label::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));

    return label;
}

juce::Slider::SliderLayout QuonLookAndFeel::getSliderLayout (juce::Slider& slider)
{
    // A slider with no area has nowhere to put either part.
    if (slider.getLocalBounds().isEmpty())
        return {};

    auto layout = juce::LookAndFeel_V2::getSliderLayout (slider);
    auto& box = layout.textBoxBounds;

    // This has to run before the width is changed, because it centres 44 px within the old width.
    // A box at x 0 and 64 px wide moves to 10 on the trim slider and to 2 on the others, which sit
    // 8 px further left.
    box.setX (box.getX() + (box.getWidth() - 44) / 2 - (slider.getComponentID() == "TrimSlider" ? 0 : 8));
    box.setWidth (44);
    box.setHeight (box.getHeight() + 2);

    if (! isRotaryStyle (slider.getSliderStyle()))
    {
        // Together with the 2 px of extra height, this raises the top edge by 3 px and the bottom
        // edge by 1.
        box.translate (0, -3);
        return layout;
    }

    const auto w = slider.getWidth();
    const auto h = slider.getHeight();
    const auto left = (int) (w * 0.15);
    const auto boxHeight = (int) (h * 0.295);

    // For rotary styles the adjustments above are replaced: the knob gets the whole component and
    // the text box lies across its middle. At 50 by 50 the box is at (7, 18), 36 px wide and 14 px
    // high.
    layout.sliderBounds = { 0, 0, w, h };
    layout.textBoxBounds = { left, h / 2 - boxHeight / 2, juce::jmax (0, w - 2 * left), juce::jmax (0, boxHeight) };
    return layout;
}
