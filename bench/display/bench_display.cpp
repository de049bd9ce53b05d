// What the sound-field views cost on the message thread (and, for painting,
// the render thread under the message manager's lock), in 7.1.4 at
// 347 x 347 pixels: building the 11 beam outlines, painting the plan view
// with a width pop-up into a software image, a layout pass (72 ring
// sectors, the ticks and the beam refresh with its engine queries), and one
// parameter callback, which only queues the change. The `beams` counter
// reports the beams drawn.
#include "display/OpenGLComponent.h"
#include "display/PolarComponent.h"
#include "editor/LookAndFeel.h"
#include "processor/TovProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
constexpr int viewSize = 347;

// JUCE's GUI environment, the editor's look and feel as the default, a
// processor in 7.1.4 and its plan view, made and taken down around each
// benchmark.
struct Scene
{
    Scene()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        auto* format = processor.valueTreeState.getParameter (ParamIds::outputFormat);
        format->setValueNotifyingHost (format->convertTo0to1 ((float) BaseAudioProcessor::Out7_1_4));
        processor.prepareToPlay (48000.0, 480);
        processor.applyPendingChangesNow();
        top = std::make_unique<SurroundDisplayComponent> (processor, SurroundDisplayComponent::TopView, gl);
        top->setSize (viewSize, viewSize);
        top->drainParameterChanges();
    }

    ~Scene()
    {
        top.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::ScopedJuceInitialiser_GUI juce;
    QuonLookAndFeel lookAndFeel;
    TovProcessor processor;
    OpenGLComponent gl;
    std::unique_ptr<SurroundDisplayComponent> top;
};

void BM_CreatePolars (benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        scene.top->createPolars();
        benchmark::ClobberMemory();
    }
    state.counters["beams"] = scene.top->polars.size();
}
BENCHMARK (BM_CreatePolars)->Unit (benchmark::kMicrosecond);

void BM_PaintPlanViewWithPopup (benchmark::State& state)
{
    Scene scene;
    auto& top = *scene.top;
    top.popupBeam = 0;
    top.fadeState = SurroundDisplayComponent::Shown;
    top.fadeAlpha = 1.0f;
    juce::Image image (juce::Image::ARGB, viewSize, viewSize, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    top.paint (g); // fills the glyph caches

    for (auto _ : state)
    {
        top.paint (g);
        benchmark::ClobberMemory();
    }
    state.counters["beams"] = top.polars.size();
}
BENCHMARK (BM_PaintPlanViewWithPopup)->Unit (benchmark::kMicrosecond);

void BM_LayoutPass (benchmark::State& state)
{
    Scene scene;
    for (auto _ : state)
    {
        scene.top->resized();
        benchmark::ClobberMemory();
    }
    state.counters["beams"] = scene.top->numBeams;
}
BENCHMARK (BM_LayoutPass)->Unit (benchmark::kMicrosecond);

// One callback for the last ID the plan view listens to (the longest
// search); the queue is drained, untimed, before it would fill.
void BM_ParameterCallback (benchmark::State& state)
{
    Scene scene;
    auto& top = *scene.top;
    constexpr int batch = 48;
    float value = 0.0f;

    for (auto _ : state)
    {
        for (int i = 0; i < batch; ++i)
            top.parameterChanged (ParamIds::outputFormat, value);

        value = value > 8.0f ? 0.0f : value + 1.0f;
        state.PauseTiming();
        top.drainParameterChanges();
        state.ResumeTiming();
    }

    state.SetItemsProcessed (state.iterations() * batch);
    state.counters["beams"] = top.numBeams;
    state.counters["seconds_per_callback"] = benchmark::Counter (
        (double) (state.iterations() * batch), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_ParameterCallback);
} // namespace
