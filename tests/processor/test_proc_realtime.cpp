// The audio thread's part allocates nothing: ten seconds of host blocks of 1
// to 2048 samples, each with ten parameters automated, some bypassed, while
// between blocks the message thread changes formats and loads states.
#include "processor_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// One thread plays both roles in turn: the audio part runs inside an AllocationScope and the
// message thread's part after it, so only the former is counted. The fixed seed makes every run
// draw the same sizes and values.
TEST (RealTime, TenSecondsOfHostBlocksAllocateNothing)
{
    constexpr double rate = 48000.0;
    // Blocks may be up to four times the prepared size, so the processor has to take them without
    // growing anything in the callback.
    constexpr int prepared = 512;
    constexpr int longest = 2048;

    TovProcessor processor;
    proctest::set (processor, ParamIds::inputFormat, 0.0f);
    proctest::set (processor, ParamIds::outputFormat, 9.0f);
    processor.prepareToPlay (rate, prepared);

    std::vector<juce::RangedAudioParameter*> automatable;
    for (auto* parameter : processor.parametersInHostOrder)
        if (parameter->isAutomatable())
            automatable.push_back (parameter);
    ASSERT_GT (automatable.size(), 10u);

    // Two states to switch between.
    std::vector<juce::MemoryBlock> states { proctest::save (processor) };
    proctest::set (processor, ParamIds::outputFormat, 4.0f);
    proctest::set (processor, ParamIds::beamFormingOn, 1.0f);
    states.push_back (proctest::save (processor));

    juce::Random random (23);
    juce::AudioBuffer<float> buffer (12, longest);
    juce::MidiBuffer midi;

    long allocations = 0;
    long samples = 0;
    int blocks = 0;
    double peak = 0.0;

    while (samples < (long) (10 * rate))
    {
        const int n = 1 + random.nextInt (longest);
        buffer.setSize (12, n, false, false, true);
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < n; ++i)
                buffer.setSample (ch, i, 0.2f * (2.0f * random.nextFloat() - 1.0f));

        const bool bypassed = random.nextInt (20) == 0;
        float automation[10];
        int which[10];
        // The values are drawn before the scope opens, which leaves only the processor's work
        // inside it. A parameter may be drawn twice; the later value then arrives last.
        for (int k = 0; k < 10; ++k)
        {
            which[k] = random.nextInt ((int) automatable.size());
            automation[k] = random.nextFloat();
        }

        {
            testsupport::AllocationScope scope;
            {
                const juce::ScopedLock lock (processor.getCallbackLock());
                for (int k = 0; k < 10; ++k)
                    automatable[(size_t) which[k]]->setValueNotifyingHost (automation[k]);

                if (bypassed)
                    processor.processBlockBypassed (buffer, midi);
                else
                    processor.processBlock (buffer, midi);
            }
            // Read once the lock is released but while the scope is still open, so that taking and
            // releasing the lock are counted as well.
            allocations += scope.allocations();
        }

        peak = std::max (peak, (double) buffer.getMagnitude (0, n));
        samples += n;
        ++blocks;

        // The message thread's turn.
        if (blocks % 40 == 0)
            proctest::automate (processor, ParamIds::outputFormat, (float) random.nextInt (10));
        if (blocks % 40 == 20)
            proctest::automate (processor, ParamIds::inputFormat, (float) random.nextInt (3));
        // 97 shares no factor with 40, so the loads fall at shifting distances from the format
        // changes.
        if (blocks % 97 == 0)
            proctest::load (processor, states[(size_t) random.nextInt ((int) states.size())]);
        // No messages are pumped in this loop, so the changes queued by automation and loads are
        // applied here by hand.
        processor.applyPendingChangesNow();
        if (blocks % 5 == 0)
            processor.updateMeters();
    }

    EXPECT_EQ (allocations, 0);
    // 480000 samples in blocks averaging about 1024 make some 468 blocks, so 400 leaves room for
    // the random sizes.
    EXPECT_GT (blocks, 400);
    EXPECT_TRUE (std::isfinite (peak));
    EXPECT_GT (peak, 0.0); // audio did pass
    EXPECT_LE (peak, 1.0);
}
