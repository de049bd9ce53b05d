// The advanced panel at 750 x 113 on a real processor: layout, frame,
// separator and version caption; the buttons' colours and pictures and the
// wordmark that takes no clicks; the knobs' colours and range; the enable
// states of all ten formats with the beamformer off and on, from parameter
// changes and from the processor's format notice; faded-out knobs that take
// neither clicks nor focus; the edit-all bar; the panel's registrations over
// its lifetime; bad sizes and values; the allocation-free callback.
#include "panels_fixture.h"

#include "editor/FreeTypeFaces.h"
#include "tests/support/alloc_counter.h"

#include <limits>
#include <thread>

using edtest::mouseEvent;
using edtest::storedAlpha;

namespace
{
using R = juce::Rectangle<int>;
using F = juce::Rectangle<float>;
using Panel = QuonAdvancedPanelComponent;
using namespace QuonColourScheme;

// Which pairs each format has (x = active): L.R C LS.RS RLS.RRS FLU.FRU RLU.RRU.
const char* const activePairs[] = { "......", "......", ".x....", "x.....", "xxx...",
                                    "xxxx..", "xxx.x.", "xxxxx.", "xxx.xx", "xxxxxx" };

const char* const formatNames[] = {
    "FuMa", "AmbiX", "Mono", "Stereo", "5.1", "7.1", "5.1.2", "7.1.2", "5.1.4", "7.1.4"
};

bool isInside (const juce::Component* c, const juce::Component& ancestor)
{
    return c != nullptr && (c == &ancestor || ancestor.isParentOf (c));
}

class Advanced : public edtest::PanelsFixture
{
protected:
    // Sets format and beamformer as a host does and lets everything settle.
    void setState (int format, bool beamFormingOn)
    {
        automate (ParamIds::outputFormat, (float) format);
        automate (ParamIds::beamFormingOn, beamFormingOn ? 1.0f : 0.0f);
        settle();
    }

    // Every knob and caption as the table says, faded and stacked.
    void expectStates (int format, bool beamFormingOn)
    {
        auto& p = *advanced;
        for (int k = 0; k < Panel::numPairs; ++k)
        {
            SCOPED_TRACE ("pair " + std::to_string (k));
            const float level = activePairs[format][k] == 'x' ? 1.0f : 0.3f;
            const float widthTarget = beamFormingOn ? level : 0.0f;
            const float polarTarget = beamFormingOn ? 0.0f : level;
            auto& width = p.beamWidthKnobs[(size_t) k];
            auto& polar = p.polarKnobs[(size_t) k];

            EXPECT_EQ (p.getBeamWidthTarget (k), widthTarget);
            EXPECT_EQ (p.getPolarTarget (k), polarTarget);
            EXPECT_EQ (width.getAlpha(), storedAlpha (widthTarget));
            EXPECT_EQ (polar.getAlpha(), storedAlpha (polarTarget));
            EXPECT_EQ (width.isEnabled(), widthTarget == 1.0f);
            EXPECT_EQ (polar.isEnabled(), polarTarget == 1.0f);

            // The family on show lies over the other one.
            const int widthIndex = p.getIndexOfChildComponent (&width);
            const int polarIndex = p.getIndexOfChildComponent (&polar);
            EXPECT_EQ (widthIndex < polarIndex, ! beamFormingOn);

            EXPECT_EQ (p.getCaptionTarget (k), level);
            EXPECT_EQ (p.pairLabels[(size_t) k].getAlpha(), storedAlpha (level));
            EXPECT_TRUE (p.pairLabels[(size_t) k].isEnabled());
        }
    }

    std::vector<juce::Component*> focusable()
    {
        juce::KeyboardFocusTraverser traverser;
        return traverser.getAllComponents (advanced.get());
    }

    // A drag around the knob from 12 to 9 o'clock, as the mouse makes it.
    static void dragAcross (juce::Slider& knob)
    {
        const juce::Point<float> from (28.0f, 4.0f), to (4.0f, 28.0f);
        knob.mouseDown (mouseEvent (knob, from, from));
        knob.mouseDrag (mouseEvent (knob, to, from));
        knob.mouseUp (mouseEvent (knob, to, from));
    }
};
} // namespace

//==============================================================================
TEST_F (Advanced, LayoutAt750By113)
{
    openAdvanced();
    auto& p = *advanced;
    EXPECT_EQ (p.border, juce::BorderSize<int> (0, 8, 8, 8));

    const int centres[] = { 125, 190, 255, 320, 385, 450 };
    const char* const captions[] = { "L.R", "C", "LS.RS", "RLS.RRS", "FLU.FRU", "RLU.RRU" };
    for (int k = 0; k < Panel::numPairs; ++k)
    {
        EXPECT_EQ (p.beamWidthKnobs[(size_t) k].getBounds(), R (centres[k] - 28, 18, 56, 56)) << k;
        EXPECT_EQ (p.polarKnobs[(size_t) k].getBounds(), R (centres[k] - 28, 18, 56, 56)) << k;
        EXPECT_EQ (p.pairLabels[(size_t) k].getBounds(), R (centres[k] - 56, 79, 112, 14)) << k;
        EXPECT_EQ (p.pairLabels[(size_t) k].getText(), captions[k]);
        EXPECT_EQ (p.pairLabels[(size_t) k].getJustificationType(), juce::Justification (juce::Justification::centred));
    }
    EXPECT_EQ (p.beamFormingButton.getBounds(), R (19, 24, 57, 44));
    EXPECT_EQ (p.editAllButton.getBounds(), R (500, 31, 40, 30));
    EXPECT_EQ (p.logoButton.getBounds(), R (574, 14, 150, 62));
    EXPECT_EQ (p.versionArea, F (546.0f, 79.0f, 200.0f, 24.0f));
    EXPECT_EQ (p.colourMapHotspot, F (634.0f, 58.0f, 18.0f, 18.0f));

    // Children as added: the buttons, the beam widths, the polar knobs, the
    // captions, the wordmark (before any layout sends a knob back).
    edtest::RecordingAdvancedPanel unsized (processor);
    std::vector<juce::Component*> order { &unsized.editAllButton, &unsized.beamFormingButton };
    for (auto& knob : unsized.beamWidthKnobs)
        order.push_back (&knob);
    for (auto& knob : unsized.polarKnobs)
        order.push_back (&knob);
    for (auto& label : unsized.pairLabels)
        order.push_back (&label);
    order.push_back (&unsized.logoButton);
    ASSERT_EQ (unsized.getNumChildComponents(), (int) order.size());
    for (int i = 0; i < (int) order.size(); ++i)
    {
        EXPECT_EQ (unsized.getChildComponent (i), order[(size_t) i]) << i;
        EXPECT_TRUE (order[(size_t) i]->isVisible()) << i;
    }
    EXPECT_EQ (p.editAllButton.getName(), "editAll");
    EXPECT_EQ (p.beamFormingButton.getName(), "bf");
    EXPECT_EQ (p.logoButton.getName(), "logo");
    EXPECT_EQ (p.editAllButton.getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_EQ (p.beamFormingButton.getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_EQ (p.logoButton.getStyle(), juce::DrawableButton::ImageFitted);
}

// The frame (none on top), the separator and the version caption; the bar
// and the discs only while edit-all is on.
TEST_F (Advanced, Painting)
{
    openAdvanced();
    ASSERT_TRUE (advanced->editAll) << "edit-all is on by default";
    auto image = guitest::sentinelImage (750, 113);
    {
        juce::Graphics g (image);
        advanced->paint (g);
    }
    const juce::Colour sentinel (0xff123456);
    GUITEST_EXPECT_PIXEL (image, 3, 50, Col_PanelBorders, 0);
    GUITEST_EXPECT_PIXEL (image, 746, 50, Col_PanelBorders, 0);
    GUITEST_EXPECT_PIXEL (image, 300, 110, Col_PanelBorders, 0);
    GUITEST_EXPECT_PIXEL (image, 300, 0, sentinel, 0);
    GUITEST_EXPECT_PIXEL (image, 549, 50, sentinel, 0);
    GUITEST_EXPECT_PIXEL (image, 550, 0, Col_PanelBorders, 0);
    GUITEST_EXPECT_PIXEL (image, 557, 104, Col_PanelBorders, 0);
    GUITEST_EXPECT_PIXEL (image, 558, 50, sentinel, 0);

    auto record = [this]
    {
        auto recorder = std::make_unique<guitest::RecordingContext> (advanced->getLocalBounds());
        juce::Graphics g (*recorder);
        advanced->paint (g);
        return recorder;
    };

    // Stereo with the beamformer off: L.R's polar knob at 1, the other five
    // at 0.3 (each gets a disc), the beam widths at 0 (none).
    auto recorder = record();
    std::vector<F> bars, discs;
    for (const auto& fill : recorder->fills)
    {
        if (fill.colour() == Col_ToggleButtonOn)
            bars.push_back (fill.bounds);
        if (fill.colour() == Col_PanelBackground)
            discs.push_back (fill.bounds);
    }
    ASSERT_EQ (bars.size(), 1u);
    EXPECT_NEAR (bars[0].getX(), 87.0f, 1.0e-3f);
    EXPECT_NEAR (bars[0].getY(), 39.0f, 1.0e-3f);
    EXPECT_NEAR (bars[0].getWidth(), 403.7f, 1.0e-3f);
    EXPECT_NEAR (bars[0].getHeight(), 14.0f, 1.0e-3f);
    ASSERT_EQ (discs.size(), 5u);
    for (int k = 1; k < Panel::numPairs; ++k)
    {
        const auto expected = advanced->polarKnobs[(size_t) k].getBounds().toFloat().reduced (1.0f);
        EXPECT_NEAR (discs[(size_t) k - 1].getX(), expected.getX(), 0.01f);
        EXPECT_NEAR (discs[(size_t) k - 1].getWidth(), expected.getWidth(), 0.01f);
    }

    // The caption: "VERSION 1.0.2" in grey at height 12, centred in its area.
    ASSERT_EQ (recorder->runs.size(), 1u);
    const auto& run = recorder->runs[0];
    EXPECT_EQ (run.text(), "VERSION1.0.2"); // a space draws no glyph
    EXPECT_EQ (run.colour(), juce::Colours::grey);
    EXPECT_FLOAT_EQ (run.height(), 12.0f);
    const auto* face = dynamic_cast<FreeTypeTypeface*> (run.typeface.get());
    ASSERT_NE (face, nullptr) << run.typefaceName();
    EXPECT_EQ (face->getEntryName(), "Roboto Regular");
    EXPECT_NEAR (run.bounds().getCentreX(), advanced->versionArea.getCentreX(), 1.0f);
    EXPECT_NEAR (run.bounds().getCentreY(), advanced->versionArea.getCentreY(), 1.0f);

    // Edit-all off: no bar, no discs.
    automate (ParamIds::editAllPolars, 0.0f);
    settle();
    ASSERT_FALSE (advanced->editAll);
    recorder = record();
    for (const auto& fill : recorder->fills)
    {
        EXPECT_NE (fill.colour(), Col_ToggleButtonOn);
        EXPECT_NE (fill.colour(), Col_PanelBackground);
    }
}

//==============================================================================
TEST_F (Advanced, ButtonsAndWordmark)
{
    openAdvanced();
    auto& p = *advanced;

    auto& editAll = p.editAllButton;
    EXPECT_EQ (editAll.findColour (juce::TextButton::buttonColourId), juce::Colours::transparentBlack);
    EXPECT_EQ (editAll.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xffb5985b));
    EXPECT_EQ (editAll.findColour (juce::TextButton::textColourOffId), juce::Colours::lightgrey);
    EXPECT_EQ (editAll.findColour (juce::TextButton::textColourOnId), juce::Colours::white);
    EXPECT_TRUE (editAll.getClickingTogglesState());
    EXPECT_TRUE (p.beamFormingButton.getClickingTogglesState());

    // The four button drawings show in the toggle colour where they were
    // black; each button has one picture for every state while off and its
    // on picture for every state while on.
    for (juce::DrawableButton* button : { &p.editAllButton, static_cast<juce::DrawableButton*> (&p.beamFormingButton) })
    {
        SCOPED_TRACE (button->getName());
        for (const bool on : { false, true })
        {
            button->setToggleState (on, juce::dontSendNotification);
            auto* normal = button->getNormalImage();
            ASSERT_NE (normal, nullptr);
            ASSERT_NE (button->getOverImage(), nullptr);
            ASSERT_NE (button->getDownImage(), nullptr);
            // Off: pictures of its own for over and down; on: the on picture
            // for every state, there being no other on picture.
            EXPECT_EQ (button->getOverImage() == normal, on);
            EXPECT_EQ (button->getDownImage() == normal, on);
            button->setEnabled (false);
            juce::Component* shown = nullptr;
            for (auto* child : button->getChildren())
                if (dynamic_cast<juce::Drawable*> (child) != nullptr)
                    shown = child;
            ASSERT_NE (shown, nullptr);
            EXPECT_EQ (shown == normal, on) << "disabled";
            button->setEnabled (true);

            auto image = guitest::sentinelImage (595, 312, juce::Colours::transparentBlack);
            {
                juce::Graphics g (image);
                normal->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
            }
            int gold = 0, dark = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto c = image.getPixelAt (x, y);
                    if (c.getAlpha() < 128)
                        continue;
                    gold += guitest::near (c.withAlpha ((juce::uint8) 255), Col_ToggleButtonOn, 8) ? 1 : 0;
                    dark += c.getRed() < 60 && c.getGreen() < 60 && c.getBlue() < 60 ? 1 : 0;
                }
            EXPECT_GT (gold, 100) << (on ? "on" : "off");
            EXPECT_EQ (dark, 0) << (on ? "on" : "off");
        }
    }

    // The on and off pictures differ, and the clicks reach the attachments.
    EXPECT_EQ (value (ParamIds::editAllPolars), 1.0f);
    edtest::OutputsRig::click (p.editAllButton);
    EXPECT_EQ (value (ParamIds::editAllPolars), 0.0f);

    // The wordmark ignores the mouse, so the panel gets every click on it.
    bool clicks = true, childClicks = true;
    p.logoButton.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
    EXPECT_FALSE (childClicks);
    EXPECT_EQ (p.getComponentAt (640, 60), &p);
    EXPECT_EQ (p.getComponentAt (600, 30), &p);
    EXPECT_NE (p.logoButton.getNormalImage(), nullptr);
}

// The knob colours: the fill is the pair colour; the track is the pair
// colour at saturation 0.3, stored in 8 bits, then brighter by 0.2, against
// Python's colorsys:
//   h, s, v = colorsys.rgb_to_hsv(r, g, b)
//   k = round(255 * c) for c in colorsys.hsv_to_rgb(h, 0.3, v)
//   int(255 - (255 - k) / 1.2)
TEST_F (Advanced, KnobColoursAndRange)
{
    openAdvanced();
    struct Row
    {
        juce::Colour pair;
        int r, g, b;
    };
    const Row rows[] = {
        { Col_LRPolar, 245, 185, 202 },     { Col_CentrePolar, 164, 185, 142 },   { Col_LsRsPolar, 230, 187, 249 },
        { Col_RLsRRsPolar, 215, 174, 163 }, { Col_flu_fru_Polar, 243, 216, 183 }, { Col_rlu_rru_Polar, 148, 193, 184 },
    };

    for (int k = 0; k < Panel::numPairs; ++k)
    {
        for (auto* knob : { &advanced->beamWidthKnobs[(size_t) k], &advanced->polarKnobs[(size_t) k] })
        {
            SCOPED_TRACE (k);
            EXPECT_EQ (knob->findColour (juce::Slider::rotarySliderFillColourId), rows[k].pair);
            const auto track = knob->findColour (juce::Slider::trackColourId);
            EXPECT_NEAR (track.getRed(), rows[k].r, 1);
            EXPECT_NEAR (track.getGreen(), rows[k].g, 1);
            EXPECT_NEAR (track.getBlue(), rows[k].b, 1);
            EXPECT_EQ (track.getAlpha(), 255);

            EXPECT_EQ (knob->getSliderStyle(), juce::Slider::Rotary);
            EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::TextBoxBelow);
            const auto rotary = knob->getRotaryParameters();
            EXPECT_FLOAT_EQ (rotary.startAngleRadians, juce::MathConstants<float>::pi);
            EXPECT_FLOAT_EQ (rotary.endAngleRadians, 3.0f * juce::MathConstants<float>::pi);
            EXPECT_TRUE (rotary.stopAtEnd);
        }
    }

    // The attachments: each knob moves its own parameter.
    automate (ParamIds::centre_Polar, 0.25f);
    automate (ParamIds::rlu_rru_BeamWidth, 0.6f);
    settle();
    EXPECT_DOUBLE_EQ (advanced->polarKnobs[1].getValue(), 0.25);
    EXPECT_NEAR (advanced->beamWidthKnobs[5].getValue(), 0.6, 1.0e-6);
}

//==============================================================================
// Every format with the beamformer off and on: the family on show at 1 where
// the format has the pair and 0.3 where not, enabled only at 1; the other
// family at 0, disabled and behind; captions at the pair's level. The
// processor's notice of the installed format gives the same states.
TEST_F (Advanced, EnableStatesInEveryFormat)
{
    openAdvanced();

    for (int format = 0; format < 10; ++format)
    {
        for (const bool beamFormingOn : { false, true })
        {
            SCOPED_TRACE (std::string (formatNames[format]) + (beamFormingOn ? ", beamformer on" : ", beamformer off"));
            setState (format, beamFormingOn);
            ASSERT_EQ (processor.installedOutFormat.load(), format);
            ASSERT_EQ (processor.beamFormingActive.load(), beamFormingOn);
            expectStates (format, beamFormingOn);

            // From the processor's notice alone, after a layout to other states.
            advanced->setChannelEnableStates (BaseAudioProcessor::Out7_1_4, ! beamFormingOn);
            fader.completeAll();
            advanced->outputFormatChanged ((BaseAudioProcessor::OutFormat) format);
            fader.completeAll();
            expectStates (format, beamFormingOn);

            // And from a layout pass.
            advanced->setChannelEnableStates (BaseAudioProcessor::OutMono, ! beamFormingOn);
            fader.completeAll();
            advanced->resized();
            fader.completeAll();
            expectStates (format, beamFormingOn);
        }
    }
}

// A host (or a load) changes format and beamformer together: the panel ends
// in the right states whichever of its queue and the processor's is drained
// first.
TEST_F (Advanced, FormatAndBeamformerTogetherInEitherDrainOrder)
{
    openAdvanced();
    struct Row
    {
        int format;
        bool beamFormingOn;
    };
    const Row rows[] = { { BaseAudioProcessor::Out7_1, true },
                         { BaseAudioProcessor::OutStereo, false },
                         { BaseAudioProcessor::Out5_1_4, true },
                         { BaseAudioProcessor::OutBFormatAmbiX, false } };

    for (const bool panelFirst : { true, false })
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (std::string (formatNames[row.format]) + (panelFirst ? ", panel first" : ", processor first"));
            automate (ParamIds::outputFormat, (float) row.format);
            automate (ParamIds::beamFormingOn, row.beamFormingOn ? 1.0f : 0.0f);

            if (panelFirst)
                advanced->parameterFifo.drain();
            processor.applyPendingChangesNow();
            advanced->parameterFifo.drain();
            fader.completeAll();

            expectStates (row.format, row.beamFormingOn);
        }
    }
}

TEST_F (Advanced, FadesAreTheEditorsFade)
{
    openAdvanced();
    const auto first = fader.requests.size();
    setState (5, true);
    ASSERT_GT (fader.requests.size(), first);

    for (size_t i = first; i < fader.requests.size(); ++i)
    {
        const auto& request = fader.requests[i];
        EXPECT_EQ (request.milliseconds, 250);
        EXPECT_FALSE (request.useProxy);
        EXPECT_EQ (request.startSpeed, 0.5);
        EXPECT_EQ (request.endSpeed, 0.5);
        ASSERT_NE (request.component.getComponent(), nullptr);
        EXPECT_EQ (request.bounds, request.component->getBounds());
    }
}

// Stereo, beamformer off: only the L.R polar knob is at 1 and enabled. The
// beam-width knobs, at 0, take neither a click nor the keyboard focus, from
// the start of their fade on.
TEST_F (Advanced, FadedOutKnobsTakeNoClicksAndNoFocus)
{
    setState (BaseAudioProcessor::Out7_1_4, true);
    openAdvanced();
    expectStates (BaseAudioProcessor::Out7_1_4, true);

    // A knob's value box asks for the focus once the knob's enablement has
    // gone back and forth; here every box asks from the start.
    for (auto* family : { &advanced->beamWidthKnobs, &advanced->polarKnobs })
        for (auto& knob : *family)
            for (auto* child : knob.getChildren())
                child->setWantsKeyboardFocus (true);

    // With the beamformer on, the beam widths take both.
    const auto before = focusable();
    EXPECT_TRUE (std::any_of (before.begin(), before.end(),
                              [this] (auto* c) { return isInside (c, advanced->beamWidthKnobs[0]); }));

    automate (ParamIds::outputFormat, (float) BaseAudioProcessor::OutStereo);
    automate (ParamIds::beamFormingOn, 0.0f);
    drainPanels();
    processor.applyPendingChangesNow();
    ASSERT_TRUE (fader.isAnimating (advanced->beamWidthKnobs[0]));

    for (const bool faded : { false, true })
    {
        SCOPED_TRACE (faded ? "after the fade" : "during the fade");
        if (faded)
            fader.completeAll();

        for (int k = 0; k < Panel::numPairs; ++k)
        {
            auto& width = advanced->beamWidthKnobs[(size_t) k];
            EXPECT_FALSE (width.isEnabled());

            const auto centre = width.getBounds().getCentre();
            EXPECT_FALSE (isInside (advanced->getComponentAt (centre), width)) << k;

            const auto widthBefore = width.getValue();
            dragAcross (width);
            EXPECT_EQ (width.getValue(), widthBefore) << k;
        }

        for (auto* c : focusable())
            for (auto& width : advanced->beamWidthKnobs)
                EXPECT_FALSE (isInside (c, width)) << c->getName();

        // Only L.R's polar knob takes a drag.
        EXPECT_TRUE (advanced->polarKnobs[0].isEnabled());
        for (int k = 1; k < Panel::numPairs; ++k)
            EXPECT_FALSE (advanced->polarKnobs[(size_t) k].isEnabled()) << k;
    }

    const auto polarBefore = advanced->polarKnobs[0].getValue();
    dragAcross (advanced->polarKnobs[0]);
    EXPECT_NE (advanced->polarKnobs[0].getValue(), polarBefore) << "an enabled knob takes the same drag";
    EXPECT_TRUE (
        isInside (advanced->getComponentAt (advanced->polarKnobs[0].getBounds().getCentre()), advanced->polarKnobs[0]));
}

//==============================================================================
// The panel registers with the processor once and leaves nothing behind.
TEST_F (Advanced, RegistrationsOverItsLifetime)
{
    const int listenersBefore = processor.listeners.size();
    openAdvanced();
    EXPECT_EQ (processor.listeners.size(), listenersBefore + 1);
    EXPECT_TRUE (processor.listeners.contains (advanced.get()));

    // The processor's notice arrives after a real change of format.
    setState (BaseAudioProcessor::Out5_1, false);
    advanced->setChannelEnableStates (BaseAudioProcessor::OutMono, false);
    fader.completeAll();
    setState (BaseAudioProcessor::Out7_1, false);
    expectStates (BaseAudioProcessor::Out7_1, false);

    advanced.reset();
    EXPECT_EQ (processor.listeners.size(), listenersBefore);

    // Later changes of every kind reach nothing of the panel (ASan shows a
    // use after free otherwise).
    setState (BaseAudioProcessor::Out7_1_4, true);
    automate (ParamIds::leftRight_Polar, 0.2f);
    automate (ParamIds::editAllPolars, 0.0f);
    processor.applyPendingChangesNow();
    EXPECT_EQ (processor.installedOutFormat.load(), BaseAudioProcessor::Out7_1_4);
}

// Without a size the panel lays out nothing and fades nothing; formats
// outside the table change nothing.
TEST_F (Advanced, BadSizesAndValues)
{
    advanced = std::make_unique<edtest::RecordingAdvancedPanel> (processor);
    const auto requests = fader.requests.size();
    advanced->setChannelEnableStates (BaseAudioProcessor::Out7_1, true);
    advanced->setBounds (0, 0, 0, 113);
    advanced->setBounds (0, 0, 750, 0);
    EXPECT_EQ (fader.requests.size(), requests);
    EXPECT_TRUE (advanced->polarKnobs[0].getBounds().isEmpty());
    EXPECT_TRUE (advanced->colourMapHotspot.isEmpty());

    advanced->setBounds (0, 0, 750, 113);
    fader.completeAll();
    expectStates (BaseAudioProcessor::OutStereo, false);

    const auto laidOut = fader.requests.size();
    advanced->setChannelEnableStates ((BaseAudioProcessor::OutFormat) 10, true);
    advanced->setChannelEnableStates ((BaseAudioProcessor::OutFormat) -1, true);
    EXPECT_EQ (fader.requests.size(), laidOut);

    // Values that are no number count as the parameter's default (Stereo,
    // beamformer off); values past the range as its end.
    advanced->handleParameterChanged (ParamIds::outputFormat, std::numeric_limits<float>::quiet_NaN(), false);
    fader.completeAll();
    expectStates (BaseAudioProcessor::OutStereo, false);
    advanced->handleParameterChanged (ParamIds::outputFormat, 42.0f, false);
    fader.completeAll();
    expectStates (BaseAudioProcessor::Out7_1_4, false);

    // A narrow panel has fewer columns; the others sit at 0.
    advanced->setBounds (0, 0, 150, 113);
    EXPECT_EQ (advanced->polarKnobs[3].getX(), 134 - 28);
    EXPECT_EQ (advanced->polarKnobs[4].getX(), -28);
    EXPECT_EQ (advanced->polarKnobs[5].getX(), -28);
}

//==============================================================================
TEST_F (Advanced, TheListenerCallbackAllocatesNothing)
{
    openAdvanced();
    const juce::String* ids[] = { &ParamIds::outputFormat, &ParamIds::beamFormingOn,    &ParamIds::editAllPolars,
                                  &ParamIds::ls_rs_Polar,  &ParamIds::centre_BeamWidth, &ParamIds::inputTrim };
    long allocations = -1;

    std::thread audio (
        [&]
        {
            testsupport::AllocationScope scope;
            for (int i = 0; i < 100000; ++i)
                advanced->parameterChanged (*ids[i % 6], (float) (i % 2));
            allocations = scope.allocations();
        });
    audio.join();

    EXPECT_EQ (allocations, 0);
    advanced->parameterFifo.drain();
}
