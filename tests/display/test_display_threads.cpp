// Both sound-field views alive on one processor while every thread that
// reaches them runs at once: an audio thread processing blocks and sending
// automation (into the processor's and both views' parameter callbacks), a
// host thread preparing at 48 and 96 kHz and loading states, a painter
// painting both views into images under the message manager's lock as the
// render thread does, and the message thread changing formats, laying the
// views out, swapping colour maps and draining the queues. It exists for
// ThreadSanitizer, where any report (lock-order inversions included) fails
// it; everywhere it also checks that the audio thread allocates nothing.
//
// A second case races the energy ring: a render thread updating both views'
// rings on software images (fetching the engine's diagnostics through the
// plan view) while an audio thread processes blocks and the message thread
// resizes the views, swaps colour maps, changes formats and drags.
#include "tests/display/display_fixture.h"
#include "tests/support/alloc_counter.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace displaytest;

namespace
{
// Runs the message loop until every flag is set.
void pumpUntilAll (const std::vector<std::atomic<bool>*>& flags)
{
    guitest::pumpUntil (
        [&]
        {
            for (auto* flag : flags)
                if (! flag->load())
                    return false;
            return true;
        },
        120000);
}

juce::MemoryBlock stateWith (int format, int colourMap)
{
    TovProcessor other;
    proctest::set (other, ParamIds::outputFormat, (float) format);
    other.colourMapIndex = colourMap;
    return proctest::save (other);
}
} // namespace

TEST (DisplayThreads, ViewsBesideAudioHostPainterAndMessageThread)
{
    QuonLookAndFeel lookAndFeel;
    const guitest::ScopedDefaultLookAndFeel defaultLookAndFeel (lookAndFeel);

    auto processor = std::make_unique<TovProcessor>();
    processor->prepareToPlay (48000.0, 480);
    processor->applyPendingChangesNow();
    auto gl = std::make_unique<OpenGLComponent>();
    auto top = std::make_unique<View> (*processor, View::TopView, *gl);
    auto side = std::make_unique<View> (*processor, View::SideView, *gl);
    top->setSize (viewSize, viewSize);
    side->setSize (viewSize, viewSize);

    const juce::MemoryBlock states[] = { stateWith (BaseAudioProcessor::Out7_1_4, 3),
                                         stateWith (BaseAudioProcessor::Out5_1, 9) };

    std::atomic<bool> stop { false };
    std::atomic<bool> audioDone { false }, hostDone { false }, painterDone { false };
    std::atomic<long> audioAllocations { 0 };
    std::atomic<int> blocks { 0 }, paints { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (12, 480);
            juce::MidiBuffer midi;
            juce::Random random (3);
            auto* rotation = processor->valueTreeState.getParameter (ParamIds::globalRotation);
            auto* tilt = processor->valueTreeState.getParameter (ParamIds::flu_fru_Tilt);

            while (! stop.load())
            {
                for (int ch = 0; ch < 4; ++ch)
                    for (int i = 0; i < 480; ++i)
                        buffer.setSample (ch, i, 0.1f * (2.0f * random.nextFloat() - 1.0f));

                testsupport::AllocationScope scope;
                {
                    // What VST3 and LV2 deliver just before a block; not before
                    // every one, or the engine updates they cause would keep
                    // the message thread from anything else.
                    if (blocks.load() % 8 == 0)
                    {
                        rotation->setValueNotifyingHost (random.nextFloat());
                        tilt->setValueNotifyingHost (random.nextFloat());
                        processor->parameterChanged (ParamIds::leftRight_Polar, random.nextFloat());
                    }
                    top->parameterChanged (ParamIds::ls_rs_Width, random.nextFloat());
                    side->parameterChanged (ParamIds::globalElevation, random.nextFloat());

                    const juce::ScopedLock lock (processor->getCallbackLock());
                    processor->processBlock (buffer, midi);
                }
                audioAllocations += scope.allocations();
                ++blocks;
                // Faster than real time, but leaving the locks free most of the time.
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            audioDone = true;
        });

    std::thread host (
        [&]
        {
            for (int round = 0; ! stop.load(); ++round)
            {
                processor->prepareToPlay (round % 2 == 0 ? 96000.0 : 48000.0, 480);
                if (round % 3 == 0)
                    proctest::load (*processor, states[(round / 3) % 2]);
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            hostDone = true;
        });

    std::thread painter (
        [&]
        {
            auto image = guitest::sentinelImage (viewSize, viewSize);
            while (! stop.load())
            {
                const auto started = std::chrono::steady_clock::now();
                {
                    const juce::MessageManagerLock mml;
                    juce::Graphics g (image);
                    top->paintEntireComponent (g, false);
                    side->paintEntireComponent (g, false);
                }
                ++paints;
                // Painting holds up the message thread: leave it at least three
                // quarters of the time (painting is slow under the sanitizer).
                const auto took = std::chrono::steady_clock::now() - started;
                std::this_thread::sleep_for (
                    std::max<std::chrono::steady_clock::duration> (3 * took, std::chrono::milliseconds (15)));
            }
            painterDone = true;
        });

    const int formats[] = { BaseAudioProcessor::Out7_1_4, BaseAudioProcessor::OutStereo, BaseAudioProcessor::Out5_1_2,
                            BaseAudioProcessor::OutBFormatFuMa, BaseAudioProcessor::Out7_1 };
    constexpr int rounds = 40;

    for (int round = 0; round < rounds; ++round)
    {
        proctest::automate (*processor, ParamIds::outputFormat, (float) formats[round % 5]);
        processor->applyPendingChangesNow();
        top->setSize (viewSize - round % 3, viewSize);
        side->setSize (viewSize, viewSize - round % 2);
        top->rebuildColourMap (round % 14);
        side->rebuildColourMap ((round + 5) % 16);
        top->drainParameterChanges();
        side->drainParameterChanges();
        top->timerCallback();
        side->timerCallback();
        processor->updateBeams();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3);
    }

    // Every thread has had its turn; then all stop, the message loop
    // running meanwhile for the loads and the painter's lock.
    guitest::pumpUntil ([&] { return blocks.load() > 10 && paints.load() > 5; }, 60000);
    stop = true;
    pumpUntilAll ({ &audioDone, &hostDone, &painterDone });
    audio.join();
    host.join();
    painter.join();
    processor->applyPendingChangesNow();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (paints.load(), 5);
    EXPECT_EQ (audioAllocations.load(), 0);

    side.reset();
    top.reset();
    gl.reset();
    processor.reset();
}

namespace
{
juce::MouseEvent dragEvent (View& view, juce::Point<int> at, int flags)
{
    return guitest::mouseEvent (view, at.toFloat(), at.toFloat(), flags | juce::ModifierKeys::leftButtonModifier, 1,
                                true);
}
} // namespace

TEST (DisplayThreads, RingRenderingBesideAudioAndTheMessageThread)
{
    QuonLookAndFeel lookAndFeel;
    const guitest::ScopedDefaultLookAndFeel defaultLookAndFeel (lookAndFeel);

    auto processor = std::make_unique<TovProcessor>();
    processor->prepareToPlay (48000.0, 480);
    proctest::set (*processor, ParamIds::inputFormat, (float) BaseAudioProcessor::InBFormatFuMa);
    auto gl = std::make_unique<OpenGLComponent>();
    auto top = std::make_unique<View> (*processor, View::TopView, *gl);
    auto side = std::make_unique<View> (*processor, View::SideView, *gl);

    for (auto* view : { top.get(), side.get() })
    {
        view->setSize (viewSize, viewSize);
        // Every render is an update: a clock of the render thread's own that
        // moves on by 40 ms per call.
        view->setRingClock ([ms = 0.0]() mutable { return ms += 40.0; });
        const juce::ScopedLock sl (view->lock);
        view->visualisation.createImages (std::make_unique<juce::SoftwareImageType>());
    }

    std::atomic<bool> stop { false };
    std::atomic<bool> audioDone { false }, renderDone { false };
    std::atomic<long> audioAllocations { 0 };
    std::atomic<int> blocks { 0 }, renders { 0 };

    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (12, 480);
            juce::MidiBuffer midi;
            juce::Random random (5);

            while (! stop.load())
            {
                buffer.clear();
                for (int i = 0; i < 480; ++i)
                {
                    // A plane wave from the left.
                    const float s = 0.17f * (2.0f * random.nextFloat() - 1.0f);
                    buffer.setSample (0, i, s * 0.70710678f);
                    buffer.setSample (2, i, s);
                }

                testsupport::AllocationScope scope;
                {
                    const juce::ScopedLock lock (processor->getCallbackLock());
                    processor->processBlock (buffer, midi);
                }
                audioAllocations += scope.allocations();
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            audioDone = true;
        });

    std::thread render (
        [&]
        {
            while (! stop.load())
            {
                top->renderOpenGL();
                side->renderOpenGL();
                ++renders;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
            renderDone = true;
        });

    const int formats[] = { BaseAudioProcessor::Out7_1_4, BaseAudioProcessor::Out5_1, BaseAudioProcessor::OutStereo,
                            BaseAudioProcessor::OutBFormatAmbiX };
    constexpr int rounds = 24;

    for (int round = 0; round < rounds; ++round)
    {
        proctest::automate (*processor, ParamIds::outputFormat, (float) formats[round % 4]);
        processor->applyPendingChangesNow();
        top->setSize (viewSize - round % 4, viewSize - round % 3);
        side->setSize (viewSize - round % 2, viewSize);
        top->rebuildColourMap (round % 14);
        side->rebuildColourMap ((round + 3) % 14);
        top->drainParameterChanges();
        side->drainParameterChanges();
        top->timerCallback();

        // A Ctrl-drag on the plan view's centre and back.
        const juce::Point<int> from (173, 240);
        top->mouseDown (dragEvent (*top, from, juce::ModifierKeys::ctrlModifier));
        top->mouseDrag (dragEvent (*top, from + juce::Point<int> (0, -6), juce::ModifierKeys::ctrlModifier));
        top->mouseDrag (dragEvent (*top, from, juce::ModifierKeys::ctrlModifier));
        top->mouseUp (dragEvent (*top, from, 0));
        processor->applyPendingChangesNow();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (3);
    }

    guitest::pumpUntil ([&] { return blocks.load() > 10 && renders.load() > 10; }, 60000);
    stop = true;
    pumpUntilAll ({ &audioDone, &renderDone });
    audio.join();
    render.join();

    EXPECT_GT (blocks.load(), 10);
    EXPECT_GT (renders.load(), 10);
    EXPECT_EQ (audioAllocations.load(), 0);

    // The rings followed the last layout.
    for (auto* view : { top.get(), side.get() })
    {
        view->renderOpenGL();
        const juce::ScopedLock sl (view->lock);
        EXPECT_EQ (view->visualisation.shownImage().getBounds(), view->getLocalBounds());
    }

    side.reset();
    top.reset();
    gl.reset();
    processor.reset();
}
