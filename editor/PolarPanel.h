// The middle panel of the editor: the plan view and the side view of the
// sound field as two equal squares, and the product emblem between them.
//
// When the output format or the beamformer switch changes, both views
// cross-fade: a still picture of what each view paints itself (beams,
// patterns, handles; not the OpenGL ring underneath, and never the views
// themselves, whose fading would fade the ring too) is laid over it and
// faded out through the Fader, while the view beneath already shows the new
// state. A second change during a fade starts again from new pictures. When
// nothing fades any more the panel lays itself out again and hides the
// pictures. The fade is visual only: it writes nothing, and undo and redo
// start it like any other change.
//
// Parameter changes may arrive on any thread, the audio thread included:
// parameterChanged only sets an atomic flag, without locking or allocating,
// and a message-thread timer polls it every fadePollIntervalMs. Tests call
// pollFadeRequest() themselves.
//
// Render thread: topView and sideView are set before the first frame and
// deleted only after the main component has detached its OpenGL context.
#pragma once

#include "display/OpenGLComponent.h"
#include "display/PolarComponent.h"
#include "editor/Fader.h"
#include "editor/PanelComponent.h"
#include "processor/PluginProcessor.h"

#include <atomic>
#include <memory>
#include <utility>

class QuonPolarPanelComponent
    : public PanelComponent
    , public juce::AudioProcessorValueTreeState::Listener
    , private juce::ChangeListener
    , private juce::Timer
{
public:
    static constexpr int fadePollIntervalMs = 10;

    // glComponent hosts the views' OpenGL layer (the editor's main
    // component).
    QuonPolarPanelComponent (BaseAudioProcessor& processor, OpenGLComponent& glComponent);
    ~QuonPolarPanelComponent() override;

    void paint (juce::Graphics&) override;
    // Border 8 all round; the views are squares of trunc(0.86 x inner
    // height), their centres trunc(0.51 x that) left and right of the
    // panel's centre; the emblem in relative bounds (0.425, 0.78, 0.15,
    // 0.14). Single precision, as the layout has always been computed.
    void resized() override;

    // Any thread: asks for a cross-fade on a change of the output format or
    // the beamformer switch, nothing else.
    void parameterChanged (const juce::String& paramID, float newValue) override;

    // Message thread: starts the cross-fade if one was asked for since the
    // last poll. Returns whether it did.
    bool pollFadeRequest();
    // Message thread: the cross-fade itself.
    void crossFade();
    bool isCrossFading() const noexcept { return crossFadeRunning; }

    // The plan view's and the side view's bounds at the panel's size.
    std::pair<juce::Rectangle<int>, juce::Rectangle<int>> viewBounds() const;

    // How many times resized() ran: the main component lays this panel out
    // twice per pass of its own.
    int getLayoutCount() const noexcept { return layoutCount; }

    std::unique_ptr<SurroundDisplayComponent> topView;
    std::unique_ptr<SurroundDisplayComponent> sideView;
    juce::ImageComponent topSnapshot;
    juce::ImageComponent sideSnapshot;
    juce::DrawableButton emblemButton;
    BaseAudioProcessor& processor;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    static void showSnapshot (juce::ImageComponent& snapshot, juce::Rectangle<int> bounds);

    AnimatorFader ownFader;
    Fader& fader;
    std::atomic<bool> fadeRequested { false };
    bool crossFadeRunning = false;
    int layoutCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuonPolarPanelComponent)
};
