// The editor window's costs on the message thread, headless: opening it as
// a host does (createEditor with the first layout, then the burst of
// re-posted parameters drained through the processor, the panels and the
// views), and the two 347 x 347 pictures a cross-fade of the polar panel
// takes. The processor is in 7.1.4 with the beamformer off.
#include "editor/PluginEditor.h"
#include "immediate_fader.h"
#include "processor/PluginEntry.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <memory>

namespace
{
struct Environment
{
    Environment()
    {
        auto* p = processor.valueTreeState.getParameter (ParamIds::outputFormat);
        p->setValueNotifyingHost (p->convertTo0to1 ((float) BaseAudioProcessor::Out7_1_4));
        processor.applyPendingChangesNow();
    }

    ~Environment() { editor.reset(); }

    // Everything the opening queued, handled.
    void drain()
    {
        auto& main = editor->mainComponent;

        for (int round = 0; round < 8; ++round)
        {
            int handled = processor.dispatchPendingParameterChanges();
            processor.applyPendingChangesNow();
            handled += main.inputsPanel.parameterFifo.drain();
            handled += main.outputsPanel.parameterFifo.drain();
            handled += main.advancedPanel.parameterFifo.drain();
            handled += main.polarPanel.topView->drainParameterChanges();
            handled += main.polarPanel.sideView->drainParameterChanges();

            if (handled == 0)
                break;
        }
    }

    juce::ScopedJuceInitialiser_GUI juce;
    benchtools::ImmediateFader fader;
    Fader::ScopedOverride faderOverride { fader };
    PelloranPlugin processor;
    std::unique_ptr<PelloranByQuonAudioProcessorEditor> editor;
};

void BM_OpenEditorAndDrainTheRepost (benchmark::State& state)
{
    Environment env;

    for (auto _ : state)
    {
        env.editor.reset (dynamic_cast<PelloranByQuonAudioProcessorEditor*> (env.processor.createEditor()));
        env.drain();
        benchmark::DoNotOptimize (env.editor->mainComponent.polarPanel.topView->polars.size());

        state.PauseTiming();
        env.editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_OpenEditorAndDrainTheRepost)->Unit (benchmark::kMillisecond);

void BM_CrossFadePictures (benchmark::State& state)
{
    Environment env;
    env.editor.reset (dynamic_cast<PelloranByQuonAudioProcessorEditor*> (env.processor.createEditor()));
    env.drain();
    auto& polar = env.editor->mainComponent.polarPanel;

    for (auto _ : state)
    {
        polar.crossFade();
        benchmark::DoNotOptimize (polar.topSnapshot.getImage().getWidth());
    }
}
BENCHMARK (BM_CrossFadePictures)->Unit (benchmark::kMillisecond);
} // namespace
