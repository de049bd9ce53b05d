// The editor's only child and its one OpenGL surface: it owns a look and
// feel of its own, the two format headers and the four panels, lays them out
// and draws each frame's OpenGL layer (background, both views' energy rings,
// every level meter). The framework then paints the component tree over it
// on the render thread, under the message manager's lock; panels, views and
// meters leave their interiors unpainted so that this layer shows through.
//
// Look and feel. The component sets its own instance on itself and makes it
// JUCE's default. Another instance's editor closing may delete the default
// (its processor's, or its main component's): this editor keeps drawing with
// its own.
//
// Render thread. render() touches the views only through renderOpenGL,
// which takes each view's own lock, and the panels only through drawMeters,
// which reads published values; whether a panel's meters lie inside the
// editor is read from the meters' published placements, never from the
// component tree.
//
// Destruction detaches the OpenGL context before anything else, so that the
// views hear that the context is closing while they still exist and no frame
// runs into members being destroyed; then the look and feel is unset, then
// the members go in reverse order.
#pragma once

#include "display/OpenGLComponent.h"
#include "editor/AdvancedPanel.h"
#include "editor/FormatHeaders.h"
#include "editor/InputsPanel.h"
#include "editor/LookAndFeel.h"
#include "editor/OutputsPanel.h"
#include "editor/PolarPanel.h"
#include "processor/PluginProcessor.h"

#include <atomic>
#include <memory>

class QuonMainComponent : public OpenGLComponent
{
public:
    static constexpr int headerHeight = 27;
    static constexpr int ioPanelHeight = 160;
    static constexpr int polarPanelHeight = 420;
    static constexpr float inputShare = 0.38f;
    static constexpr float outputShare = 0.62f;

    explicit QuonMainComponent (BaseAudioProcessor& processor);
    ~QuonMainComponent() override;

    void paint (juce::Graphics&) override;
    // Lays the children out once the editor around this component has a
    // size; before that it does nothing.
    void resized() override;
    void initialise() override;
    void shutdown() override;
    // OpenGL render thread, once per frame.
    void render() override;

    // Whether any of the panel's meters is published as drawn into a canvas.
    static bool hasMetersOnCanvas (const QuonInputsPanelComponent& panel) noexcept;
    static bool hasMetersOnCanvas (const QuonOutputsPanelComponent& panel) noexcept;

    std::unique_ptr<QuonLookAndFeel> lookAndFeel;
    BaseAudioProcessor& processor;
    QuonInputsPanelComponent inputsPanel;
    QuonOutputsPanelComponent outputsPanel;
    QuonAdvancedPanelComponent advancedPanel;
    QuonPolarPanelComponent polarPanel;
    InputHeader inputHeader;
    OutputHeader outputHeader;

private:
    // One panel's meter pass into a 2-D context on the frame buffer.
    template <typename Panel>
    void drawMeterPass (const Panel& panel);

    // This component's size as the render thread reads it, published by
    // every layout.
    std::atomic<int> publishedWidth { 0 }, publishedHeight { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuonMainComponent)
};
