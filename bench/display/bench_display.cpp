// What the sound-field views cost on the message thread (and, for painting,
// the render thread under the message manager's lock), in 7.1.4 at
// 347 x 347 pixels: building the 11 beam outlines, painting the plan view
// with a width pop-up into a software image, a layout pass (72 ring
// sectors, the ticks and the beam refresh with its engine queries), and one
// parameter callback, which only queues the change. The `beams` counter
// reports the beams drawn.
//
// The energy ring: one ring update of a view into its 347-pixel software
// images (trails and 72 gradient sectors), the diagnostics fetch on the
// render thread with the callback lock's share of it alone, and one mouse
// drag step with everything it sets off on the message thread (the state
// tree write, the queue drain, the engine's configuration update, the beam
// tables and the outlines).
#include "display/OpenGLComponent.h"
#include "display/PolarComponent.h"
#include "editor/LookAndFeel.h"
#include "processor/TovProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>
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

// A sound field with one strong direction over a diffuse floor, varying
// from update to update.
void fillLevels (float* levels, int update)
{
    for (int e = 0; e < Visualisation::numSectors; ++e)
    {
        const float d = (float) ((e - 20 - update % 5 + Visualisation::numSectors) % Visualisation::numSectors);
        levels[e] = 0.35f + 0.6f * std::exp (-0.05f * d * d) + 0.01f * (float) ((e * 7 + update) % 5);
    }
}

void BM_RingUpdate (benchmark::State& state)
{
    Scene scene;
    auto& top = *scene.top;
    auto& v = top.visualisation;
    float levels[Visualisation::numSectors];
    double now = 0.0;
    int update = 0;

    const juce::ScopedLock sl (top.lock);
    v.createImages (std::make_unique<juce::SoftwareImageType>());

    for (auto _ : state)
    {
        state.PauseTiming();
        fillLevels (levels, update++);
        state.ResumeTiming();
        now += 40.0;
        v.update (now, levels);
        benchmark::ClobberMemory();
    }
    state.counters["beams"] = top.numBeams;
}
BENCHMARK (BM_RingUpdate)->Unit (benchmark::kMillisecond);

// After a block, so that audio counts as running and the engine has a
// histogram to report.
void runOneBlock (BaseAudioProcessor& processor)
{
    juce::AudioBuffer<float> buffer (12, 480);
    juce::MidiBuffer midi;
    juce::Random random (1);
    for (int ch = 0; ch < 4; ++ch)
        for (int i = 0; i < 480; ++i)
            buffer.setSample (ch, i, 0.1f * (2.0f * random.nextFloat() - 1.0f));
    const juce::ScopedLock lock (processor.getCallbackLock());
    processor.processBlock (buffer, midi);
}

void BM_DiagnosticsFetch (benchmark::State& state)
{
    Scene scene;
    runOneBlock (scene.processor);

    for (auto _ : state)
    {
        scene.processor.audioActive.store (1);
        scene.top->fetchDiagnostics();
        benchmark::ClobberMemory();
    }
    state.counters["beams"] = scene.top->numBeams;
}
BENCHMARK (BM_DiagnosticsFetch)->Unit (benchmark::kMicrosecond);

// What the fetch does while it holds the callback lock.
void BM_DiagnosticsFetchLockHold (benchmark::State& state)
{
    Scene scene;
    runOneBlock (scene.processor);
    vz_abdec_diagnostics fetched {};

    for (auto _ : state)
    {
        const juce::ScopedLock callback (scene.processor.getCallbackLock());
        if (scene.processor.audioActive.load() != 0 && scene.processor.engine != nullptr)
            vz_abdec_getdiagnostics (scene.processor.engine, &fetched);
        benchmark::ClobberMemory();
    }
    state.counters["beams"] = scene.top->numBeams;
}
BENCHMARK (BM_DiagnosticsFetchLockHold)->Unit (benchmark::kMicrosecond);

juce::MouseEvent mouseEvent (SurroundDisplayComponent& view, juce::Point<int> at, bool dragged)
{
    const auto when = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view, when,
                             at.toFloat(), when, 1, dragged);
}

// Dragging the L beam between two widths, each step followed by what the
// message thread then does: the processor's queue and engine update (with
// the beam tables and outlines) and the view's own queue.
void BM_WidthDragStep (benchmark::State& state)
{
    Scene scene;
    auto& top = *scene.top;
    const auto centre = top.circleCentre;
    const auto at = [&] (float degrees, float radius)
    {
        const float a = juce::degreesToRadians (degrees);
        return (centre + juce::Point<float> (std::sin (a), -std::cos (a)) * radius).roundToInt();
    };

    // Inside the L outline, a few pixels in from its tip.
    juce::Point<int> onL;
    for (float r = 150.0f; r > 40.0f && onL.isOrigin(); r -= 1.0f)
        if (top.polars[0].path.contains (at (-30.0f, r).toFloat()))
            onL = at (-30.0f, r - 3.0f);

    top.mouseDown (mouseEvent (top, onL, false));
    const juce::Point<int> targets[] = { at (320.0f, 120.0f), at (335.0f, 120.0f) };
    int step = 0;

    for (auto _ : state)
    {
        top.mouseDrag (mouseEvent (top, targets[step++ % 2], true));
        scene.processor.applyPendingChangesNow();
        top.drainParameterChanges();
        benchmark::ClobberMemory();
    }

    top.mouseUp (mouseEvent (top, targets[0], false));
    state.counters["beams"] = top.numBeams;
}
BENCHMARK (BM_WidthDragStep)->Unit (benchmark::kMicrosecond);
} // namespace
