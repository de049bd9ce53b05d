// The outputs panel's costs: the meter pass of the pair strips into a
// software image of the editor's size (the render thread's share per frame),
// and a 51-entry burst of parameter changes handled by the panel on the
// message thread, once as every host parameter at its current value and
// once as host automation of solos and levels (with the solo logic's
// writes). The `entries` counter reports the burst's length.
#include "editor/Fader.h"
#include "editor/LookAndFeel.h"
#include "editor/MeterCanvas.h"
#include "editor/OutputsPanel.h"
#include "immediate_fader.h"
#include "processor/TovProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
using benchtools::ImmediateFader;

class Canvas
    : public juce::Component
    , public MeterCanvas
{
};

// JUCE's environment, the look and feel, a processor in 7.1.4 and its
// outputs panel where the editor puts it; made and taken down around each
// benchmark.
struct Environment
{
    Environment()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lf);
        setParameter (ParamIds::outputFormat, (float) BaseAudioProcessor::Out7_1_4);
        processor.applyPendingChangesNow();

        panel = std::make_unique<QuonOutputsPanelComponent> (processor);
        canvas.setBounds (0, 0, 750, 720);
        canvas.addAndMakeVisible (*panel);
        panel->setBounds (285, 27, 465, 160);

        for (size_t i = 0; i < processor.meterLevels.size(); ++i)
            processor.meterLevels[i].store (0.05f * (float) (i + 1));
    }

    ~Environment()
    {
        panel.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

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
    Canvas canvas;
    std::unique_ptr<QuonOutputsPanelComponent> panel;
};

void BM_DrawPairMeters (benchmark::State& state)
{
    Environment env;
    juce::Image frame (juce::Image::ARGB, 750, 720, true, juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (frame);
        env.panel->drawMeters (g);
    }
    benchmark::DoNotOptimize (frame.getPixelAt (300, 100));
    state.counters["meters"] = 14;
}
BENCHMARK (BM_DrawPairMeters)->Unit (benchmark::kMicrosecond);

constexpr int burstLength = 51;

// Every host parameter at its current value, in host order: the format
// re-applied (fades, enabling, labels), the levels and solos followed, the
// other IDs passed over.
void BM_DrainEveryParameter (benchmark::State& state)
{
    Environment env;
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
BENCHMARK (BM_DrainEveryParameter)->Unit (benchmark::kMicrosecond);

// 51 changes of the panel's solos and levels, as host automation delivers
// them; each solo change runs the solo logic and writes the mutes.
void BM_DrainAutomationBurst (benchmark::State& state)
{
    Environment env;
    auto& p = env.processor;
    auto& panel = *env.panel;
    int round = 0;

    for (auto _ : state)
    {
        for (int i = 0; i < burstLength; ++i)
        {
            const int k = i % QuonOutputsPanelComponent::numPairs;
            auto* strip = panel.strips[k];
            if (i % 2 == 0)
                panel.parameterChanged (strip->soloId, (float) ((i / 2 + round) % 2));
            else
                panel.parameterChanged (strip->levelId, (float) ((i + round) % 7 - 3));
        }

        panel.parameterFifo.drain();

        state.PauseTiming();
        p.applyPendingChangesNow();
        p.undoManager.clearUndoHistory();
        ++round;
        state.ResumeTiming();
    }
    state.counters["entries"] = burstLength;
}
BENCHMARK (BM_DrainAutomationBurst)->Unit (benchmark::kMicrosecond);
} // namespace
