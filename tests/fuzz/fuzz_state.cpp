// libFuzzer target: arbitrary bytes loaded as a saved state into the
// plug-in's processor, as a host loads one, then one block processed.
//
// Every load, whatever its bytes, must leave a processor that
// - outputs finite samples within -1..1,
// - holds every parameter as a finite value inside its range, and a state
//   tree that says the same,
// - runs an engine whose records are in range and equal to what its
//   parameter values give (checked against a second processor set from
//   those values),
// - selects one of the fourteen colour maps,
// - saves a whole state of itself that loads back to the same bytes:
//   save(load(save(load(x)))) == save(load(x)).
// A violation prints one "fuzz_state: FAILED" line with the details on
// stderr and aborts, so libFuzzer keeps the input.
//
// Constructing a processor costs far more than a load, so one processor
// (and one reference) serves every input. Each input is loaded into the
// default state, reached by loading a default save first, so that a failure
// reproduces from its input alone. (A default off its parameter's interval,
// like the upper pairs' widths, comes back snapped once the parameter has
// moved; every parameter is moved once at the start, so that the first
// input starts from the same state as all later ones.) With
// PELLORAN_FUZZ_CHAINED=1 in the environment each input is loaded into
// whatever the previous one left instead: more transitions between states
// are explored, at the price of failures that may need the inputs before
// them.
#include "processor/TovProcessor.h"
#include "tests/processor/state_invariants.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 512;
constexpr int hostChannels = 12;
// Messages the processor posts (its asynchronous update, timers) pile up
// unless the message loop runs now and then; running it costs a poll.
constexpr long runsBetweenMessagePumps = 64;

struct Harness
{
    juce::ScopedJuceInitialiser_GUI framework;
    TovProcessor processor;
    TovProcessor reference;
    juce::MemoryBlock defaultState;
    juce::AudioBuffer<float> input { hostChannels, blockSize };
    juce::AudioBuffer<float> buffer { hostChannels, blockSize };
    juce::MidiBuffer midi;
    bool chained = false;
    long runs = 0;
};

Harness* harness = nullptr;

[[noreturn]] void fail (const std::string& what, const std::string& details = {})
{
    std::fprintf (stderr, "fuzz_state: FAILED: %s\n%s", what.c_str(), details.c_str());
    std::fflush (stderr);
    std::abort();
}

juce::MemoryBlock save (BaseAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void load (BaseAudioProcessor& processor, const void* data, size_t size)
{
    processor.setStateInformation (data, (int) size);
    processor.applyPendingChangesNow();
}

std::string describeDifference (const juce::MemoryBlock& first, const juce::MemoryBlock& second)
{
    const auto* a = static_cast<const uint8_t*> (first.getData());
    const auto* b = static_cast<const uint8_t*> (second.getData());
    size_t at = 0;

    while (at < first.getSize() && at < second.getSize() && a[at] == b[at])
        ++at;

    return "sizes " + std::to_string (first.getSize()) + " and " + std::to_string (second.getSize())
           + ", first difference at byte " + std::to_string (at) + "\n";
}

void processOneBlock (Harness& h)
{
    for (int ch = 0; ch < hostChannels; ++ch)
        h.buffer.copyFrom (ch, 0, h.input, ch, 0, blockSize);

    {
        const juce::ScopedLock lock (h.processor.getCallbackLock());
        h.processor.processBlock (h.buffer, h.midi);
    }

    for (int ch = 0; ch < hostChannels; ++ch)
    {
        const float* output = h.buffer.getReadPointer (ch);

        for (int i = 0; i < blockSize; ++i)
            if (const float sample = output[i]; ! (std::isfinite (sample) && std::abs (sample) <= 1.0f))
                fail ("output channel " + std::to_string (ch) + " sample " + std::to_string (i) + " = "
                      + proctest::describeFloat (sample));
    }
}

void checkLoadedState (Harness& h)
{
    auto& processor = h.processor;

    if (const auto violations = proctest::saneStateViolations (processor); ! violations.empty())
        fail ("state out of range", violations);

    if (processor.engine == nullptr || processor.engineMissing.load())
        fail ("no engine installed");

    for (auto* parameter : processor.parametersInHostOrder)
    {
        const double inTree = processor.valueTreeState.getParameterAsValue (parameter->paramID).getValue();
        const float held = processor.valueTreeState.getRawParameterValue (parameter->paramID)->load();

        if (inTree != (double) held)
            fail ("the state tree disagrees with parameter " + parameter->paramID.toStdString() + ": "
                  + proctest::describeFloat (inTree) + " against " + proctest::describeFloat (held));
    }

    if (const auto mismatches = proctest::engineMismatches (processor, h.reference); ! mismatches.empty())
        fail ("engine records differ from what the parameters give", mismatches);
}

void checkSaveIsWholeAndStable (Harness& h)
{
    const auto once = save (h.processor);
    const auto contents = StateChunk::read (once.getData(), once.getSize());

    if (! contents.valid || contents.children.size() != h.processor.parametersInHostOrder.size())
        fail ("a save holds " + std::to_string (contents.children.size()) + " parameters");

    for (size_t i = 0; i < contents.children.size(); ++i)
        if (contents.children[i].id != h.processor.parametersInHostOrder[i]->paramID || ! contents.children[i].value.present)
            fail ("a save's child " + std::to_string (i) + " is not its parameter with a value");

    load (h.processor, once.getData(), once.getSize());
    const auto twice = save (h.processor);

    if (twice != once)
        fail ("a saved load does not load back to the same bytes", describeDifference (once, twice));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    harness = new Harness();
    auto& h = *harness;

    const char* chained = std::getenv ("PELLORAN_FUZZ_CHAINED");
    h.chained = chained != nullptr && std::string (chained) == "1";

    h.processor.prepareToPlay (sampleRate, blockSize);
    h.processor.applyPendingChangesNow();
    h.reference.applyPendingChangesNow();
    h.defaultState = save (h.processor);

    juce::ValueTree moved ("PelloranParams");
    for (auto* parameter : h.processor.parametersInHostOrder)
    {
        const auto& range = parameter->getNormalisableRange();
        const float value = BaseAudioProcessor::defaultPlainValue (*parameter) == range.start ? range.end : range.start;
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", parameter->paramID, nullptr);
        child.setProperty ("value", (double) value, nullptr);
        moved.appendChild (child, nullptr);
    }
    juce::MemoryOutputStream movedState;
    moved.writeToStream (movedState);
    load (h.processor, movedState.getData(), movedState.getDataSize());
    load (h.processor, h.defaultState.getData(), h.defaultState.getSize());

    // Noise within -0.5..0.5 on the four inputs; the other host channels
    // carry something else, which the output must overwrite.
    juce::Random random (1);
    for (int ch = 0; ch < hostChannels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            h.input.setSample (ch, i, (ch < 4 ? 0.5f : 0.25f) * (2.0f * random.nextFloat() - 1.0f));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = *harness;

    if (size > (size_t) std::numeric_limits<int>::max())
        return -1;

    if (! h.chained)
        load (h.processor, h.defaultState.getData(), h.defaultState.getSize());

    load (h.processor, data, size);
    processOneBlock (h);
    checkLoadedState (h);
    checkSaveIsWholeAndStable (h);

    if (++h.runs % runsBetweenMessagePumps == 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (0);

    return 0;
}
