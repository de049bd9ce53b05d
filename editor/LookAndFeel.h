// The editor's one look and feel.
//
// Typefaces: every piece of text is Roboto from the three faces embedded in
// the plug-in (Regular, Medium, Bold), drawn through FreeTypeFaces. A font
// without a typeface name resolves to Roboto Regular whatever its style
// flags; a font named "Roboto" gets the face of its style ("Regular", "Bold",
// "Medium"), looked up at its height rounded down; everything else (other
// families, Roboto Italic, a face that failed to register) goes to JUCE's
// own resolution through the system's fonts.
//
// Colours: a fixed table of 54 JUCE colour identifiers, set at every
// construction; every other identifier keeps LookAndFeel_V4's dark scheme.
//
// Drawing: flat buttons, slim vertical sliders, ring knobs, outlined combo
// boxes, black popup menus, plain labels and outline-free text editors.
// Components marked by component ID are drawn differently: "MS" (the small
// solo and mute buttons), "TrimSlider" and "ChannelGain" (vertical sliders).
//
// The class holds no data of its own: the colours and the default typeface
// name live in the base, the faces in FreeTypeFaces' process-wide registry.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>

class QuonLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QuonLookAndFeel();
    ~QuonLookAndFeel() override;

    /** Roboto of the given height, plain, with extra kerning 0.05 above 8 px.
        The style argument does not change the result. */
    static juce::Font GetUIFont (float height, int style = juce::Font::plain);

    /** The hinting window (lowest and highest hinted height in px) the faces
        are registered with for a desktop scale factor: (0, 0) above 1,
        otherwise (5, 0). Either way no positive height is hinted. */
    static std::pair<float, float> hintingWindow (double globalScale);

    /** The colour table, in the order it is applied. */
    struct ColourEntry
    {
        int id;
        juce::Colour colour;
    };
    static const std::array<ColourEntry, 54>& colourTable();

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Buttons
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOverButton, bool isButtonDown) override;

    // Text editors
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;

    // Popup menus
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;

    // Combo boxes
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::Label* createComboBoxTextBox (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    // Labels
    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;

    // Sliders
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderBackground (juce::Graphics&, int x, int y, int width, int height,
                                     float sliderPos, float minSliderPos, float maxSliderPos,
                                     juce::Slider::SliderStyle, juce::Slider&) override;
    void drawLinearSliderThumb (juce::Graphics&, int x, int y, int width, int height,
                                float sliderPos, float minSliderPos, float maxSliderPos,
                                juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

protected:
    /** Asks the face registry for a full face name ("Roboto Bold") at the
        height already rounded down. Tests override it to watch the requests. */
    virtual juce::Typeface::Ptr findRegisteredFace (const juce::Font& request);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuonLookAndFeel)
};
