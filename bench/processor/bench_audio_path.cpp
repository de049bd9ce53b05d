// The processor on the audio thread and what its locks cost it: processBlock
// against the engine alone on the same data, and how long an engine
// installation and a configuration update hold the callback lock.
//
// Set-up throughout: 48 kHz, A-format in, 7.1.4 out on a 12-channel host
// buffer, beamforming off or on.
#include "processor/EngineFactory.h"
#include "processor/TovProcessor.h"
#include "tests/support/alloc_counter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;

double secondsBetween (Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double> (to - from).count();
}

void setParameter (BaseAudioProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    processor.applyPendingChangesNow();
}

std::unique_ptr<TovProcessor> preparedProcessor (int block, bool beamForming)
{
    auto processor = std::make_unique<TovProcessor>();
    setParameter (*processor, ParamIds::inputFormat, (float) BaseAudioProcessor::InAFormat);
    setParameter (*processor, ParamIds::outputFormat, (float) BaseAudioProcessor::Out7_1_4);
    setParameter (*processor, ParamIds::beamFormingOn, beamForming ? 1.0f : 0.0f);
    processor->prepareToPlay (rate, block);
    return processor;
}

// A second of capsule noise, replayed block by block.
struct Source
{
    explicit Source (int length) : samples (4, std::vector<float> ((size_t) length))
    {
        juce::Random random (5);
        for (auto& channel : samples)
            for (auto& s : channel)
                s = 0.25f * (2.0f * random.nextFloat() - 1.0f);
    }

    void fill (juce::AudioBuffer<float>& buffer, int block)
    {
        if (position + block > (int) samples[0].size())
            position = 0;
        for (int ch = 0; ch < 4; ++ch)
            buffer.copyFrom (ch, 0, samples[(size_t) ch].data() + position, block);
        position += block;
    }

    std::vector<std::vector<float>> samples;
    int position = 0;
};

// Arguments: block size, beamforming. Each iteration runs one block through
// processBlock and the same block through a second engine of the same set-up
// alone, so both see the same data and the same hop boundaries; the
// iteration time is processBlock's. share_us is processBlock minus the
// engine: the processor's own work per block.
void BM_ProcessBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int block = (int) state.range (0);
    auto processor = preparedProcessor (block, state.range (1) != 0);

    vz_abdec_setup setup = processor->engineSetup;
    vz_abdec_config config = processor->engineConfig;
    vz_abdec_handle* engineAlone = nullptr;
    if (vz_abdec_init (&engineAlone, &setup, &config) != 0)
    {
        state.SkipWithError ("engine creation failed");
        return;
    }

    Source source ((int) rate);
    juce::AudioBuffer<float> host (12, block), alone (12, block);
    float* aloneChannels[12];
    for (int ch = 0; ch < 12; ++ch)
        aloneChannels[ch] = alone.getWritePointer (ch);
    juce::MidiBuffer midi;
    double processorSeconds = 0.0, engineSeconds = 0.0;
    long allocations = 0;

    for (auto _ : state)
    {
        source.fill (host, block);
        for (int ch = 0; ch < 4; ++ch)
            alone.copyFrom (ch, 0, host, ch, 0, block);

        testsupport::AllocationScope scope;
        const auto start = Clock::now();
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            processor->processBlock (host, midi);
        }
        const auto middle = Clock::now();
        vz_abdec_process_var (engineAlone, block, aloneChannels, aloneChannels);
        const auto end = Clock::now();
        allocations += scope.allocations();

        processorSeconds += secondsBetween (start, middle);
        engineSeconds += secondsBetween (middle, end);
        state.SetIterationTime (secondsBetween (start, middle));
    }

    vz_abdec_done (engineAlone);

    const double iterations = (double) state.iterations();
    const double blockSeconds = block / rate;
    const double shareSeconds = (processorSeconds - engineSeconds) / iterations;
    state.counters["engine_us"] = 1.0e6 * engineSeconds / iterations;
    state.counters["share_us"] = 1.0e6 * shareSeconds;
    state.counters["share_pct_rt"] = 100.0 * shareSeconds / blockSeconds;
    state.counters["x_realtime"] = blockSeconds * iterations / processorSeconds;
    state.counters["allocs"] = (double) allocations;
}
BENCHMARK (BM_ProcessBlock)
    ->ArgNames ({ "block", "bf" })
    ->ArgsProduct ({ { 64, 256, 1024 }, { 0, 1 } })
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

// The callback lock during an installation is held from the moment the new
// instance exists until the old one is handed back for destruction; the
// factory seam marks both moments. done_us is what the old instance's
// destruction would add if it ran under the lock.
struct InstallTimes
{
    static InstallTimes& get()
    {
        static InstallTimes times;
        return times;
    }

    static int create (vz_abdec_handle** handle, vz_abdec_setup* setup, vz_abdec_config* config)
    {
        const int result = vz_abdec_init (handle, setup, config);
        get().created = Clock::now();
        return result;
    }

    static void destroy (vz_abdec_handle* handle)
    {
        get().released = Clock::now();
        vz_abdec_done (handle);
        get().destroyed = Clock::now();
    }

    Clock::time_point created, released, destroyed;
};

// Argument: sample rate.
void BM_InstallationLockHold (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = preparedProcessor (512, false);
    processor->prepareToPlay ((double) state.range (0), 512);
    EngineFactory::setFunctionsForTesting (&InstallTimes::create, &InstallTimes::destroy);

    double doneSeconds = 0.0;
    int format = BaseAudioProcessor::Out7_1_4;

    for (auto _ : state)
    {
        BaseAudioProcessor::EngineRequest request;
        request.outFormat = format;
        format = format == BaseAudioProcessor::Out7_1_4 ? BaseAudioProcessor::Out7_1_2 : BaseAudioProcessor::Out7_1_4;

        if (processor->installEngine (request) != 0)
        {
            state.SkipWithError ("installation failed");
            break;
        }

        const auto& times = InstallTimes::get();
        state.SetIterationTime (secondsBetween (times.created, times.released));
        doneSeconds += secondsBetween (times.released, times.destroyed);
    }

    EngineFactory::setFunctionsForTesting (nullptr, nullptr);
    state.counters["done_us"] = 1.0e6 * doneSeconds / (double) state.iterations();
}
// A fixed count: each iteration builds a whole engine outside the measured
// hold, so letting the library grow the count to fill its time budget with
// microsecond holds would take minutes.
BENCHMARK (BM_InstallationLockHold)
    ->ArgName ("rate")
    ->Arg (48000)
    ->Arg (192000)
    ->Iterations (40)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

// Argument: beamforming. The whole of updateEngineConfig: both locks and
// vz_abdec_updateconfig.
void BM_UpdateConfigLockHold (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    auto processor = preparedProcessor (512, state.range (0) != 0);
    float rotation = 0.0f;

    for (auto _ : state)
    {
        state.PauseTiming();
        rotation = rotation > 170.0f ? -170.0f : rotation + 1.0f;
        processor->engineConfig.global_rotation = rotation;
        state.ResumeTiming();
        processor->updateEngineConfig();
    }
}
BENCHMARK (BM_UpdateConfigLockHold)->ArgName ("bf")->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
