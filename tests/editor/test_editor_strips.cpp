// The pair strips, the B-format strip and the mute button.
//
// Strips at the outputs panel's column width: the layout, what they show
// (one meter for C and LFE, the slider in front of the meters), their
// colours against an independent HSV computation, the slider's first value
// from the parameter (not from the lagging tree), the rule that enables the
// mute button, and the B-format strip's labels. The mute button: clicks by
// state, painting by enablement, state, blink phase and press, a burst of
// values shown as its last, and its first state from the parameter.
#include "editor/MuteButton.h"
#include "editor_fixture.h"
#include "processor/PairRoles.h"

#include <thread>

using edtest::OutputsFixture;
using edtest::valueOf;

namespace
{
using R = juce::Rectangle<int>;

// Counts by dynamic type among the direct children, so a meter that exists as a member of the
// strip but was never added to it is not counted. This is how the pair-strip test tells a
// one-meter strip from a two-meter strip.
int meterChildren (const juce::Component& c)
{
    int n = 0;
    for (auto* child : c.getChildren())
        n += dynamic_cast<BarGraphComponentValue*> (child) != nullptr ? 1 : 0;
    return n;
}

// Counts the notifications of every host parameter.
struct NotificationCounter : juce::AudioProcessorValueTreeState::Listener
{
    // Registers itself for every parameter ID in the host order and unregisters through the same
    // list in the destructor. The processor must therefore outlive the counter.
    explicit NotificationCounter (BaseAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.parametersInHostOrder)
            processor.valueTreeState.addParameterListener (parameter->paramID, this);
    }
    ~NotificationCounter() override
    {
        for (auto* parameter : processor.parametersInHostOrder)
            processor.valueTreeState.removeParameterListener (parameter->paramID, this);
    }
    void parameterChanged (const juce::String&, float) override { ++count; }

    BaseAudioProcessor& processor;
    // Atomic because a parameter listener is called on whatever thread sets the value, not only on
    // the message thread.
    std::atomic<int> count { 0 };
};

class Strips : public OutputsFixture
{
};
} // namespace

TEST_F (Strips, LayoutAtTheColumnWidth)
{
    open();
    auto& s = strip (0);
    // All bounds below are worked out for this width. If the panel's columns change, stop here
    // instead of reporting every rectangle.
    ASSERT_EQ (s.getWidth(), 65);

    EXPECT_EQ (s.nameLabel.getBounds(), R (0, 7, 65, 14));
    EXPECT_EQ (s.levelSlider.getBounds(), R (9, 18, 64, 118));
    EXPECT_EQ (s.leftMeter.getBounds(), R (15, 30, 3, 76));
    EXPECT_EQ (s.rightMeter.getBounds(), R (26, 30, 3, 76));
    EXPECT_EQ (s.soloButton.getBounds(), R (15, 138, 15, 15));
    EXPECT_EQ (s.muteButton.getBounds(), R (35, 138, 15, 15));

    // Later children lie in front: the slider covers both meters.
    EXPECT_GT (s.getIndexOfChildComponent (&s.levelSlider), s.getIndexOfChildComponent (&s.rightMeter));
    EXPECT_GT (s.getIndexOfChildComponent (&s.levelSlider), s.getIndexOfChildComponent (&s.leftMeter));
    // With the numbers above, the slider covers x 9 to 73 and y 18 to 136, and the right meter x
    // 26 to 29 and y 30 to 106. The order of the children therefore decides what is seen there.
    EXPECT_TRUE (s.levelSlider.getBounds().contains (s.rightMeter.getBounds()));

    auto& b = panel->bFormatStrip;
    ASSERT_EQ (b.getWidth(), 65);
    // Each label is as wide as the strip but shifted, so that its centre falls on its meter's
    // centre. For the first pair, -20 + 65 / 2 and 11 + 3 / 2 both give 12.5. The overlap is
    // harmless only as long as the text is centred, which the loop checks too.
    const int meterX[] = { 11, 24, 37, 50 }, labelX[] = { -20, -7, 6, 19 };
    BarGraphComponentValue* meters[] = { &b.meter1, &b.meter2, &b.meter3, &b.meter4 };
    juce::Label* labels[] = { &b.label1, &b.label2, &b.label3, &b.label4 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (meters[i]->getBounds(), R (meterX[i], 30, 3, 76)) << i;
        EXPECT_EQ (labels[i]->getBounds(), R (labelX[i], 7, 65, 14)) << i;
        EXPECT_EQ (labels[i]->getJustificationType(), juce::Justification::centred);
    }
    // These are the same meter ids that the L.R and LS.RS pair strips use, so the B-format strip
    // reads its four signals from those slots.
    EXPECT_EQ (b.meter1.index, LeftOutputMeter);
    EXPECT_EQ (b.meter2.index, RightOutputMeter);
    EXPECT_EQ (b.meter3.index, LsOutputMeter);
    EXPECT_EQ (b.meter4.index, RsOutputMeter);
}

TEST_F (Strips, WhatEachPairStripShows)
{
    open();
    struct Row
    {
        const char* name;
        MeterIds left, right;
        juce::uint32 colour, textBox; // text box: python colorsys, 40 % then saturation x 0.85
        int meters;
    };
    // The rows of C and LFE still name a right meter id. The member exists and keeps that index,
    // but the strip does not add it as a child, hence the 1 in the last column.
    const Row rows[] = {
        { "L.R", LeftOutputMeter, RightOutputMeter, 0xfff4507f, 0xff612a39, 2 },
        { "C", CentreOutputMeter, InputMeter1, 0xff61ac17, 0xff2a4412, 1 },
        { "LFE", LfeOutputMeter, InputMeter1, 0xff3081b8, 0xff1b3649, 1 },
        { "LS.RS", LsOutputMeter, RsOutputMeter, 0xffcc64f8, 0xff543163, 2 },
        { "RLS.RRS", RlsOutputMeter, RrsOutputMeter, 0xffcf5f41, 0xff522d22, 2 },
        { "FLU.FRU", FluOutputMeter, FruOutputMeter, 0xfff19b2c, 0xff60431d, 2 },
        { "RLU.RRU", RluOutputMeter, RruOutputMeter, 0xff5cb5a3, 0xff294842, 2 },
    };

    for (int k = 0; k < 7; ++k)
    {
        const auto& row = rows[k];
        auto& s = strip (k);
        SCOPED_TRACE (row.name);
        EXPECT_EQ (s.nameLabel.getText(), row.name);
        // The strips run in the processor's pair order.
        EXPECT_EQ (s.muteId, *loudspeakerPairs()[(size_t) k].muteId);
        // Solo and level ids are built from the pair's prefix, while the mute id is compared
        // through the pointer in the pair table. A strip in the wrong place fails on all three.
        EXPECT_EQ (s.soloId, juce::String (loudspeakerPairs()[(size_t) k].prefix) + "Solo");
        EXPECT_EQ (s.levelId, juce::String (loudspeakerPairs()[(size_t) k].prefix) + "Level");
        EXPECT_EQ (s.leftMeter.index, row.left);
        EXPECT_EQ (s.rightMeter.index, row.right);
        EXPECT_EQ (meterChildren (s), row.meters);
        // Checks which meter is left out, since the count alone would also pass with the left one
        // missing.
        EXPECT_EQ (s.rightMeter.getParentComponent() == &s, row.meters == 2);

        EXPECT_EQ (s.levelSlider.getSliderStyle(), juce::Slider::LinearVertical);
        EXPECT_EQ (s.levelSlider.findColour (juce::Slider::trackColourId), juce::Colour (row.colour));
        // The table's colours come from a separate computation, so each channel may differ by one
        // through rounding. For L.R the largest channel is 0xf4 = 244; 40 % of it is 97.6, and the
        // table holds 0x61 = 97.
        EXPECT_PRED3 (guitest::near, s.levelSlider.findColour (juce::Slider::textBoxBackgroundColourId),
                      juce::Colour (row.textBox), 1);
        EXPECT_EQ (s.levelSlider.getComponentID(), "ChannelGain");
        EXPECT_EQ (s.levelSlider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
        EXPECT_TRUE (s.levelSlider.isTextBoxEditable());
        EXPECT_EQ (s.levelSlider.getTextBoxWidth(), 128);
        EXPECT_EQ (s.levelSlider.getTextBoxHeight(), 14);
        EXPECT_EQ (s.nameLabel.findColour (juce::Label::backgroundColourId), juce::Colours::transparentBlack);

        EXPECT_EQ (s.soloButton.getButtonText(), "S");
        EXPECT_TRUE (s.soloButton.getClickingTogglesState());
        EXPECT_EQ (s.soloButton.getComponentID(), "MS");
        EXPECT_EQ (s.soloButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0x26000000));
        EXPECT_EQ (s.soloButton.findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff05954f));
        EXPECT_EQ (s.soloButton.findColour (juce::TextButton::textColourOffId), juce::Colours::lightgrey);
        EXPECT_EQ (s.soloButton.findColour (juce::TextButton::textColourOnId), juce::Colours::white);
        EXPECT_EQ (s.muteButton.getButtonText(), "M");
        EXPECT_EQ (s.muteButton.getComponentID(), "MS");
        EXPECT_EQ (s.muteButton.findColour (juce::TextButton::textColourOffId), juce::Colours::lightgrey);
        EXPECT_EQ (s.muteButton.findColour (juce::TextButton::textColourOnId), juce::Colours::white);
        EXPECT_TRUE (s.muteButton.isOpaque());
    }
}

// The host set the level just before the panel opened; the tree has not
// caught up yet.
TEST_F (Strips, TheLevelSliderStartsAtTheParametersValueSilently)
{
    automate (ParamIds::ls_rs_Level, 3.0f);
    automate (ParamIds::rlu_rru_Level, -7.0f);
    // Applies the two levels to the processor without letting the tree catch up, which the next
    // line confirms. Were the tree already up to date, a slider that read the tree would pass as
    // well.
    processor.applyPendingChangesNow();
    ASSERT_EQ ((double) processor.valueTreeState.getParameterAsValue (ParamIds::ls_rs_Level).getValue(), 0.0);
    const bool couldUndo = processor.undoManager.canUndo();

    // Created after the two host changes, so it counts only what opening the panel causes.
    NotificationCounter counter (processor);
    open();

    EXPECT_EQ (strip (3).levelSlider.getValue(), 3.0);
    EXPECT_EQ (strip (6).levelSlider.getValue(), -7.0);
    // A strip the host did not touch stays at its default, so the two values above were not
    // applied to every slider.
    EXPECT_EQ (strip (0).levelSlider.getValue(), 0.0);
    // Giving a slider its first value must not send that value back to the parameter. Such an echo
    // would reach the host as a change, and could enter the undo history, which the last check
    // rules out.
    EXPECT_EQ (counter.count.load(), 0);
    EXPECT_EQ (processor.undoManager.canUndo(), couldUndo);
}

TEST_F (Strips, SetLabelsTakesAnyString)
{
    open();
    auto& b = panel->bFormatStrip;
    auto texts = [&b] {
        return juce::StringArray { b.label1.getText(), b.label2.getText(), b.label3.getText(), b.label4.getText() };
    };

    EXPECT_EQ (texts(), juce::StringArray ({ "", "", "", "" })) << "empty until set";
    b.setLabels ("W.X");
    EXPECT_EQ (texts(), juce::StringArray ({ "W", "X", "", "" }));
    // The fifth part has no label to go to and is dropped; the first four keep their places.
    b.setLabels ("W.X.Y.Z.Q");
    EXPECT_EQ (texts(), juce::StringArray ({ "W", "X", "Y", "Z" }));
    b.setLabels ("");
    EXPECT_EQ (texts(), juce::StringArray ({ "", "", "", "" }));
    // The parts before the first two dots are empty but still take a label each, so the letter
    // lands in the third one. The bytes are given as UTF-8 explicitly because a juce::String made
    // from a plain char pointer expects ASCII.
    b.setLabels (juce::String (juce::CharPointer_UTF8 ("..\xc3\xa9.")));
    EXPECT_EQ (texts()[2], juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")));
}

// The mute button is enabled exactly when its strip is, its pair is not
// soloed and the format leaves it a mute.
TEST_F (Strips, TheMuteButtonFollowsStripSoloAndFormat)
{
    // In this format the LS.RS strip is in use and keeps its mute, so in the steps below only the
    // solo and the strip's own enablement decide.
    setFormat (BaseAudioProcessor::Out5_1);
    open();
    auto& lsRs = strip (3);

    automate (ParamIds::ls_rs_Solo, 1.0f);
    settle();
    EXPECT_FALSE (lsRs.muteButton.isEnabled());
    automate (ParamIds::ls_rs_Solo, 0.0f);
    settle();
    EXPECT_TRUE (lsRs.muteButton.isEnabled());

    // Disabling a soloed strip, and enabling it again while still soloed.
    automate (ParamIds::ls_rs_Solo, 1.0f);
    settle();
    lsRs.enable (false);
    EXPECT_FALSE (lsRs.muteButton.isEnabled());
    EXPECT_FALSE (lsRs.soloButton.isEnabled());
    lsRs.enable (true);
    // Enabling the strip has to apply the whole rule again. If it simply enabled all its children,
    // the mute button would become clickable while the pair is soloed.
    EXPECT_FALSE (lsRs.muteButton.isEnabled());
    EXPECT_TRUE (lsRs.soloButton.isEnabled());
    EXPECT_EQ (valueOf (processor, ParamIds::ls_rs_Solo), 1.0f) << "enable alone writes nothing";

    // A solo that comes from another thread reaches the button later; the
    // panel's handling of it sets the mute button from the parameter.
    std::thread host ([this] { automate (ParamIds::ls_rs_Solo, 0.0f); });
    // After the join the parameter already holds 0, but the solo button may still show the old
    // state. The message loop has to run before the toggle follows, so the wait below watches the
    // toggle itself.
    host.join();
    settle();
    guitest::pumpUntil ([&] { return ! lsRs.soloButton.getToggleState(); }, 2000);
    EXPECT_TRUE (lsRs.muteButton.isEnabled());
}

TEST_F (Strips, InStereoTheFrontMuteStaysDisabledThroughHostSolos)
{
    open();
    // The test relies on stereo being the format a new processor starts with, and stops here if
    // that changes.
    ASSERT_EQ (panel->getHandledFormat(), BaseAudioProcessor::OutStereo);
    auto& lr = strip (0);
    EXPECT_FALSE (lr.muteButton.isEnabled());

    // The release, 1 then 0, is the critical half: in a format that leaves the pair its mute, the
    // end of a solo enables the button. Checking both before and after the changes are handled
    // also catches a button that is enabled only for a moment.
    for (const float value : { 1.0f, 0.0f })
    {
        automate (ParamIds::leftRight_Solo, value);
        EXPECT_FALSE (lr.muteButton.isEnabled()) << "at once, solo " << value;
        settle();
        EXPECT_FALSE (lr.muteButton.isEnabled()) << "handled, solo " << value;
        EXPECT_FALSE (lr.soloButton.isEnabled());
    }
}

//==============================================================================
namespace
{
class Mute : public ::testing::Test
{
protected:
    // Goes the host's way, through the parameter, so the state tree may still hold the previous
    // value afterwards.
    void set (float value) { proctest::automate (processor, ParamIds::ls_rs_Mute, value); }

    TovProcessor processor;
};
} // namespace

TEST_F (Mute, ClicksByState)
{
    struct Row
    {
        float shown;
        bool anySolo;
        float written; // what the parameter holds after the click
    };
    // From 0 a click mutes. From 1 it goes to 0, or to 2 while some pair is soloed. From 2 it
    // changes nothing, with or without a solo.
    const Row rows[] = { { 0, false, 1 }, { 0, true, 1 },  { 1, false, 0 },
                         { 1, true, 2 },  { 2, false, 2 }, { 2, true, 2 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("shown " + std::to_string (row.shown) + (row.anySolo ? " with a solo" : ""));
        set (row.shown);
        // Built after the value is set, so the constructor alone must pick up the state; no drain
        // is needed before the first check.
        MuteButton button (processor.valueTreeState, ParamIds::ls_rs_Mute);
        ASSERT_EQ (button.getShownState(), (int) row.shown);
        // The button does not look for solos itself here: the flag is set from outside, and no
        // solo parameter is touched.
        button.anySolo = row.anySolo;
        // Emptied so that canUndo below speaks only of this click and not of the rows before it.
        processor.undoManager.clearUndoHistory();

        button.clicked();

        EXPECT_EQ (valueOf (processor, ParamIds::ls_rs_Mute), row.written);
        // Written through the state, with the undo manager.
        EXPECT_EQ ((float) (double) processor.valueTreeState.getParameterAsValue (ParamIds::ls_rs_Mute).getValue(),
                   row.written);
        EXPECT_EQ (processor.undoManager.canUndo(), row.written != row.shown);
        // What it shows changes only when the value comes back.
        EXPECT_EQ (button.getShownState(), (int) row.shown);
        // The return value tells whether the shown state changed. For the rows that start at 2 it
        // is false, as nothing new is to be drawn.
        EXPECT_EQ (button.applyPendingState(), row.written != row.shown);
        EXPECT_EQ (button.getShownState(), (int) row.written);
    }
}

TEST_F (Mute, PaintsByEnablementStatePhaseAndPress)
{
    const juce::Colour lightgrey (0xffd3d3d3), white (0xffffffff);
    struct Row
    {
        bool enabled;
        int state;
        bool flash, down;
        juce::uint32 background, text;
    };
    // Disabling halves the alpha of the text and of the muted background, 0xff to 0x7f, but leaves
    // the faint black background alone. Pressing selects the "on" text colour. The blink phase
    // matters only in state 2 on an enabled button: one phase gives yellow text, the other fully
    // transparent text, pressed or not.
    const Row rows[] = {
        { true, 1, false, false, 0xffc05b11, 0xffd3d3d3 }, { false, 1, false, false, 0x7fc05b11, 0x7fd3d3d3 },
        { true, 1, true, true, 0xffc05b11, 0xffffffff },   { true, 0, false, false, 0x26000000, 0xffd3d3d3 },
        { true, 0, false, true, 0x26000000, 0xffffffff },  { false, 0, true, true, 0x26000000, 0x7fffffff },
        { true, 2, true, false, 0x26000000, 0xffffd35e },  { true, 2, true, true, 0x26000000, 0xffffd35e },
        { true, 2, false, true, 0x26000000, 0x00000000 },  { false, 2, false, false, 0x26000000, 0x7fd3d3d3 },
        { false, 2, true, true, 0x26000000, 0x7fffffff },
    };

    juce::Component parent;
    // One button serves all rows, so each row has to set every input again; anything left out
    // would carry over from the row before.
    MuteButton button (processor.valueTreeState, ParamIds::ls_rs_Mute);
    button.setButtonText ("M");
    button.setColour (juce::TextButton::textColourOffId, lightgrey);
    button.setColour (juce::TextButton::textColourOnId, white);
    parent.addAndMakeVisible (button);
    button.setBounds (0, 0, 15, 15);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String::formatted ("enabled %d state %d flash %d down %d", row.enabled, row.state,
                                               row.flash, row.down)
                          .toStdString());
        // Disabled through the parent: enablement is the button's and its parents'.
        parent.setEnabled (row.enabled);
        // Called directly, without going through the processor, and then applied, because the
        // value alone does not change what is shown.
        button.parameterChanged (ParamIds::ls_rs_Mute, (float) row.state);
        button.applyPendingState();
        button.flashPhase = row.flash;

        guitest::RecordingContext recorder ({ 0, 0, 15, 15 });
        juce::Graphics g (recorder);
        button.paintButton (g, true, row.down);

        ASSERT_FALSE (recorder.fills.empty());
        EXPECT_EQ (recorder.fills[0].colour(), juce::Colour (row.background));
        EXPECT_EQ (recorder.fills[0].bounds, juce::Rectangle<float> (0, 0, 15, 15));
        // The text is drawn even when its colour is fully transparent, so the dark half of the
        // blink also records exactly one run.
        ASSERT_EQ (recorder.runs.size(), 1u);
        EXPECT_EQ (recorder.runs[0].colour(), juce::Colour (row.text));
        EXPECT_EQ (recorder.runs[0].text(), "M");
        EXPECT_FLOAT_EQ (recorder.runs[0].height(), 15.0f);
        EXPECT_EQ (recorder.runs[0].font.getTypefaceName(), "Roboto");
        EXPECT_EQ (recorder.runs[0].font.getTypefaceStyle(), "Regular");
    }
}

TEST_F (Mute, ABurstShowsItsLastValue)
{
    MuteButton button (processor.valueTreeState, ParamIds::ls_rs_Mute);
    std::thread host (
        [this]
        {
            for (const float v : { 1.0f, 2.0f, 0.0f, 2.0f, 1.0f })
                set (v);
        });
    host.join();

    EXPECT_EQ (button.getShownState(), MuteOff) << "nothing shown before the drain";
    // The button keeps only the latest of the five values, not a queue: one call takes it from off
    // to on, the last value of the burst, and a second call finds nothing left to do.
    EXPECT_TRUE (button.applyPendingState());
    EXPECT_EQ (button.getShownState(), MuteOn);
    EXPECT_FALSE (button.applyPendingState()) << "one repaint for the burst";
}

TEST_F (Mute, StartsFromTheParametersValue)
{
    // Set by the host, not yet in the tree.
    set (1.0f);
    ASSERT_EQ ((double) processor.valueTreeState.getParameterAsValue (ParamIds::ls_rs_Mute).getValue(), 0.0);

    MuteButton button (processor.valueTreeState, ParamIds::ls_rs_Mute);
    EXPECT_EQ (button.getShownState(), MuteOn);

    // A click on the lagging tree still un-mutes.
    button.clicked();
    EXPECT_EQ (valueOf (processor, ParamIds::ls_rs_Mute), 0.0f);

    // Values act by their nearest state.
    for (const auto& [value, state] :
         { std::pair<float, int> { 0.4f, 0 }, { 0.6f, 1 }, { 1.49f, 1 }, { 1.51f, 2 }, { 7.0f, 2 }, { -3.0f, 0 } })
        EXPECT_EQ (MuteButton::muteStateOf (value), state) << value;
    // A NaN has no nearest state, and converting one to an integer is undefined in C++, so it
    // needs a result of its own.
    EXPECT_EQ (MuteButton::muteStateOf (std::numeric_limits<float>::quiet_NaN()), MuteOff);
}
