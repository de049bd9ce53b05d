// The outputs panel: structure, layout, format states, the meter pass and
// the way parameter changes reach it.
#include "editor/OutputsPanel.h"

#include "editor/StateWrites.h"
#include "processor/PairRoles.h"

namespace
{
using Panel = QuonOutputsPanelComponent;
using namespace QuonColourScheme;

// The strips' names, in pair order.
const char* const pairNames[Panel::numPairs] = { "L.R", "C", "LFE", "LS.RS", "RLS.RRS", "FLU.FRU", "RLU.RRU" };

bool isBFormat (int format)
{
    return format == BaseAudioProcessor::OutBFormatFuMa || format == BaseAudioProcessor::OutBFormatAmbiX;
}

// Mono and Stereo have no solo or mute for L.R and C.
bool locksFrontPairs (int format)
{
    return format == BaseAudioProcessor::OutMono || format == BaseAudioProcessor::OutStereo;
}

// These index strips, pairNames and lastLevels alike, and match cases 0 and 1 of isPairActive();
// moving a pair means changing all of them together.
constexpr int leftRightPair = 0;
constexpr int centrePair = 1;
constexpr juce::uint8 dividerAlpha = 0x73;
} // namespace

//==============================================================================
QuonOutputsPanelComponent::QuonOutputsPanelComponent (BaseAudioProcessor& processorIn)
    : leftRightStrip (processorIn, pairNames[0], LeftOutputMeter, RightOutputMeter, ParamIds::leftRight_Level,
                      Col_LRPolar, ParamIds::leftRight_Solo, ParamIds::leftRight_Mute),
      centreStrip (processorIn, pairNames[1], CentreOutputMeter, InputMeter1, ParamIds::centre_Level, Col_CentrePolar,
                   ParamIds::centre_Solo, ParamIds::centre_Mute),
      lfeStrip (processorIn, pairNames[2], LfeOutputMeter, InputMeter1, ParamIds::lfe_Level, Col_LFEPolar,
                ParamIds::lfe_Solo, ParamIds::lfe_Mute),
      lsRsStrip (processorIn, pairNames[3], LsOutputMeter, RsOutputMeter, ParamIds::ls_rs_Level, Col_LsRsPolar,
                 ParamIds::ls_rs_Solo, ParamIds::ls_rs_Mute),
      rlsRrsStrip (processorIn, pairNames[4], RlsOutputMeter, RrsOutputMeter, ParamIds::rls_rrs_Level, Col_RLsRRsPolar,
                   ParamIds::rls_rrs_Solo, ParamIds::rls_rrs_Mute),
      fluFruStrip (processorIn, pairNames[5], FluOutputMeter, FruOutputMeter, ParamIds::flu_fru_Level,
                   Col_flu_fru_Polar, ParamIds::flu_fru_Solo, ParamIds::flu_fru_Mute),
      rluRruStrip (processorIn, pairNames[6], RluOutputMeter, RruOutputMeter, ParamIds::rlu_rru_Level,
                   Col_rlu_rru_Polar, ParamIds::rlu_rru_Solo, ParamIds::rlu_rru_Mute),
      bFormatStrip (processorIn), processor (processorIn), parameterFifo (processorIn, *this),
      fader (Fader::choose (ownFader))
{
    // The order is top, left, bottom, right: 4 pixels stay free on the left and 8 on the right.
    // paint() and resized() both measure from this border, which keeps the dividers and the strips
    // on the same origin.
    border = juce::BorderSize<int> (0, 4, 0, 8);

    // Added without being made visible; the applyFormat() call below shows it if the current
    // format is a B-format.
    addChildComponent (bFormatStrip);

    // The array only points at the member strips and does not own them. Its order must stay that
    // of pairNames, because every pair index in the panel goes through it.
    strips.addArray (
        { &leftRightStrip, &centreStrip, &lfeStrip, &lsRsStrip, &rlsRrsStrip, &fluFruStrip, &rluRruStrip });

    for (int k = 0; k < numPairs; ++k)
    {
        // The strips run in the processor's pair order.
        jassert (strips[k]->muteId == *loudspeakerPairs()[(size_t) k].muteId);
        addAndMakeVisible (strips[k]);
    }

    // The array starts out as zeros, and a target of zero marks a strip as faded out. Without this
    // fill, hideFadedOutStrips() could hide strips that no fade has touched yet.
    fadeTargets.fill (1.0f);
    fader.addChangeListener (this);

    // Listening first, reading second: a change arriving in between is then
    // queued rather than lost.
    processor.valueTreeState.addParameterListener (ParamIds::outputFormat, this);
    listenToSolos (true);
    listenToGains (true);

    // The parameters' current values: the tree lags host changes.
    auto& state = processor.valueTreeState;
    // Set before any queued entry is handled: an entry that only repeats this format then compares
    // equal in handleOutputFormat() and clears no solo or mute.
    handledFormat = (BaseAudioProcessor::OutFormat) (int) processor.sanitisedValue (
        ParamIds::outputFormat, StateWrites::currentValue (state, ParamIds::outputFormat));

    // Seeds the reference for ganged moves. Left at 0, a first Shift move from -4 to -3 would
    // count as a step of -3 instead of +1 and shift the other pairs by that amount.
    for (int k = 0; k < numPairs; ++k)
        lastLevels[(size_t) k] = StateWrites::currentValue (state, strips[k]->levelId);

    applyFormat (handledFormat, false);
    // The panel does not listen to the Mute parameters, so what this writes queues nothing for it,
    // and no own-write scope is needed.
    recomputeDerivedMutesAtOpening();
    // Called by hand, so that the mute buttons take up their pending states now rather than after
    // the first parameter change.
    parameterEntriesHandled();
}

QuonOutputsPanelComponent::~QuonOutputsPanelComponent()
{
    // Deregistering happens in the body, while parameterFifo still exists: until then
    // parameterChanged() may push into it from another thread.
    processor.valueTreeState.removeParameterListener (ParamIds::outputFormat, this);
    listenToSolos (false);
    listenToGains (false);
    fader.removeChangeListener (this);
    stopTimer();
}

void QuonOutputsPanelComponent::listenToSolos (bool add)
{
    for (auto* strip : strips)
    {
        if (add)
            processor.valueTreeState.addParameterListener (strip->soloId, this);
        else
            processor.valueTreeState.removeParameterListener (strip->soloId, this);
    }
}

void QuonOutputsPanelComponent::listenToGains (bool add)
{
    for (auto* strip : strips)
    {
        if (add)
            processor.valueTreeState.addParameterListener (strip->levelId, this);
        else
            processor.valueTreeState.removeParameterListener (strip->levelId, this);
    }
}

//==============================================================================
void QuonOutputsPanelComponent::paint (juce::Graphics& g)
{
    PanelComponent::paint (g);

    const auto left = (float) border.getLeft();
    const auto top = (float) border.getTop();
    const auto innerWidth = (float) (getWidth() - border.getLeftAndRight());
    const auto innerHeight = (float) (getHeight() - border.getTopAndBottom());
    // With an inner width of 700 the step is 100 and the lines stand at x = 103, 203 and so on to
    // 603. For k = 7 the position is 704, which fails the test below, so no line closes the right
    // edge. A width of zero or less draws none.
    const float step = innerWidth / (float) numPairs;

    g.setColour (juce::Colours::black.withAlpha (dividerAlpha));

    // The dividers stop short of the inner width, not of its right edge.
    for (int k = 1; step > 0.0f && left + (float) k * step < innerWidth; ++k)
        g.fillRect (juce::Rectangle<float> (left + (float) k * step - 1.0f, top + 10.0f, 1.0f, innerHeight - 20.0f));
}

void QuonOutputsPanelComponent::resized()
{
    const int left = border.getLeft();
    const int top = border.getTop();
    const int innerWidth = getWidth() - border.getLeftAndRight();
    const int innerHeight = getHeight() - border.getTopAndBottom();
    // Whole pixels, so the seven columns together can miss the inner width by up to 3.5 pixels:
    // 704 gives columns of 101, 707 in all, which still fits in the 8 pixels of the right border.
    const int column = juce::roundToInt ((float) innerWidth / (float) numPairs);

    // This is the same column as the L.R strip. The two can overlap because applyFormat() gives
    // exactly one of them a target above zero.
    bFormatStrip.setBounds (left, top, column, innerHeight);

    for (int k = 0; k < numPairs; ++k)
        strips[k]->setBounds (left + k * column, top, column, innerHeight);

    // The fades start from the bounds just laid out.
    applyFormat (handledFormat, false);
}

//==============================================================================
bool QuonOutputsPanelComponent::isPairActive (int pairIndex, int format) noexcept
{
    // The tests compare raw OutFormat numbers, so reordering that enum would change which pairs
    // are enabled. Format 5 passes cases 0 to 4 and fails 5 and 6; format 6 swaps pair 4 for pair
    // 5; format 9 has all seven. Format 2 has the centre without L.R, and format 3 has L.R without
    // the centre.
    switch (pairIndex)
    {
        case 0:
            return format >= 3;
        case 1:
            return format >= 2 && format != 3;
        case 2:
        case 3:
            return format >= 4;
        case 4:
            return format == 5 || format == 7 || format == 9;
        case 5:
            return format >= 6 && format <= 9;
        case 6:
            return format == 8 || format == 9;
        default:
            return false;
    }
}

void QuonOutputsPanelComponent::setChannelEnableStates (BaseAudioProcessor::OutFormat format)
{
    // handledFormat is left alone here, so the next resized() returns the strips to the format the
    // panel last handled.
    applyFormat (format, false);
}

void QuonOutputsPanelComponent::applyFormat (int format, bool resetSoloAndMute)
{
    if (isBFormat (format))
    {
        // In B-format the pair strips are only faded: their enabled and locked states stay as the
        // last loudspeaker format left them, and resetSoloAndMute has no effect.
        fadeStrip (bFormatStripIndex, 1.0f);

        for (int k = 0; k < numPairs; ++k)
            fadeStrip (k, 0.0f);
    }
    else
    {
        fadeStrip (bFormatStripIndex, 0.0f);

        for (int k = 0; k < numPairs; ++k)
            fadeStrip (k, isPairActive (k, format) ? 1.0f : dimmedAlpha);

        for (int k = 0; k < numPairs; ++k)
            strips[k]->enable (isPairActive (k, format), resetSoloAndMute);

        // Runs for every loudspeaker format, with false for all but Mono and Stereo, so that
        // leaving those two releases the buttons again.
        strips[leftRightPair]->lockSoloAndMute (locksFrontPairs (format));
        strips[centrePair]->lockSoloAndMute (locksFrontPairs (format));
    }

    setStripLabels ((BaseAudioProcessor::OutFormat) format);
}

void QuonOutputsPanelComponent::setStripLabels (BaseAudioProcessor::OutFormat format)
{
    if (format == BaseAudioProcessor::OutBFormatFuMa)
        bFormatStrip.setLabels ("W.X.Y.Z");
    else if (format == BaseAudioProcessor::OutBFormatAmbiX)
        bFormatStrip.setLabels ("W.Y.Z.X");
    else
        for (int k = 0; k < numPairs; ++k)
            strips[k]->nameLabel.setText (pairNames[k], juce::dontSendNotification);
}

// Index 0 to 6 is a pair and 7 the B-format strip, the same numbering as fadeTargets. The cast is
// needed because the two strip classes share only a base, which the conditional operator does not
// find by itself.
juce::Component& QuonOutputsPanelComponent::fadeableStrip (int k)
{
    return k == bFormatStripIndex ? static_cast<juce::Component&> (bFormatStrip) : *strips[k];
}

void QuonOutputsPanelComponent::fadeStrip (int k, float target)
{
    auto& strip = fadeableStrip (k);
    // Stored on every call, so a fade reversed midway replaces its old target and the strip is no
    // longer hidden when the earlier fade reports its end.
    fadeTargets[(size_t) k] = target;

    if (target > 0.0f)
    {
        // An earlier fade-out may have hidden the strip, so it must be visible again before its
        // opacity rises.
        strip.setVisible (true);
        strip.setInterceptsMouseClicks (true, true);
        strip.setFocusContainerType (juce::Component::FocusContainerType::none);
    }
    else
    {
        // A transparent strip is still the mouse's target and in the focus
        // order: it gives up both while it fades out.
        strip.setInterceptsMouseClicks (false, false);
        // As a focus container of its own, the strip keeps its children out of the keyboard
        // traversal of the container around it.
        strip.setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);

        // The change above affects only later traversal; focus already on the strip or one of its
        // children has to be given up explicitly.
        if (strip.hasKeyboardFocus (true))
            strip.giveAwayKeyboardFocus();
    }

    fader.fadeTo (strip, target);
}

void QuonOutputsPanelComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    hideFadedOutStrips();
}

void QuonOutputsPanelComponent::hideFadedOutStrips()
{
    for (int k = 0; k <= bFormatStripIndex; ++k)
    {
        auto& strip = fadeableStrip (k);

        // The exact comparison works because the targets are stored constants (1, 0.3 or 0), never
        // computed opacities. A strip still fading when another one finishes is passed over and
        // waits for a later notification.
        if (fadeTargets[(size_t) k] == 0.0f && ! fader.isAnimating (strip) && strip.isVisible())
            strip.setVisible (false);
    }
}

//==============================================================================
void QuonOutputsPanelComponent::drawMeters (juce::Graphics& g) const
{
    // Halfway through a fade the meters switch over as a set: at 0.6 the four B-format meters are
    // drawn, at 0.5 the pairs' meters. The return below keeps the two sets from being drawn over
    // each other in the shared column.
    if (bFormatStrip.getPublishedAlpha() > 0.5f)
    {
        for (auto* meter : { &bFormatStrip.meter1, &bFormatStrip.meter2, &bFormatStrip.meter3, &bFormatStrip.meter4 })
            meter->renderOpenGLGraphics (g);

        return;
    }

    for (auto* strip : strips)
    {
        strip->leftMeter.renderOpenGLGraphics (g);
        strip->rightMeter.renderOpenGLGraphics (g);
    }
}

//==============================================================================
void QuonOutputsPanelComponent::parameterChanged (const juce::String& paramID, float newValue)
{
    parameterFifo.push (paramID, newValue);
}

void QuonOutputsPanelComponent::handleParameterEntry (const juce::String& paramID, float value, bool restored)
{
    handleParameterChanged (paramID, value, restored);
}

void QuonOutputsPanelComponent::parameterEntriesHandled()
{
    // The mute buttons show what their parameters reported meanwhile, after
    // the panel's own reactions to the same changes.
    for (auto* strip : strips)
        strip->muteButton.applyPendingState();
}

void QuonOutputsPanelComponent::handleParameterChanged (const juce::String& paramID, float newValue, bool restored)
{
    // Entries are sorted by the word their ID contains, so a Level or Solo ID without that word
    // would reach no handler. The handlers then look up the strip by the full ID.
    if (paramID == ParamIds::outputFormat)
        handleOutputFormat (newValue, restored);
    else if (paramID.contains ("Level"))
        handleLevel (paramID, newValue, restored);
    else if (paramID.contains ("Solo"))
        handleSolo (paramID, newValue, restored);

    repaint();
}

void QuonOutputsPanelComponent::handleOutputFormat (float value, bool restored)
{
    const int format = (int) processor.sanitisedValue (ParamIds::outputFormat, value);
    // Compared before handledFormat is overwritten. Since B-formats are recorded too, going from
    // format 5 to a B-format and back to 5 is a real change on the way back, and that step clears
    // the solos and mutes.
    const bool realChange = format != (int) handledFormat;
    handledFormat = (BaseAudioProcessor::OutFormat) format;

    // Only a user's (or host's) change to another loudspeaker format clears
    // the solos and mutes; re-posts, layout passes and restores never do.
    if (! realChange || restored || isBFormat (format))
    {
        applyFormat (format, false);
        return;
    }

    auto& state = processor.valueTreeState;
    // The scope lasts to the end of the function and so covers the resets in applyFormat(). If
    // they came back as entries, handleSolo() would run for them and write mutes of its own.
    const PanelParameterFifo::OwnWriteScope ownWrites (parameterFifo);
    StateWrites::alignWithCurrentValue (state, ParamIds::outputFormat, state.undoManager);
    applyFormat (format, true);

    // The resets do not come back to the panel.
    setAnySolo (false);
    // handleSolo() does this when the last solo goes off, but it does not run for these resets.
    // Without the stop, the timer would go on repainting the mute buttons every 500 ms.
    stopTimer();
}
