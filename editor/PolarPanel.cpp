/*
 * Lays two square views and an emblem out around the panel's centre and cross-fades the views when
 * one of two parameters changes. A change passes from parameterChanged() through an atomic flag to
 * the timer's pollFadeRequest(), which calls crossFade(); that covers both views with still
 * pictures and hands these to the fader. The fader's change messages come back to
 * changeListenerCallback(), which ends the fade once both pictures are at rest. viewBounds()
 * serves the layout and the pictures alike, so the two stay aligned.
 */
#include "editor/PolarPanel.h"

#include "BinaryData.h"
#include "processor/ParamIds.h"

#include <cmath>

QuonPolarPanelComponent::QuonPolarPanelComponent (BaseAudioProcessor& processorIn, OpenGLComponent& glComponent)
    : emblemButton ("logo", juce::DrawableButton::ImageFitted), processor (processorIn),
      fader (Fader::choose (ownFader))
{
    topView = std::make_unique<SurroundDisplayComponent> (processor, SurroundDisplayComponent::TopView, glComponent);
    sideView = std::make_unique<SurroundDisplayComponent> (processor, SurroundDisplayComponent::SideView, glComponent);

    border = juce::BorderSize<int> (8, 8, 8, 8);

    addAndMakeVisible (*topView);
    addAndMakeVisible (*sideView);
    // Added without being made visible: the pictures show only between showSnapshot() and the end
    // of a fade. Being added after the views, they lie in front of them.
    addChildComponent (topSnapshot);
    addChildComponent (sideSnapshot);
    addAndMakeVisible (emblemButton);

    processor.valueTreeState.addParameterListener (ParamIds::outputFormat, this);
    processor.valueTreeState.addParameterListener (ParamIds::beamFormingOn, this);

    // The button keeps its own copies of the drawable, so this one may go at the end of the
    // statement.
    if (auto emblem = juce::Drawable::createFromImageData (BinaryData::emblem_svg, (size_t) BinaryData::emblem_svgSize))
        emblemButton.setImages (emblem.get());

    fader.addChangeListener (this);
    startTimer (fadePollIntervalMs);
}

QuonPolarPanelComponent::~QuonPolarPanelComponent()
{
    // Once removed, no parameter callback runs into this panel: the state
    // object calls its listeners under the same lock.
    processor.valueTreeState.removeParameterListener (ParamIds::outputFormat, this);
    processor.valueTreeState.removeParameterListener (ParamIds::beamFormingOn, this);
    stopTimer();
    fader.removeChangeListener (this);
}

void QuonPolarPanelComponent::paint (juce::Graphics& g)
{
    PanelComponent::paint (g);
}

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> QuonPolarPanelComponent::viewBounds() const
{
    // At 750 x 420 the inner height is 404 and s is 347.44, so size is 347, offset 177 and half
    // 173. The squares then start at x = 25 and x = 379, both at y = 37, with 7 pixels between
    // them.
    const int innerHeight = getHeight() - border.getTop() - border.getBottom();
    const float s = (float) innerHeight * 0.86f;
    const int size = (int) s;
    const int offset = (int) (s * 0.51f);
    const int half = size / 2;
    const int cx = getWidth() / 2;
    const int cy = getHeight() / 2;

    return { { cx - offset - half, cy - half, size, size }, { cx + offset - half, cy - half, size, size } };
}

void QuonPolarPanelComponent::resized()
{
    ++layoutCount;

    const auto [top, side] = viewBounds();
    topView->setBounds (top);
    sideView->setBounds (side);

    const float w = (float) getWidth(), h = (float) getHeight();
    // 0.425 is (1 - 0.15) / 2, which centres the emblem horizontally.
    emblemButton.setBounds (juce::roundToInt (0.425f * w), juce::roundToInt (0.78f * h), juce::roundToInt (0.15f * w),
                            juce::roundToInt (0.14f * h));
}

//==============================================================================
void QuonPolarPanelComponent::parameterChanged (const juce::String& paramID, float)
{
    // Possibly the audio thread: a flag, nothing that locks or allocates.
    if (paramID == ParamIds::outputFormat || paramID == ParamIds::beamFormingOn)
        fadeRequested.store (true, std::memory_order_release);
}

bool QuonPolarPanelComponent::pollFadeRequest()
{
    // Reads and clears the flag in one step: several changes before a tick make one fade, and a
    // change that arrives after the exchange is kept for the next tick.
    if (! fadeRequested.exchange (false, std::memory_order_acq_rel))
        return false;

    crossFade();
    return true;
}

void QuonPolarPanelComponent::timerCallback()
{
    pollFadeRequest();
}

void QuonPolarPanelComponent::showSnapshot (juce::ImageComponent& snapshot, juce::Rectangle<int> bounds)
{
    snapshot.setVisible (true);
    snapshot.setBounds (bounds);
    // The previous fade took the picture towards alpha 0; without this a second fade would start
    // from there and show nothing.
    snapshot.setAlpha (1.0f);
}

void QuonPolarPanelComponent::crossFade()
{
    const auto [top, side] = viewBounds();

    // Transparent pictures: an opaque view's snapshot would have no alpha,
    // and the ring underneath must show through where the view paints
    // nothing.
    topView->setOpaque (false);
    sideView->setOpaque (false);
    topSnapshot.setImage (topView->createComponentSnapshot (topView->getLocalBounds(), true, 1.0f),
                          juce::RectanglePlacement::fillDestination);
    sideSnapshot.setImage (sideView->createComponentSnapshot (sideView->getLocalBounds(), true, 1.0f),
                           juce::RectanglePlacement::fillDestination);
    // Opaque again as soon as the pictures are taken, so that only the snapshots are rendered with
    // transparency.
    topView->setOpaque (true);
    sideView->setOpaque (true);

    showSnapshot (topSnapshot, top);
    showSnapshot (sideSnapshot, side);

    topView->setBounds (top);
    sideView->setBounds (side);

    // Set before the fades start, because changeListenerCallback() ignores every message while
    // this is false.
    crossFadeRunning = true;
    fader.fadeTo (topSnapshot, 0.0f);
    fader.fadeTo (sideSnapshot, 0.0f);
}

void QuonPolarPanelComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The two pictures may finish at different moments: the first one's message returns here while
    // the other still moves. Messages that come when no cross-fade runs are ignored as well.
    if (! crossFadeRunning || fader.isAnimating (topSnapshot) || fader.isAnimating (sideSnapshot))
        return;

    // Cleared first, so that a further message from the fader does not repeat the layout.
    crossFadeRunning = false;
    resized();
    topSnapshot.setVisible (false);
    sideSnapshot.setVisible (false);
}
