// The advanced panel: structure, layout, painting, enable states, the
// parameter reactions with the linked edits, and the colour-map menu's
// opening and answer.
#include "editor/AdvancedPanel.h"

#include "editor/PairActivity.h"
#include "editor/StateWrites.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
using Panel = QuonAdvancedPanelComponent;
using namespace QuonColourScheme;

// Indexed by pair number, as are loudspeakerPairIndex, pairColours, both parameter families and
// the knob arrays; a pair moved in one has to be moved in the others.
const char* const pairCaptions[Panel::numPairs] = { "L.R", "C", "LS.RS", "RLS.RRS", "FLU.FRU", "RLU.RRU" };

// The advanced panel's pairs in the order of loudspeakerPairs() (which has
// LFE at 2).
constexpr int loudspeakerPairIndex[Panel::numPairs] = { 0, 1, 3, 4, 5, 6 };

const juce::Colour pairColours[Panel::numPairs] = { Col_LRPolar,     Col_CentrePolar,   Col_LsRsPolar,
                                                    Col_RLsRRsPolar, Col_flu_fru_Polar, Col_rlu_rru_Polar };

// Compares the text, not the pointers, because a listener callback brings its own string rather
// than the ParamIds object.
bool isIn (const std::array<const juce::String*, Panel::numPairs>& family, const juce::String& paramID)
{
    for (auto* id : family)
        if (*id == paramID)
            return true;

    return false;
}

std::unique_ptr<juce::Drawable> loadDrawing (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

// Button drawings are black shapes; the panel shows them in its toggle
// colour.
std::unique_ptr<juce::Drawable> loadButtonDrawing (const char* data, int size)
{
    auto drawing = loadDrawing (data, size);

    if (drawing != nullptr)
        drawing->replaceColour (juce::Colours::black, Col_ToggleButtonOn);

    return drawing;
}
} // namespace

const char* const QuonAdvancedPanelComponent::versionText = "1.0.2";

const std::array<const juce::String*, Panel::numPairs>& QuonAdvancedPanelComponent::polarParameters()
{
    // Built on the first call, then shared. It holds the addresses of the ParamIds strings, not
    // copies. The position is the pair number, by which the constructor matches parameter k with
    // knob k.
    static const std::array<const juce::String*, numPairs> ids { &ParamIds::leftRight_Polar, &ParamIds::centre_Polar,
                                                                 &ParamIds::ls_rs_Polar,     &ParamIds::rls_rrs_Polar,
                                                                 &ParamIds::flu_fru_Polar,   &ParamIds::rlu_rru_Polar };
    return ids;
}

const std::array<const juce::String*, Panel::numPairs>& QuonAdvancedPanelComponent::beamWidthParameters()
{
    static const std::array<const juce::String*, numPairs> ids {
        &ParamIds::leftRight_BeamWidth, &ParamIds::centre_BeamWidth,  &ParamIds::ls_rs_BeamWidth,
        &ParamIds::rls_rrs_BeamWidth,   &ParamIds::flu_fru_BeamWidth, &ParamIds::rlu_rru_BeamWidth
    };
    return ids;
}

juce::Colour QuonAdvancedPanelComponent::trackColourFor (juce::Colour pairColour)
{
    return pairColour.withSaturation (0.3f).brighter (0.2f);
}

//==============================================================================
QuonAdvancedPanelComponent::QuonAdvancedPanelComponent (BaseAudioProcessor& processorIn)
    : editAllButton ("editAll", juce::DrawableButton::ImageFitted),
      editAllAttachment (processorIn.valueTreeState, ParamIds::editAllPolars, editAllButton),
      logoButton ("logo", juce::DrawableButton::ImageFitted),
      beamFormingButton ("bf", juce::DrawableButton::ImageFitted),
      beamFormingAttachment (processorIn.valueTreeState, ParamIds::beamFormingOn, beamFormingButton),
      processor (processorIn), parameterFifo (processorIn, *this), fader (Fader::choose (ownFader))
{
    // The order is top, left, bottom, right: nothing at the top, 8 on the other sides. resized()
    // and paint() take their insets from here, 16 off the width and 8 off the height.
    border = juce::BorderSize<int> (0, 8, 8, 8);

    for (int k = 0; k < numPairs; ++k)
    {
        for (auto* knob : { &beamWidthKnobs[(size_t) k], &polarKnobs[(size_t) k] })
        {
            knob->setSliderStyle (juce::Slider::Rotary);
            knob->setTextBoxStyle (juce::Slider::TextBoxBelow, false, knob->getTextBoxWidth(),
                                   knob->getTextBoxHeight());
        }

        // The attachment gives the slider its range and value from the parameter. Attachments are
        // declared after the knobs in the class and so are destroyed first, while their sliders
        // still exist.
        polarAttachments[(size_t) k] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.valueTreeState, *polarParameters()[(size_t) k], polarKnobs[(size_t) k]);
        beamWidthAttachments[(size_t) k] = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.valueTreeState, *beamWidthParameters()[(size_t) k], beamWidthKnobs[(size_t) k]);
    }

    addAndMakeVisible (editAllButton);
    addAndMakeVisible (beamFormingButton);

    // Added before the polar knobs on the same spots, so the polar family starts in front; from
    // the first layout on, fadeKnob sets the stacking.
    for (auto& knob : beamWidthKnobs)
        addAndMakeVisible (knob);

    for (auto& knob : polarKnobs)
        addAndMakeVisible (knob);

    for (auto& label : pairLabels)
        addAndMakeVisible (label);

    addAndMakeVisible (logoButton);
    // Clicks on the wordmark reach the panel, which holds the menu's spot.
    logoButton.setInterceptsMouseClicks (false, false);

    for (int k = 0; k < numPairs; ++k)
    {
        pairLabels[(size_t) k].setText (pairCaptions[k], juce::dontSendNotification);
        pairLabels[(size_t) k].setJustificationType (juce::Justification::centred);
    }

    editAllButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    editAllButton.setColour (juce::TextButton::buttonOnColourId, Col_ToggleButtonOn);
    editAllButton.setColour (juce::TextButton::textColourOffId, juce::Colours::lightgrey);
    editAllButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    editAllButton.setClickingTogglesState (true);

    for (int k = 0; k < numPairs; ++k)
    {
        for (auto* knob : { &beamWidthKnobs[(size_t) k], &polarKnobs[(size_t) k] })
        {
            knob->setColour (juce::Slider::rotarySliderFillColourId, pairColours[k]);
            knob->setColour (juce::Slider::trackColourId, trackColourFor (pairColours[k]));
            // One clockwise turn from 6 o'clock round to 6 o'clock.
            knob->setRotaryParameters (juce::MathConstants<float>::pi, 3.0f * juce::MathConstants<float>::pi, true);
        }
    }

    loadButtonImages();
    beamFormingButton.setClickingTogglesState (true);

    // setChannelEnableStates returns early while the panel has no size, so the target getters
    // report full opacity up to the first layout.
    beamWidthTargets.fill (1.0f);
    polarTargets.fill (1.0f);
    captionTargets.fill (1.0f);

    // Listening first, reading second: a change arriving in between is then
    // queued rather than lost.
    auto& state = processor.valueTreeState;
    state.addParameterListener (ParamIds::editAllPolars, this);
    state.addParameterListener (ParamIds::beamFormingOn, this);
    state.addParameterListener (ParamIds::outputFormat, this);
    listenToKnobs (true);

    if (! processor.listeners.contains (this))
        processor.listeners.add (this);

    // The parameters' current values, the tree lagging host changes. The
    // panel has no size yet: only editAll takes effect, the first layout
    // applies the rest.
    for (auto* id : { &ParamIds::beamFormingOn, &ParamIds::outputFormat, &ParamIds::editAllPolars })
        handleParameterChanged (*id, StateWrites::currentValue (state, *id), true);
}

QuonAdvancedPanelComponent::~QuonAdvancedPanelComponent()
{
    // The listeners come off in the destructor's body, before any member is destroyed: a parameter
    // callback pushes into parameterFifo, which has to exist as long as callbacks can arrive.
    processor.listeners.remove (this);

    auto& state = processor.valueTreeState;
    state.removeParameterListener (ParamIds::editAllPolars, this);
    state.removeParameterListener (ParamIds::beamFormingOn, this);
    state.removeParameterListener (ParamIds::outputFormat, this);
    listenToKnobs (false);

    // An open colour-map menu must not answer a panel that is gone.
    juce::PopupMenu::dismissAllActiveMenus();
}

// Adding and removing share one loop, so the destructor unregisters exactly the twelve knob
// parameters the constructor registered.
void QuonAdvancedPanelComponent::listenToKnobs (bool add)
{
    auto& state = processor.valueTreeState;

    for (const auto* family : { &polarParameters(), &beamWidthParameters() })
    {
        for (auto* id : *family)
        {
            if (add)
                state.addParameterListener (*id, this);
            else
                state.removeParameterListener (*id, this);
        }
    }
}

void QuonAdvancedPanelComponent::loadButtonImages()
{
    // These drawings are freed at the end of the method; setImages makes its own copies for the
    // button.
    const auto editAllOff = loadButtonDrawing (BinaryData::editall_off_svg, BinaryData::editall_off_svgSize);
    const auto editAllOn = loadButtonDrawing (BinaryData::editall_on_svg, BinaryData::editall_on_svgSize);
    const auto switchOff = loadButtonDrawing (BinaryData::bfswitch_off_svg, BinaryData::bfswitch_off_svgSize);
    const auto switchOn = loadButtonDrawing (BinaryData::bfswitch_on_svg, BinaryData::bfswitch_on_svgSize);
    const auto wordmark = loadDrawing (BinaryData::wordmark_svg, BinaryData::wordmark_svgSize);

    // No over-on, down-on or disabled-on pictures: the on picture serves.
    editAllButton.setImages (editAllOff.get(), editAllOff.get(), editAllOff.get(), editAllOff.get(), editAllOn.get());
    beamFormingButton.setImages (switchOff.get(), switchOff.get(), switchOff.get(), switchOff.get(), switchOn.get());
    logoButton.setImages (wordmark.get());
}

//==============================================================================
void QuonAdvancedPanelComponent::resized()
{
    const int w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    const int top = border.getTop();
    const int iw = juce::jmax (0, w - border.getLeftAndRight());
    // Vertical centre of the area above the bottom border: h = 108 gives 0 + 4 + (108 - 8 - 8) / 2
    // = 50. The jmax keeps a very low panel from contributing a negative height.
    const int cy = top + 4 + juce::jmax (0, h - border.getTopAndBottom() - 8) / 2;

    // Column centres from u = 92 in steps of the pitch while u stays inside;
    // a column that does not exist sits at 0.
    const float pitch = 0.62f * (float) iw / 7.0f;
    std::array<int, numPairs> x {};
    int columns = 0;

    // With w = 1016, iw is 1000 and the pitch about 88.57, so the centres come out at 136, 225,
    // 313, 402, 491 and 579. With iw = 100 only u = 92 is inside, and five columns stay at 0. The
    // count limit keeps the index within the array.
    for (float u = 92.0f; u < (float) iw && columns < numPairs; u += pitch)
        x[(size_t) columns++] = juce::roundToInt (pitch / 2.0f + u);

    for (int k = 0; k < numPairs; ++k)
    {
        // Both knobs of a pair get the same rectangle; opacity and stacking decide which one is
        // seen and clicked. It is centred on cy - 6, as are the two buttons below, so a vertical
        // shift has to be made in all three.
        const juce::Rectangle<int> knob (x[(size_t) k] - 28, cy - 34, 56, 56);
        beamWidthKnobs[(size_t) k].setBounds (knob);
        polarKnobs[(size_t) k].setBounds (knob);
        pairLabels[(size_t) k].setBounds (knob.getCentreX() - 56, knob.getBottom() + 5, 112, 14);
    }

    // Distances of the buttons from the outer columns. At a pitch of 88.57, r1 is 106 and r2 is
    // 96: the beamformer switch starts at 136 - 106 - 28 = 2 and the edit-all button at 96 + 579 -
    // 20 = 655.
    const int r1 = juce::roundToInt (1.2f * pitch);
    const int r2 = juce::roundToInt (1.08f * pitch);
    beamFormingButton.setBounds (x[0] - r1 - 28, cy - 28, 57, 44);
    editAllButton.setBounds (r2 + x[numPairs - 1] - 20, cy - 21, 40, 30);
    logoButton.setBounds (juce::roundToInt (0.765f * (float) w), juce::roundToInt (0.125f * (float) h),
                          juce::roundToInt (0.2f * (float) w), juce::roundToInt (0.55f * (float) h));

    versionArea = { (float) (w - 204), (float) (h - 34), 200.0f, 24.0f };
    // Measured in fixed pixels from the right and bottom edges, whereas the wordmark scales with
    // the panel: at w = 1016 the spot covers x 900 to 918, inside the wordmark's 777 to 980.
    // Changing either means checking the other.
    colourMapHotspot = { (float) (w - 116), (float) (h - 55), 18.0f, 18.0f };

    // The constructor's pass had no size to work with, so this call gives the knobs their first
    // opacity, enabled state and stacking. Later layouts repeat it from the same two atomics.
    setChannelEnableStates (
        (BaseAudioProcessor::OutFormat) processor.installedOutFormat.load (std::memory_order_relaxed),
        processor.beamFormingActive.load (std::memory_order_relaxed));
}

void QuonAdvancedPanelComponent::paint (juce::Graphics& g)
{
    PanelComponent::paint (g);

    const int w = getWidth(), h = getHeight();
    const int top = border.getTop();

    if (editAll)
    {
        // The bar lies behind the knobs, since JUCE paints children after their parent. It is
        // placed from the first knob: at w = 1016 it runs from 98 to 648, just short of the
        // edit-all button at 655.
        const auto first = polarKnobs[0].getBounds().toFloat();
        const auto iw = (float) juce::jmax (0, w - border.getLeftAndRight());

        g.setColour (Col_ToggleButtonOn);
        g.fillRoundedRectangle (
            { first.getX() - 10.0f, first.getY() + first.getHeight() / 2.0f - 7.0f, 0.55f * iw, 14.0f }, 7.0f);

        // The bar must not show through a dimmed knob.
        g.setColour (Col_PanelBackground);

        for (auto* child : getChildren())
        {
            if (dynamic_cast<juce::Slider*> (child) == nullptr)
                continue;

            // This is the present opacity in a running fade, not the target. A knob at 0 gets no
            // disc, so once a dimmed pair has settled only its shown knob, at 0.3, masks the bar.
            const auto alpha = child->getAlpha();

            if (alpha > 0.0f && alpha < 1.0f)
                g.fillEllipse (child->getBounds().toFloat().reduced (1.0f));
        }
    }

    g.setColour (Col_PanelBorders);
    g.fillRect (juce::Rectangle<float> ((float) (w - 200), (float) top, 8.0f, (float) (h - border.getTopAndBottom())));

    g.setFont (juce::Font (12.0f));
    g.setColour (juce::Colours::grey);
    g.drawText (juce::String ("VERSION ") + versionText, versionArea, juce::Justification::centred, false);
}

//==============================================================================
void QuonAdvancedPanelComponent::setChannelEnableStates (BaseAudioProcessor::OutFormat format, bool beamFormingOn)
{
    if (getWidth() <= 0 || getHeight() <= 0 || (int) format < 0 || (int) format > 9)
        return;

    std::array<float, numPairs> levels {};

    for (int k = 0; k < numPairs; ++k)
    {
        // With the beamformer on and pair 2 (LS.RS, loudspeaker pair 3) absent from the format,
        // its beam width knob and caption go to 0.3 and its polar knob to 0. A level is never 0,
        // so a target of 0 marks the hidden family, which fadeKnob relies on.
        levels[(size_t) k] = isPairInOutputFormat (loudspeakerPairIndex[k], format) ? 1.0f : dimmedAlpha;
        beamWidthTargets[(size_t) k] = beamFormingOn ? levels[(size_t) k] : 0.0f;
        polarTargets[(size_t) k] = beamFormingOn ? 0.0f : levels[(size_t) k];
    }

    for (int k = 0; k < numPairs; ++k)
        fadeKnob (beamWidthKnobs[(size_t) k], beamWidthTargets[(size_t) k]);

    for (int k = 0; k < numPairs; ++k)
        fadeKnob (polarKnobs[(size_t) k], polarTargets[(size_t) k]);

    for (int k = 0; k < numPairs; ++k)
    {
        captionTargets[(size_t) k] = levels[(size_t) k];
        fader.fadeTo (pairLabels[(size_t) k], levels[(size_t) k]);
    }
}

void QuonAdvancedPanelComponent::fadeKnob (juce::Slider& knob, float target)
{
    // From the start of the fade: a knob that is not fully there takes
    // neither clicks nor focus, and one on its way out goes behind its
    // sibling on the same spot.
    knob.setEnabled (target == 1.0f);

    // Targets come straight from 1, dimmedAlpha or 0 without arithmetic, so the exact comparisons
    // here hold. A dimmed knob is disabled but is not sent back.
    if (target == 0.0f)
        knob.toBack();

    fader.fadeTo (knob, target);
}

void QuonAdvancedPanelComponent::outputFormatChanged (BaseAudioProcessor::OutFormat)
{
    // The installed format, not the argument: both name the same format.
    // The notice comes while the processor works through its queue, so a
    // beamformer change queued after the format has not reached
    // beamFormingActive yet, and the panel may have handled that change
    // already: the parameter itself is never behind.
    const auto beamForming = StateWrites::currentValue (processor.valueTreeState, ParamIds::beamFormingOn) > 0.5f;
    setChannelEnableStates (
        (BaseAudioProcessor::OutFormat) processor.installedOutFormat.load (std::memory_order_relaxed), beamForming);
}

//==============================================================================
void QuonAdvancedPanelComponent::parameterChanged (const juce::String& paramID, float newValue)
{
    parameterFifo.push (paramID, newValue);
}

void QuonAdvancedPanelComponent::handleParameterEntry (const juce::String& paramID, float value, bool restored)
{
    handleParameterChanged (paramID, value, restored);
}

void QuonAdvancedPanelComponent::handleParameterChanged (const juce::String& paramID, float value, bool restored)
{
    // Comes first because the value is cast to an output format or copied to a whole family
    // further down.
    value = processor.sanitisedValue (paramID, value);
    // Shift is read when the entry is handled, not when the knob moved. editAll is the last
    // handled state, so a knob change queued ahead of the edit-all switch is not linked by it.
    const bool linked = ! restored && (editAll || juce::ModifierKeys::currentModifiers.isShiftDown());

    if (paramID == ParamIds::editAllPolars)
    {
        editAll = value > 0.5f;
        repaint();
    }
    else if (linked && isIn (polarParameters(), paramID))
    {
        linkFamily (polarParameters(), paramID, value);
    }
    else if (linked && isIn (beamWidthParameters(), paramID))
    {
        linkFamily (beamWidthParameters(), paramID, value);
    }
    else if (paramID == ParamIds::outputFormat)
    {
        // Takes the format from the entry and the beamformer's state from the processor; the next
        // branch does the reverse. Each thus uses the entry's value for the setting that changed.
        setChannelEnableStates ((BaseAudioProcessor::OutFormat) (int) value,
                                processor.beamFormingActive.load (std::memory_order_relaxed));
    }
    else if (paramID == ParamIds::beamFormingOn)
    {
        setChannelEnableStates (
            (BaseAudioProcessor::OutFormat) processor.installedOutFormat.load (std::memory_order_relaxed),
            value > 0.5f);
    }
}

void QuonAdvancedPanelComponent::linkFamily (const std::array<const juce::String*, numPairs>& family,
                                             const juce::String& cause, float value)
{
    auto& state = processor.valueTreeState;
    // Opened before the first write and closed when the method returns, so the alignment and the
    // copies both fall inside it. Otherwise the copies would be queued as fresh knob changes for
    // this panel.
    const PanelParameterFifo::OwnWriteScope ownWrites (parameterFifo);

    // The cause first: changes made through the parameter object reach the
    // tree only with the state object's deferred flush, which could land in
    // another undo transaction than the copies.
    StateWrites::alignWithCurrentValue (state, cause, state.undoManager);

    // Every member that differs, the cause too: its current value may be
    // another edit's copy, written after this change was queued.
    for (auto* id : family)
        StateWrites::writeValue (state, *id, value, state.undoManager);
}

//==============================================================================
void QuonAdvancedPanelComponent::mouseUp (const juce::MouseEvent& e)
{
    // An event may carry another component's coordinates, so the position is converted first. Only
    // the point of release is tested.
    if (colourMapHotspot.contains (e.getEventRelativeTo (this).position))
        openColourMapMenu();
}

ColourMapMenu QuonAdvancedPanelComponent::buildColourMapMenu()
{
    return ColourMapMenu (processor.colourMapIndex.load (std::memory_order_relaxed), getLookAndFeel());
}

void QuonAdvancedPanelComponent::openColourMapMenu()
{
    // A local menu is enough although it is shown asynchronously: JUCE's menu window works on
    // copies of the items.
    auto menu = buildColourMapMenu();
    showColourMapMenu (menu);
}

void QuonAdvancedPanelComponent::showColourMapMenu (ColourMapMenu& menu)
{
    // forComponent holds a weak reference to the panel, which is how menuCallback can come to
    // receive a null pointer.
    menu.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (menuCallback, this));
}

void QuonAdvancedPanelComponent::menuCallback (int result, QuonAdvancedPanelComponent* panel)
{
    // A menu closed without a choice answers 0, which the lower bound rejects.
    if (panel == nullptr || result < 1 || result > ColourMapMenu::numItems)
        return;

    // Result 5 stores map 4. The store comes first because applyColourMapToViews is given no
    // index.
    panel->processor.colourMapIndex.store (result - 1, std::memory_order_relaxed);
    panel->processor.applyColourMapToViews();
}
