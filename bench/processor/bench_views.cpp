// What a beam-table refresh costs the message thread (and, for the span of
// its engine queries, the audio thread waiting on the callback lock): one
// updateBeams for 7.1.4, with a plan view whose outline building does
// nothing, against the engine queries alone.
#include "processor/TovProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
using Clock = std::chrono::steady_clock;

class IdleView : public SoundFieldView
{
public:
    void createPolars() override { benchmark::ClobberMemory(); }
    void makeElevationPaths() override {}
    void rebuildColourMap (int) override {}
};

// Argument: sample rate.
void BM_UpdateBeams (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    TovProcessor processor;
    auto* format = processor.valueTreeState.getParameter (ParamIds::outputFormat);
    format->setValueNotifyingHost (format->convertTo0to1 ((float) BaseAudioProcessor::Out7_1_4));
    processor.prepareToPlay ((double) state.range (0), 512);
    processor.applyPendingChangesNow();

    auto view = std::make_unique<IdleView>();
    processor.topViewComponent = view.get();

    // The queries alone, as updateBeams makes them, for comparison.
    vz_abdec_beamid ids[SoundFieldView::maxBeams];
    vz_abdec_beamdir dirs[SoundFieldView::maxBeams];
    vz_abdec_beampoint points[SoundFieldView::maxBeams];
    double querySeconds = 0.0;

    for (auto _ : state)
    {
        processor.updateBeams();

        state.PauseTiming();
        const auto start = Clock::now();
        vz_abdec_beamids (processor.engine, &processor.engineSetup, &processor.engineConfig, ids, dirs);
        for (int a = 0; a < SoundFieldView::responsePoints; ++a)
            vz_abdec_beamresponses (processor.engine, &processor.engineSetup, &processor.engineConfig, points, 0.0f, (float) a);
        benchmark::DoNotOptimize (points);
        querySeconds += std::chrono::duration<double> (Clock::now() - start).count();
        state.ResumeTiming();
    }

    processor.topViewComponent = nullptr;
    state.counters["beams"] = view->numBeams;
    state.counters["queries_us"] = 1.0e6 * querySeconds / (double) state.iterations();
}
BENCHMARK (BM_UpdateBeams)->ArgName ("rate")->Arg (48000)->Arg (192000)->Unit (benchmark::kMicrosecond);
} // namespace
