// Popup menus (black, light grey text, 22 px items, the highlighted item a
// light grey bar with black text) and combo boxes (an outline and a small
// down arrow, no fill).
#include "LookAndFeel.h"

namespace
{
// The juce::uint8 parameter selects the byte overload of withAlpha. A plain int such as 0x7f
// passed straight to withAlpha would be ambiguous between the byte and the float overload.
juce::Colour withAlphaByte (juce::Colour c, juce::uint8 alpha) { return c.withAlpha (alpha); }
} // namespace

juce::Font QuonLookAndFeel::getPopupMenuFont()
{
    return juce::Font ("Roboto", 17.0f, juce::Font::plain).withExtraKerningFactor (0.05f);
}

void QuonLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                 int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    juce::LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
    // The base call fills in both results, so the height has to be replaced after it. Separators
    // get 22 px as well, and standardMenuItemHeight has no effect on the final height.
    idealHeight = 22;
}

void QuonLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int /*width*/, int /*height*/)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
}

void QuonLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                         bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                         bool hasSubMenu, const juce::String& text,
                                         const juce::String& shortcutKeyText,
                                         const juce::Drawable* icon, const juce::Colour* /*textColour*/)
{
    if (isSeparator)
    {
        // The line keeps 5 px clear at each side: an area from x 0 to 100 gives a line from 5 to
        // 95. An area 10 px wide or less draws nothing.
        const auto left = area.getX() + 5, right = area.getRight() - 5;

        if (left < right)
        {
            g.setColour (withAlphaByte (findColour (juce::PopupMenu::headerTextColourId), 0x7f));
            g.fillRect (juce::Rectangle<float> ((float) left, (float) (area.getY() + area.getHeight() / 2),
                                                (float) (right - left), 1.0f));
        }
        return;
    }

    const auto r = area.reduced (1);
    auto colour = juce::Colours::lightgrey;

    if (isHighlighted)
    {
        g.setColour (juce::Colours::lightgrey);
        g.fillRect (r);
        // The text, tick and arrow take the menu's background colour here, so that they stand out
        // against the light grey bar just filled.
        colour = findColour (juce::PopupMenu::backgroundColourId);
    }

    // Dimming follows the highlight choice, so it applies to whichever colour was picked.
    if (! isActive)
        colour = colour.withMultipliedAlpha (0.75f);

    g.setColour (colour);

    auto font = getPopupMenuFont();
    // The size follows the row: a 22 px row gives 14.3 px text. Only the typeface, style and
    // kerning of getPopupMenuFont carry over.
    font.setHeight (0.65f * (float) area.getHeight());
    g.setFont (font);

    // The icon column is a square as high as the reduced row, or narrower if the row is. A wide 22
    // px row gives a column of 20 and an icon area of 6 by 6 px; jmax keeps the sides from going
    // negative in very small rows.
    const auto iconColumn = juce::jmin (r.getWidth(), r.getHeight());
    const juce::Rectangle<float> iconArea ((float) area.getX() + 3.0f, (float) area.getY() + 8.0f,
                                           (float) juce::jmax (0, iconColumn - 14),
                                           (float) juce::jmax (0, r.getHeight() - 14));

    if (icon != nullptr)
    {
        // An icon smaller than its area keeps its size. An item with an icon shows no tick,
        // because the tick is drawn only in the other branch.
        icon->drawWithin (g, iconArea,
                          juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked && ! iconArea.isEmpty())
    {
        g.fillEllipse (iconArea);
    }

    auto arrowWidth = 0;

    if (hasSubMenu)
    {
        // The arrow is sized from the unscaled 17 px menu font, so it stays the same whatever the
        // row height. With a = 10 it is 10 px high and 6 px wide inside a 10 px reserve, which
        // leaves a 4 px gap at the right.
        const auto a = 0.6f * getPopupMenuFont().getAscent();
        arrowWidth = juce::jmin ((int) a, r.getWidth() - iconColumn);
        const auto x = (float) (r.getRight() - arrowWidth);
        const auto cy = (float) (r.getY() + r.getHeight() / 2);

        juce::Path arrow;
        arrow.addTriangle (x, cy - a * 0.5f, x, cy + a * 0.5f, x + 0.6f * a, cy);
        g.fillPath (arrow);
    }

    // The text starts at x = 20, whatever area.getX() is, and stays on one line with no horizontal
    // squeezing.
    g.drawFittedText (text, { 20, area.getY(), juce::jmax (0, area.getRight() - 20), area.getHeight() },
                      juce::Justification::centredLeft, 1, 1.0f);

    if (shortcutKeyText.isNotEmpty())
    {
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (0.95f));
        // The shortcut may use what lies between the icon column and the arrow; arrowWidth is
        // still 0 when there is no submenu. In a row 200 px wide and 22 px high with a 10 px
        // arrow, that is 198 - 20 - 10 = 168 px.
        const auto shortcutArea = juce::Rectangle<float> ((float) (r.getX() + iconColumn), (float) r.getY(),
                                                          (float) (r.getWidth() - iconColumn - arrowWidth),
                                                          (float) r.getHeight());
        if (! shortcutArea.isEmpty())
            g.drawText (shortcutKeyText, shortcutArea, juce::Justification::centredRight, true);
    }
}

void QuonLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                  const juce::String& sectionName)
{
    auto font = getPopupMenuFont();
    font.setHeight (0.5f * (float) area.getHeight());

    // The bar's bottom is three quarters of the height from the top of the
    // header component, whose area JUCE passes in local coordinates.
    const auto bar = area.withBottom (area.getHeight() * 3 / 4);

    g.setColour (withAlphaByte (findColour (juce::PopupMenu::highlightedBackgroundColourId), 0x7f));
    g.fillRect (bar);

    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    g.setFont (font);
    g.drawFittedText (sectionName, bar, juce::Justification::centred, 1, 1.0f);
}

//==============================================================================
void QuonLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool /*isButtonDown*/,
                                    int, int, int, int, juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRect (juce::Rectangle<float> ((float) width, (float) height), 1.0f);

    // A disabled box keeps its outline but loses the arrow.
    if (! box.isEnabled())
        return;

    // The position is truncated to whole pixels while the size is not. At a height of 22 the arrow
    // is 9.9 by 7.7 px, with its left edge at width - 15 and its top at 7.
    const auto arrowWidth = 0.45 * height, arrowHeight = 0.35 * height;
    const juce::Rectangle<float> arrowArea ((float) (width - 6 - (int) arrowWidth),
                                            (float) ((height - (int) arrowHeight) / 2),
                                            (float) arrowWidth, (float) arrowHeight);
    if (arrowArea.isEmpty())
        return;

    juce::Path arrow;
    // A unit triangle pointing down. It is scaled first and moved second; the other way round, the
    // offset would be scaled too.
    arrow.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);

    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (arrow, juce::AffineTransform::scale (arrowArea.getWidth(), arrowArea.getHeight())
                           .translated (arrowArea.getX(), arrowArea.getY()));
}

juce::Font QuonLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return GetUIFont (0.99f * (float) box.getHeight());
}

juce::Label* QuonLookAndFeel::createComboBoxTextBox (juce::ComboBox& box)
{
    // The base class allocates the label, and the combo box that asked for it takes ownership.
    auto* label = juce::LookAndFeel_V4::createComboBoxTextBox (box);
    label->setJustificationType (juce::Justification::centred);
    return label;
}

void QuonLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label stops short of the arrow. In a box of 100 by 22 it covers x 1 to 82, and the arrow
    // starts at 85.
    label.setBounds (1, 1, juce::jmax (0, box.getWidth() - box.getHeight() + 3), juce::jmax (0, box.getHeight() - 2));
    // The font depends on the box height, so it is set again with each new layout.
    label.setFont (getComboBoxFont (box));
}
