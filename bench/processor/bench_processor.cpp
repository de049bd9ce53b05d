// What stalls the message thread when a host creates or reconfigures the
// plug-in: a whole processor construction, and one engine creation.
#include "processor/TovProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{
void BM_TovProcessorConstruction (benchmark::State& state)
{
    // The framework's message manager, as a host's message thread provides it.
    const juce::ScopedJuceInitialiser_GUI juce;

    int parameters = 0;

    for (auto _ : state)
    {
        auto processor = std::make_unique<TovProcessor>();
        benchmark::DoNotOptimize (processor.get());
        parameters = processor->getParameters().size();
    }

    state.counters["parameters"] = parameters;
}
BENCHMARK (BM_TovProcessorConstruction)->Unit (benchmark::kMillisecond);

// Arguments: output format, sample rate.
void BM_EngineCreation (benchmark::State& state)
{
    vz_abdec_setup setup {};
    vz_abdec_config config {};
    vz_abdec_defaultconfig (&setup, &config, 0);
    setup.outformat = (int) state.range (0);
    setup.samplerate = (float) state.range (1);
    setup.blocksize = 512;
    setup.histres = 5.0f;
    setup.informat = 0;

    int latency = 0;

    for (auto _ : state)
    {
        vz_abdec_setup copy = setup;
        vz_abdec_handle* engine = nullptr;
        if (vz_abdec_init (&engine, &copy, &config) != 0)
        {
            state.SkipWithError ("engine creation failed");
            break;
        }
        latency = copy.latency;
        state.PauseTiming();
        vz_abdec_done (engine);
        state.ResumeTiming();
    }

    state.counters["latency"] = latency; // samples: two hops
}
BENCHMARK (BM_EngineCreation)
    ->ArgNames ({ "outformat", "rate" })
    ->Args ({ BaseAudioProcessor::OutStereo, 48000 })
    ->Args ({ BaseAudioProcessor::OutStereo, 192000 })
    ->Args ({ BaseAudioProcessor::Out7_1_4, 48000 })
    ->Args ({ BaseAudioProcessor::Out7_1_4, 192000 })
    ->Unit (benchmark::kMillisecond);
} // namespace
