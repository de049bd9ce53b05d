// The costs of the inputs and advanced panels' parts: a 51-entry burst of
// parameter changes handled by the advanced panel on the message thread
// (once as every host parameter at its current value, with the format and
// beamformer states re-applied and nothing to link, once as host automation
// of the knobs with edit-all on, each change linked to its five siblings
// through the state tree); the orientation control's paint at 88 x 88 into a
// software image; building the colour-map menu (14 items of 100 colours).
#include "editor/AdvancedPanel.h"
#include "editor/Fader.h"
#include "editor/LookAndFeel.h"
#include "editor/MicOrientationControl.h"
#include "immediate_fader.h"
#include "processor/TovProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
using benchtools::ImmediateFader;

// JUCE's environment, the look and feel and a processor in 7.1.4 with the
// beamformer off; made and taken down around each benchmark.
struct Environment
{
    Environment()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        setParameter (ParamIds::outputFormat, (float) BaseAudioProcessor::Out7_1_4);
        processor.applyPendingChangesNow();
    }

    ~Environment() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    void setParameter (const juce::String& id, float plain)
    {
        auto* p = processor.valueTreeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    juce::ScopedJuceInitialiser_GUI juce;
    QuonLookAndFeel lf;
    ImmediateFader fader;
    Fader::ScopedOverride faderOverride { fader };
    TovProcessor processor;
};

struct AdvancedEnvironment : Environment
{
    AdvancedEnvironment()
    {
        panel = std::make_unique<QuonAdvancedPanelComponent> (processor);
        panel->setBounds (0, 607, 750, 113);
    }

    ~AdvancedEnvironment() { panel.reset(); }

    std::unique_ptr<QuonAdvancedPanelComponent> panel;
};

constexpr int burstLength = 51;

// Every host parameter at its current value, in host order: the format and
// the beamformer re-applied (36 fades with their enabling and stacking),
// edit-all followed, the knob values already shared (nothing written).
void BM_AdvancedDrainEveryParameter (benchmark::State& state)
{
    AdvancedEnvironment env;
    auto& p = env.processor;
    auto& panel = *env.panel;

    for (auto _ : state)
    {
        for (auto* parameter : p.parametersInHostOrder)
            panel.parameterFifo.push (parameter->paramID,
                                      p.valueTreeState.getRawParameterValue (parameter->paramID)->load());

        panel.parameterFifo.drain();
    }
    state.counters["entries"] = (double) p.parametersInHostOrder.size();
}
BENCHMARK (BM_AdvancedDrainEveryParameter)->Unit (benchmark::kMicrosecond);

// 51 host changes of the twelve knob parameters with edit-all on: each one
// aligns its cause and writes the five copies through the tree and the undo
// manager (the attachments follow).
void BM_AdvancedDrainLinkedBurst (benchmark::State& state)
{
    AdvancedEnvironment env;
    auto& p = env.processor;
    auto& panel = *env.panel;
    const auto& polars = QuonAdvancedPanelComponent::polarParameters();
    const auto& widths = QuonAdvancedPanelComponent::beamWidthParameters();
    int round = 0;

    for (auto _ : state)
    {
        // The host's side is not the panel's cost.
        state.PauseTiming();
        for (int i = 0; i < burstLength; ++i)
        {
            const auto& family = i % 2 == 0 ? polars : widths;
            env.setParameter (*family[(size_t) (i % 6)], (float) ((i + round) % 100) / 100.0f);
        }
        state.ResumeTiming();

        panel.parameterFifo.drain();

        state.PauseTiming();
        p.applyPendingChangesNow();
        p.undoManager.clearUndoHistory();
        ++round;
        state.ResumeTiming();
    }
    state.counters["entries"] = burstLength;
}
BENCHMARK (BM_AdvancedDrainLinkedBurst)->Unit (benchmark::kMicrosecond);

// The control between two detents (both icons drawn, one faded), as during
// a turn.
void BM_OrientationPaint (benchmark::State& state)
{
    Environment env;
    MicOrientationControl control (env.processor.valueTreeState);
    control.setBounds (0, 0, 88, 88);
    control.angle = (float) state.range (0);
    juce::Image image (juce::Image::ARGB, 88, 88, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        control.paint (g);
    }
    benchmark::DoNotOptimize (image.getPixelAt (44, 44));
}
BENCHMARK (BM_OrientationPaint)->Arg (0)->Arg (60)->Unit (benchmark::kMicrosecond);

void BM_BuildColourMapMenu (benchmark::State& state)
{
    AdvancedEnvironment env;

    for (auto _ : state)
    {
        auto menu = env.panel->buildColourMapMenu();
        benchmark::DoNotOptimize (menu.getNumItems());
    }
    state.counters["colours"] = 14 * 100;
}
BENCHMARK (BM_BuildColourMapMenu)->Unit (benchmark::kMicrosecond);
} // namespace
