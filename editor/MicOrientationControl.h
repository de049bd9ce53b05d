// The microphone orientation control: how the microphone was mounted
// (MicOrientation: Upright, Horizontal, Inverted), shown as a microphone icon
// on a disc with a gold half-circle on its right and detent dots at 12, 3 and
// 6 o'clock. The user drags a gold handle along the half-circle, or clicks
// toward a detent; on release the icon turns in 5-degree steps every 10 ms
// to the nearest detent, and the value is stored when it arrives.
//
// Angles are degrees, 0 at 12 o'clock, growing clockwise; the detents are 0
// (Upright), 90 (Horizontal) and 180 (Inverted). Every pointer position folds
// into 0..180: the left half of the control counts as the nearer end.
//
// Writes go to the orientation parameter's state value through the undo
// manager (StateWrites), so each change is undoable; a write of the value
// already there changes nothing. They carry no change gesture.
//
// The inputs panel follows the parameter: unless a drag is in progress it
// sets targetAngle and starts the timer, and that turn writes nothing when
// it arrives (see QuonInputsPanelComponent).
//
// Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MicOrientationControl
    : public juce::Component
    , public juce::Timer
{
public:
    // Loads both icon drawings.
    explicit MicOrientationControl (juce::AudioProcessorValueTreeState& valueTreeState);
    ~MicOrientationControl() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    // One 5-degree step toward targetAngle; see the rule in the source.
    void timerCallback() override;

    // Ignored while dragging. Otherwise v (0..2) becomes the orientation, the
    // angle jumps to its detent and v is written. Values outside 0..2 change
    // nothing.
    void setValue (int v);
    // While dragging: writes the orientation the angle a lies in.
    void setValueDuringDrag (float a);

    //==============================================================================
    // The rules, open to tests.

    // Degrees of (x, y) seen from the control's centre (W / 2, H / 2),
    // clockwise from 12 o'clock, folded into 0..180.
    float pointerAngle (juce::Point<float> position) const noexcept;
    // A raw angle in -180..180 folded into 0..180: negative angles above -90
    // count as 0, every other negative one (-180 included) as 180.
    static float foldAngle (float a) noexcept;
    // The orientation a drag at angle a writes: 0 up to 45 (45 included), 1
    // up to 135, 2 from 135 up.
    static int orientationForDragAngle (float a) noexcept;
    // The detent a release at angle a turns to: 0 up to 45 (45 included), 90
    // up to 135, 180 from 135 up.
    static float detentForReleaseAngle (float a) noexcept;

    // Centre of the disc and icon, and the arc's radius, for the current size.
    juce::Point<float> getCentre() const noexcept;
    float getArcRadius() const noexcept;

    static constexpr int timerIntervalMs = 10;
    static constexpr float stepDegrees = 5.0f;
    static constexpr float snapDegrees = 7.5f;
    static constexpr float noTarget = -180.0f;
    // A press that moves further than this (rounded to whole pixels) away
    // from its start without grabbing the handle is a stray drag.
    static constexpr int clickSlopPixels = 3;

    //==============================================================================
    juce::AudioProcessorValueTreeState& valueTreeState;
    juce::OwnedArray<juce::Drawable> icons; // 0: front view, 1: side view
    int orientation = 0;                    // the value last set through setValue
    bool dragging = false;
    float angle = 0.0f;           // the angle drawn now
    float targetAngle = noTarget; // the detent the timer turns to
    juce::Path handlePath;        // the handle as last painted: the press's hit area
    bool handleGrabbed = false;   // the last press hit handlePath
    // Whether the running turn stores its detent when it arrives: a turn to
    // the user's release does; a turn that follows the parameter does not,
    // since by its arrival the parameter may hold a newer value (an undo
    // step, the host), which a store would overwrite.
    bool storesOnArrival = true;

private:
    void write (int v);
    void drawIcons (juce::Graphics&) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MicOrientationControl)
};
