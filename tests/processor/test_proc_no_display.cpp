// The processor without an editor never connects to a display: created,
// prepared, run, automated, saved, restored and destroyed with DISPLAY
// pointing at a live X server that is killed in the middle, it goes on
// normally, and the framework's window system is never created. (A loaded
// plug-in does connect: the Linux wrappers' message thread opens the display
// when it starts, see test_proc_hosted.)
#include "processor_fixture.h"
#include "window_system_probe.h"
#include "xvfb_server.h"

namespace
{
bool windowSystemExists()
{
    return windowSystemProbe::exists();
}

void runBlocks (TovProcessor& processor, int count, int seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (12, 512);

    for (int b = 0; b < count; ++b)
    {
        buffer.clear();
        for (int ch = 0; ch < 4; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        proctest::processBlock (processor, buffer);
    }
}
} // namespace

TEST (NoDisplay, TheProcessorAloneSurvivesItsDisplayGoingAway)
{
    testxvfb::XvfbServer server;
    if (! server.start())
        GTEST_SKIP() << "Xvfb is not installed or did not start";

    const testxvfb::ScopedDisplay display (server.display);
    ASSERT_FALSE (windowSystemExists());

    juce::MemoryBlock saved;
    {
        TovProcessor processor;
        EXPECT_EQ (processor.getLatencySamples(), 882);
        processor.prepareToPlay (48000.0, 512);
        proctest::set (processor, ParamIds::outputFormat, 9.0f);
        runBlocks (processor, 50, 1);
        // Timers and the asynchronous update run while the server is alive.
        proctest::pumpMessages (100);
        saved = proctest::save (processor);
        EXPECT_FALSE (windowSystemExists());

        server.stop();

        proctest::set (processor, ParamIds::inputFormat, 1.0f);
        runBlocks (processor, 50, 2);
        proctest::pumpMessages (200);
        proctest::load (processor, saved);
        processor.applyPendingChangesNow();
        runBlocks (processor, 50, 3);
        EXPECT_EQ (proctest::save (processor), saved);
        processor.releaseResources();
    }

    // A second processor after the server is gone.
    {
        TovProcessor processor;
        proctest::load (processor, saved);
        processor.prepareToPlay (44100.0, 512);
        runBlocks (processor, 20, 4);
        EXPECT_EQ (proctest::valueOf (processor, ParamIds::outputFormat), 9.0f);
    }

    proctest::pumpMessages (50);
    EXPECT_FALSE (windowSystemExists());
}
