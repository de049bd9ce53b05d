// The sound-field views: SurroundDisplayComponent draws one view of the
// sound field, the plan view (TopView: rotation, pair widths, patterns or
// beam widths, azimuth energy ring) or the side view (SideView: elevation,
// pair tilts, vertical energy ring), and Visualisation holds its energy
// ring's state (colour table, ring geometry, ring images).
//
// Screen angles are clockwise from 12 o'clock: the point at angle a and
// radius r from a centre is centre + r (sin a, -cos a). The plan view draws
// positive (clockwise) azimuths to the right, the side view the front to the
// right. `rotation` and `elevation` are such angles, in radians, written to
// their parameters as degrees / 360.
//
// Threads.
// - Message thread: construction, destruction, layout, parameter
//   reactions, timers, mouse, createPolars, makeElevationPaths, the colour
//   map. paint also runs on the OpenGL thread, but then under the message
//   manager's lock, so it never overlaps any of these. The beam tables (in
//   the SoundFieldView base) and `polars` are written and read only there.
// - Parameter callbacks arrive on any thread, the audio thread included:
//   parameterChanged only pushes (listened index, value) into the view's own
//   preallocated lock-free queue, which a message-thread timer of its own
//   (drainTimer, every parameterDrainIntervalMs) drains in order into
//   handleParameterChanged. Tests call drainParameterChanges() instead.
// - `lock` (recursive) guards the ring geometry, the peak holds, the colour
//   table and the ring images: taken by resized for its whole body, by the
//   ring rendering and by the colour-table swap. resized calls the
//   processor's updateBeams while holding it, which takes recordsLock and
//   the callback lock inside it. Nothing holding a processor lock takes a
//   view's lock, and paint takes none.
// - The output format and the beamformer's state come from the processor's
//   installedOutFormat and beamFormingActive, never from the engine
//   records, which a host thread rewrites in prepareToPlay.
#pragma once

#include "display/OpenGLComponent.h"
#include "processor/ParameterChangeQueue.h"
#include "processor/PluginProcessor.h"
#include "processor/SoundFieldView.h"

#include <juce_gui_basics/juce_gui_basics.h>


// The energy ring's state of one view.
class Visualisation
{
public:
    static constexpr int numSectors = 72;
    static constexpr int easingSteps = 100;
    // Entries of a new colour table whose alpha is lowered, and to what.
    static constexpr juce::uint8 rampAlphas[] = { 0x00, 0x2a, 0x55, 0x7f, 0xaa, 0xd5 };

    // viewLock: the owning view's lock, which guards the table swap; it
    // need not be constructed yet.
    explicit Visualisation (juce::CriticalSection* viewLock);

    // Message thread only: replaces the colour table by map `index` (map 0
    // for an index without a map) with the ramp of rampAlphas over its
    // first entries, swapping it in under the view's lock. Called on any
    // other thread it changes nothing and returns false.
    bool makeColourMap (int index);

    juce::Image ringImages[2];            // double-buffered ring drawing [invalid]
    int bufferIndex = 0;                  // image the next ring update draws into
    int mode = 0;                         // the view's ViewMode
    juce::Rectangle<float> imageBounds;   // (0, 0, W, H) of the last layout
    juce::Rectangle<float> pendingResize; // set by a layout, cleared by the next ring update
    juce::Rectangle<float> ringBounds;    // view bounds inset by 0.07 H
    juce::Point<float> ringCentre;        // (W/2, H/2)
    float ringRadius = 0.0f;              // half the height of ringBounds
    float peakDecay = 0.96f;
    float trailOpacity = 0.96f;
    float trailScale = 0.9925f;
    float ringEnabled = 1.0f;
    float easing[easingSteps] {};  // easing curve, 0..1
    float peakHold[numSectors] {}; // held level per sector
    juce::Array<juce::Colour> colourTable;
    juce::Array<juce::Path> sectorPaths;        // the 72 ring sectors
    juce::Array<juce::Line<float>> sectorEdges; // per sector its two outer corners
    double lastRingUpdateMs = 0.0;
    float sectorHalfWidth = juce::degreesToRadians (5.0f);

private:
    juce::CriticalSection* const lock;
};

class SurroundDisplayComponent
    : public juce::Component
    , public juce::AudioProcessorValueTreeState::Listener
    , public juce::MessageListener
    , public juce::Timer
    , public OpenGLComponent::Listener
    , public SoundFieldView
{
public:
    enum ViewMode
    {
        SideView = 0,
        TopView = 1
    };

    // The value pop-up's fade.
    enum PopupState
    {
        Hidden = 0,
        FadingIn = 1,
        Shown = 2,
        FadingOut = 3
    };

    // One beam's outline.
    struct Polar
    {
        juce::Path path;
        int beam = 0; // row of the beam tables
    };

    // The five tilt handles, in member order of tiltHandlePaths.
    enum Handle
    {
        handleLR = 0,
        handleLsRs,
        handleRlsRrs,
        handleFluFru,
        handleRluRru,
        numHandles
    };

    static constexpr int timerIntervalMs = 50;
    static constexpr int parameterDrainIntervalMs = 10;
    // Room for every host parameter changing at once, with room to spare.
    static constexpr int parameterQueueCapacity = 64;
    // Pop-up opacity step per timer tick.
    static constexpr float fadeStep = 0.15f;

    SurroundDisplayComponent (BaseAudioProcessor& processor, ViewMode mode, OpenGLComponent& glComponent);
    ~SurroundDisplayComponent() override;

    //==============================================================================
    // Mouse editing of the sound field; see the editing code.
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    // Any thread: queues the change; see Threads above.
    void parameterChanged (const juce::String& paramID, float newValue) override;
    // Passes a ParamChangeMessage on to handleParameterChanged.
    void handleMessage (const juce::Message&) override;
    void timerCallback() override;
    void openGLContextClosing() override;
    void newOpenGLContextCreated() override;

    //==============================================================================
    // SoundFieldView: the processor's calls, message thread.
    void createPolars() override;
    void makeElevationPaths() override;
    void rebuildColourMap (int index) override;

    //==============================================================================
    // Message thread: applies every queued parameter change in order;
    // returns how many were applied.
    int drainParameterChanges();
    // Message thread: the reaction to one parameter's plain value.
    void handleParameterChanged (const juce::String& paramID, float value);
    // Degrees; stores the whole degree, and in the plan view writes
    // degrees / 360 to the rotation parameter when asked and the value
    // changed.
    void setGlobalRotation (float degrees, bool writeParameter);
    // Degrees, wrapped into 0..360 and kept out of the rear half; in the
    // side view rebuilds the handles and writes the elevation parameter when
    // changed.
    void setGlobalElevation (float degrees, bool writeParameter);
    juce::Path makeElevationPath (float angleDegrees, float radiusScale) const;
    void testFadeState();
    // OpenGL thread: the energy ring.
    void renderOpenGL();

    //==============================================================================
    // Beam helpers (installed format f). A beam index outside
    // 0..numBeams-1 has no group: no table is indexed with it, the ID
    // helpers give the empty ID and polarValueForBeam gives 1.
    static constexpr int noGroup = -1;
    int speakerGroup (int beam) const;
    juce::Colour beamColour (int beam) const;
    int partnerBeam (int beam) const;
    float widthArcLimit (int group) const;
    float polarValueForBeam (int beam) const;
    juce::String widthParamForBeam (int beam) const;
    juce::String polarParamForBeam (int beam) const;
    // min(numBeams, maxBeams), and 0 for a negative count.
    int beamCount() const noexcept;

    // Painting steps.
    void drawHorizon (juce::Graphics&, float);
    void drawFrontArrow (juce::Graphics&, float angle);
    void renderElevationPath (juce::Graphics&, juce::Path& handle);
    void drawPopupTextBox (juce::Graphics&, juce::Rectangle<float> box, juce::String text, float alpha);

    // The byte of an opacity: 0 at or below 0, 255 at or above 1, else
    // trunc(255.996 a).
    static juce::uint8 alphaByte (float alpha) noexcept;

    // Which of the five handles a path is, or -1.
    int handleIndexOf (const juce::Path* handle) const noexcept;
    static juce::Colour handleColour (int handle);
    static const juce::String& tiltParamOfHandle (int handle);

    //==============================================================================
    // The view's state, open to the code that edits it with the mouse and
    // renders its ring, and to tests.
    const ViewMode viewMode;
    juce::Image headImage;     // from above (TopView) or in profile (SideView)
    juce::Path frontArrowPath; // the front marker as last drawn; hit-tested by the mouse
    Visualisation visualisation;
    BaseAudioProcessor& processor;
    OpenGLComponent& glComponent;
    juce::Rectangle<float> circleBounds; // view bounds inset by H/10
    juce::Point<float> circleCentre;
    float dragOffset = 0.0f; // radians
    float rotation = 0.0f;   // radians, a whole number of degrees
    bool arrowHover = false;
    juce::Point<float> lastMousePos;
    juce::Path tiltHandlePaths[numHandles];
    juce::Path graticulePath;             // the 72 ticks around the circle
    juce::Array<juce::Path*> tiltHandles; // SideView: the five handles, hit-test order
    juce::Path* hoverHandle = nullptr;
    juce::Array<Polar> polars;
    bool ctrlDrag = false;
    int hoverBeam = -1;
    float elevation = 0.0f; // radians
    PopupState fadeState = Hidden;
    float fadeAlpha = 0.0f;
    int popupBeam = -1;
    juce::Path* popupHandle = nullptr;
    bool popupArrow = false;
    juce::CriticalSection lock;

private:
    class ParameterDrainTimer : public juce::Timer
    {
    public:
        explicit ParameterDrainTimer (SurroundDisplayComponent& ownerIn) : owner (ownerIn) {}
        void timerCallback() override { owner.drainParameterChanges(); }

    private:
        SurroundDisplayComponent& owner;
    };

    // The installed output format and beamformer state, lock-free.
    int outFormat() const noexcept;
    bool beamFormingOn() const noexcept;
    // A parameter's current plain value, fit for use (see sanitisedValue).
    float currentValue (const juce::String& paramID) const;
    // Its value text with the degree sign.
    juce::String degreesText (const juce::String& paramID) const;
    // Writes a parameter's state value through the undo manager.
    void writeStateValue (const juce::String& paramID, double value);
    void paintTopView (juce::Graphics&);
    void paintSideView (juce::Graphics&);
    void drawHead (juce::Graphics&, float angle);
    void drawWidthPopup (juce::Graphics&);
    void drawTiltPopup (juce::Graphics&);
    void drawArcWithArrowheads (juce::Graphics&, float radius, float fromDegrees, float toDegrees, bool wrapped,
                                float turn, juce::Colour colour);

    // The IDs this view listens to; a queued change carries its index here.
    juce::Array<const juce::String*> listenedIds;
    ParameterChangeQueue parameterQueue;
    ParameterDrainTimer drainTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SurroundDisplayComponent)
};
