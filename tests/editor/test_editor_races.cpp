// The meter pass on a thread of its own, as the OpenGL render thread runs
// it, while the message thread changes formats, lays the panel out,
// re-parents it, completes fades and publishes meter levels, and a host
// thread automates levels, solos and mutes. Built for ThreadSanitizer
// (which must report nothing); it runs in every configuration.
#include "editor_fixture.h"

#include <atomic>
#include <random>
#include <thread>

using edtest::OutputsFixture;

namespace
{
class Races : public OutputsFixture
{
};
} // namespace

TEST_F (Races, MeterPassAgainstLayoutFormatsAndAutomation)
{
    edtest::Canvas canvas, otherCanvas;
    juce::Component plain;
    canvas.setBounds (0, 0, 750, 720);
    otherCanvas.setBounds (0, 0, 750, 720);
    plain.setBounds (0, 0, 750, 720);
    setFormat (BaseAudioProcessor::Out7_1_4);
    open();
    canvas.addAndMakeVisible (*panel);
    panel->setBounds (285, 27, 465, 160);

    std::atomic<bool> stop { false };
    std::atomic<long> frames { 0 };

    std::thread render (
        [&]
        {
            juce::Image frame (juce::Image::ARGB, 750, 720, true, juce::SoftwareImageType());
            while (! stop.load())
            {
                juce::Graphics g (frame);
                panel->drawMeters (g);
                frames.fetch_add (1);
            }
        });

    std::thread host (
        [&]
        {
            std::mt19937 random (7);
            const juce::String* ids[] = { &ParamIds::ls_rs_Level, &ParamIds::centre_Solo, &ParamIds::rlu_rru_Mute,
                                          &ParamIds::leftRight_Level, &ParamIds::flu_fru_Solo };
            while (! stop.load())
            {
                auto& parameter = proctest::parameter (processor, *ids[random() % 5]);
                parameter.setValueNotifyingHost ((float) (random() % 3) / 2.0f);
                std::this_thread::sleep_for (std::chrono::microseconds (200));
            }
        });

    const int formats[] = { 0, 4, 9, 1, 2, 3, 5, 6, 7, 8 };
    juce::Component* parents[] = { &canvas, &otherCanvas, &plain };

    for (int round = 0; round < 60; ++round)
    {
        automate (ParamIds::outputFormat, (float) formats[round % 10]);
        panel->parameterFifo.drain();
        processor.applyPendingChangesNow();

        panel->setBounds (285 + round % 5, 27 + round % 3, 465, 160);

        parents[round % 3]->addAndMakeVisible (*panel);
        if (round % 4 == 0)
            fader.completeAll();

        for (size_t i = 0; i < processor.meterLevels.size(); ++i)
            processor.meterLevels[i].store ((float) ((round + (int) i) % 10) / 10.0f);
        processor.updateMeters();

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;
    render.join();
    host.join();
    settle();

    EXPECT_GT (frames.load(), 0);
    panel.reset();
}
