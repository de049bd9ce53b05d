// Construction, typeface selection, fonts and the colour table. The drawing
// operations live in the LookAndFeel*.cpp files beside this one.
#include "LookAndFeel.h"

#include "FreeTypeFaces.h"
#include "processor/ParamIds.h"

#include <BinaryData.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>

namespace
{
// Serves as the default typeface name, as the family getTypefaceForFont matches and as the first
// half of the full face names, so the three must change together.
const juce::String robotoFamily { "Roboto" };

// Runs at each construction of the look and feel and reads the desktop scale at that moment; a
// later scale change does not reach faces already registered by this call.
void registerEmbeddedFaces()
{
    const auto window = QuonLookAndFeel::hintingWindow (juce::Desktop::getInstance().getGlobalScaleFactor());

    const std::pair<const char*, int> faces[] = {
        { BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize },
        { BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize },
        { BinaryData::RobotoRegular_ttf, BinaryData::RobotoRegular_ttfSize },
    };

    // These faces decide which "Roboto <style>" requests can be met from the plug-in; a style
    // without a face here ends in the system lookup.
    for (auto& [data, size] : faces)
        FreeTypeFaces::addFaceFromMemory (window.first, window.second, true, data, size, true);
}
} // namespace

QuonLookAndFeel::QuonLookAndFeel()
{
    registerEmbeddedFaces();

    // The base constructor has already installed its own scheme, so these calls overwrite it entry
    // by entry. If an identifier appeared twice, the later entry would win.
    for (auto& entry : colourTable())
        setColour (entry.id, entry.colour);

    // Needed for the fallback: a font still carrying JUCE's sans-serif placeholder name reaches
    // the base lookup unchanged, and the base then asks the system for this family instead.
    setDefaultSansSerifTypefaceName (robotoFamily);
}

QuonLookAndFeel::~QuonLookAndFeel() = default;

std::pair<float, float> QuonLookAndFeel::hintingWindow (double globalScale)
{
    // A scale of exactly 1 takes the 5 branch, where the lower bound lies above the upper one and
    // no height can match. A scale of 2 gives (0, 0), which only a height of zero would match.
    return { globalScale > 1.0 ? 0.0f : 5.0f, 0.0f };
}

// The table is built once and shared by reference for the rest of the process. It must not be
// called during static initialisation, when the shared colour constants may not be constructed yet
// and wrong values would stay for good. The array size has to follow the entries: too many fail to
// compile, while too few leave trailing entries with identifier 0 and a transparent colour, which
// the constructor would apply as well.
const std::array<QuonLookAndFeel::ColourEntry, 54>& QuonLookAndFeel::colourTable()
{
    using namespace juce;
    using namespace QuonColourScheme;

    // Filled by the first caller; the shared constants are read then.
    static const std::array<ColourEntry, 54> table { {
        { TextButton::buttonColourId, Colour (0xffdddddd) },
        { TextButton::buttonOnColourId, Colour (0xff4444ff) },
        { TextButton::textColourOnId, Colour (0xff000000) },
        { TextButton::textColourOffId, Colour (0xff000000) },
        { ToggleButton::textColourId, Colour (0xffffffff) },
        { TextEditor::backgroundColourId, Colour (0xffffffff) },
        { TextEditor::textColourId, Colours::lightgrey },
        { TextEditor::highlightColourId, Colour (0xffaaaaaa) },
        { TextEditor::highlightedTextColourId, Colour (0xff000000) },
        { TextEditor::outlineColourId, Colour (0x00000000) },
        { TextEditor::focusedOutlineColourId, Colour (0x00000000) },
        { TextEditor::shadowColourId, Colour (0x00000000) },
        { CaretComponent::caretColourId, Colour (0xffcccccc) },
        { Label::backgroundColourId, Colour (0x00000000) },
        { Label::textColourId, Colour (0xffe6e6e6) },
        { Label::outlineColourId, Colour (0x00000000) },
        { ScrollBar::backgroundColourId, Colour (0x00000000) },
        { ScrollBar::thumbColourId, Colour (0xffffffff) },
        { PopupMenu::backgroundColourId, Colours::black },
        { PopupMenu::textColourId, Col_LabelColour },
        { PopupMenu::headerTextColourId, Colour (0xff000000) },
        { PopupMenu::highlightedTextColourId, Col_LabelColour },
        { PopupMenu::highlightedBackgroundColourId, Col_PanelBorders },
        { ComboBox::textColourId, Colour (0xffdddddd) },
        { ComboBox::backgroundColourId, Colour (0x55000000) },
        { ComboBox::arrowColourId, Colour (0xffdddddd) },
        { ComboBox::outlineColourId, Colour (0xb2808080) },
        { ListBox::backgroundColourId, Colour (0xffffffff) },
        { ListBox::outlineColourId, Colour (0xb2808080) },
        { ListBox::textColourId, Colour (0xff000000) },
        { Slider::backgroundColourId, Col_SliderBackground },
        { Slider::thumbColourId, Colour (0xff000000) },
        { Slider::trackColourId, Colour (0xff808080) },
        { Slider::rotarySliderFillColourId, Colours::gold },
        { Slider::rotarySliderOutlineColourId, Colour (0x66000000) },
        { Slider::textBoxTextColourId, Colour (0x00000000) },
        { Slider::textBoxBackgroundColourId, Colour (0x00000000) },
        { Slider::textBoxHighlightColourId, Colour (0xffffffff) },
        { Slider::textBoxOutlineColourId, Colour (0x00000000) },
        { ResizableWindow::backgroundColourId, Colour (0xff777777) },
        { ProgressBar::backgroundColourId, Colour (0xffeeeeee) },
        { ProgressBar::foregroundColourId, Colour (0xffaaaaee) },
        { TooltipWindow::backgroundColourId, Colour (0xffeeeebb) },
        { TooltipWindow::textColourId, Colour (0xff000000) },
        { TooltipWindow::outlineColourId, Colour (0x4c000000) },
        // LassoComponent is a template; its identifiers are not reachable
        // without an item type.
        { 0x1000440 /* lassoFillColourId */, Colour (0x66dddddd) },
        { 0x1000441 /* lassoOutlineColourId */, Colour (0x99111111) },
        { KeyMappingEditorComponent::backgroundColourId, Colour (0x00000000) },
        { KeyMappingEditorComponent::textColourId, Colour (0xff000000) },
        { FileSearchPathListComponent::backgroundColourId, Colour (0xffffffff) },
        { FileChooserDialogBox::titleTextColourId, Colour (0xff000000) },
        { DrawableButton::textColourId, Colour (0xff000000) },
        { DrawableButton::backgroundOnColourId, Colour (0x00000000) },
        { DrawableButton::backgroundColourId, Colour (0x00000000) },
    } };

    return table;
}

//==============================================================================
juce::Typeface::Ptr QuonLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Works on a copy, because both fallbacks below need the caller's font with its original name,
    // style and unrounded height.
    auto f = font;
    auto name = f.getTypefaceName();

    if (name == juce::Font::getDefaultSansSerifFontName())
    {
        name = robotoFamily;
        // Replaces the requested style, so a bold font without a typeface name also asks for
        // "Roboto Regular".
        f.setTypefaceStyle ("Regular");
    }

    // The comparison is case-sensitive: "roboto" counts as another family and goes to the system.
    if (name != robotoFamily)
        return juce::LookAndFeel::getTypefaceForFont (font);

    // The registry is asked by full face name, so family and style are joined: "Roboto" in style
    // "Bold" at height 14.7 becomes "Roboto Bold" at 14. Rounding down lets heights such as 14.2
    // and 14.7 ask for the same face.
    auto request = f;
    request.setTypefaceName (name + " " + f.getTypefaceStyle());
    request.setHeight (std::floor (font.getHeight()));

    // A null result means no face matched, as for "Roboto Italic", and is not an error; the base
    // class then resolves the font.
    if (auto face = findRegisteredFace (request))
        return face;

    return juce::LookAndFeel::getTypefaceForFont (font);
}

juce::Typeface::Ptr QuonLookAndFeel::findRegisteredFace (const juce::Font& request)
{
    return FreeTypeFaces::createTypefaceForFont (request);
}

juce::Font QuonLookAndFeel::GetUIFont (float height, int /*style*/)
{
    // Naming the family here sends the font through the Roboto branch of getTypefaceForFont, with
    // the style "Regular" that the plain flag stands for.
    juce::Font font (robotoFamily, height, juce::Font::plain);
    // The factor is a proportion of the font height: at 20 px each character gets 1 px of extra
    // space. A height of exactly 8 gets none.
    return height > 8.0f ? font.withExtraKerningFactor (0.05f) : font;
}
