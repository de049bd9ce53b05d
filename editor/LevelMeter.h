// A level meter: a thin vertical bar showing one of the processor's 16 peak
// levels on a 50 dB scale (0 dB full, -50 dB and below empty).
//
// The meter is an ordinary component for layout, enabling and dimming, but
// its component painting draws nothing: the render pass calls
// renderOpenGLGraphics on the OpenGL render thread, once per frame, with a
// context in the coordinates of the MeterCanvas the meter lives in. The bar
// shows through the component layer, and a slider placed over the meter
// stays in front of it.
//
// Threads. The render pass reads only values published for it, each a single
// atomic: the level (the processor's meterLevels entry), `active`, and the
// meter's rectangle in its canvas together with an "inside a canvas" flag,
// packed into one 64-bit word that the message thread republishes whenever
// the meter or one of its ancestors moves, is resized, shown, hidden or
// re-parented. The render thread never walks the component tree.
#pragma once

#include "processor/PluginProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>

class BarGraphComponentValue : public juce::Component
{
public:
    // Shows the processor's meter value `index`.
    BarGraphComponentValue (BaseAudioProcessor& processor, MeterIds index);
    ~BarGraphComponentValue() override;

    // Draws nothing: the bar is drawn by renderOpenGLGraphics.
    void paint (juce::Graphics&) override;

    // Render thread (or any thread): background and bar at the meter's
    // published place in its canvas; nothing when it is in none. `g` draws
    // in the canvas's coordinates.
    void renderOpenGLGraphics (juce::Graphics& g) const;

    // Where the render pass draws the meter, in its canvas's coordinates.
    struct Placement
    {
        bool insideCanvas = false;
        juce::Rectangle<int> area;
    };

    // Any thread: the last published placement.
    Placement getPublishedPlacement() const noexcept;

    // Message thread: publishes the current placement at once (the watcher
    // does it on every change; layout code need not call it).
    void publishPlacement();

    // Full opacity when true, half when false; written by the owner.
    std::atomic<bool> active { true };

    BaseAudioProcessor& processor;
    // Shares the value source of the processor's meter value, for readers on
    // the message thread.
    juce::Value value;
    const MeterIds index;

    // Bar height for a linear level on a meter `height` pixels high: 0 for
    // levels of -50 dB and below, 0 or less, or no number; `height` at 0 dB
    // and above.
    static float barHeightFor (float level, float height) noexcept;

    // Opacity bytes of an active and an inactive meter: the half opacity is a
    // byte of its own (0.5 x 255.996, truncated), not a rounded 0.5.
    static constexpr juce::uint8 activeAlpha = 255;
    static constexpr juce::uint8 inactiveAlpha = 127;

private:
    class PlacementWatcher : public juce::ComponentMovementWatcher
    {
    public:
        explicit PlacementWatcher (BarGraphComponentValue& meterIn);

        void componentMovedOrResized (bool, bool) override { meter.publishPlacement(); }
        void componentPeerChanged() override { meter.publishPlacement(); }
        void componentVisibilityChanged() override { meter.publishPlacement(); }
        // The watcher reports a new parent only when the meter's position on
        // its top-level component changed; the canvas may have changed anyway.
        void componentParentHierarchyChanged (juce::Component&) override;

        using juce::ComponentMovementWatcher::componentMovedOrResized;
        using juce::ComponentMovementWatcher::componentVisibilityChanged;

    private:
        BarGraphComponentValue& meter;
    };

    static std::uint64_t pack (const Placement&) noexcept;
    static Placement unpack (std::uint64_t) noexcept;

    std::atomic<std::uint64_t> placement;
    PlacementWatcher watcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarGraphComponentValue)
};
