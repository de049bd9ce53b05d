// The meter pass on a thread of its own, as the OpenGL render thread runs
// it, while the message thread changes formats, lays the panel out,
// re-parents it, completes fades and publishes meter levels, and a host
// thread automates levels, solos and mutes; and a host change that arrives
// from another thread while the advanced panel writes a linked edit; and both
// panels' meter passes while the whole editor is laid out and cross-faded
// through format and beamformer changes. Built
// for ThreadSanitizer (which must report nothing); it runs in every
// configuration.
#include "editor_fixture.h"
#include "panels_fixture.h"
#include "window_fixture.h"

#include <atomic>
#include <functional>
#include <random>
#include <thread>

using edtest::OutputsFixture;

namespace
{
class Races : public OutputsFixture
{
};

// The render thread's meter pass, run again and again into one frame of the
// editor's size until stop(), which joins the thread.
class MeterPassThread
{
public:
    explicit MeterPassThread (std::function<void (juce::Graphics&)> passIn)
        : pass (std::move (passIn)), thread ([this] { run(); })
    {
    }

    ~MeterPassThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    long frames() const { return frameCount.load(); }

private:
    void run()
    {
        juce::Image frame (juce::Image::ARGB, 750, 720, true, juce::SoftwareImageType());
        while (! stopping.load())
        {
            juce::Graphics g (frame);
            pass (g);
            frameCount.fetch_add (1);
        }
    }

    const std::function<void (juce::Graphics&)> pass;
    std::atomic<bool> stopping { false };
    std::atomic<long> frameCount { 0 };
    std::thread thread; // last: it starts once the members it reads exist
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
    MeterPassThread render ([this] (juce::Graphics& g) { panel->drawMeters (g); });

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
    render.stop();
    host.join();
    settle();

    EXPECT_GT (render.frames(), 0);
    panel.reset();
}

//==============================================================================
namespace
{
// Calls `react` on the first change of its parameter that the advanced
// panel writes as a copy.
class CopyProbe : public juce::AudioProcessorValueTreeState::Listener
{
public:
    CopyProbe (edtest::PanelsRig& rigIn, const juce::String& idIn, std::function<void()> reactIn)
        : rig (rigIn), id (idIn), react (std::move (reactIn))
    {
        rig.processor.valueTreeState.addParameterListener (id, this);
    }
    ~CopyProbe() override { rig.processor.valueTreeState.removeParameterListener (id, this); }

    void parameterChanged (const juce::String&, float) override
    {
        if (! fired && rig.advanced->parameterFifo.isInsideOwnWrite())
        {
            fired = true;
            react();
        }
    }

    bool fired = false;

private:
    edtest::PanelsRig& rig;
    const juce::String id;
    std::function<void()> react;
};
} // namespace

// While the panel copies a linked L.R edit, a host thread changes LS.RS
// (the copy of C starts the thread and waits for it). The panel stays
// registered, so the host's change is queued and linked in its turn: all
// six polars end at the host's value.
TEST (LinkRaces, AHostChangeDuringTheCopiesIsLinkedAfterwards)
{
    edtest::PanelsRig rig;
    rig.openAdvanced();
    ASSERT_TRUE (rig.advanced->editAll);

    CopyProbe probe (rig, ParamIds::centre_Polar,
                     [&rig]
                     {
                         std::thread host ([&rig] { rig.automate (ParamIds::ls_rs_Polar, 0.7f); });
                         host.join();
                     });

    rig.automate (ParamIds::leftRight_Polar, 0.3f);
    // The same drain may reach the host's change, queued meanwhile.
    EXPECT_GE (rig.advanced->parameterFifo.drain(), 1);
    ASSERT_TRUE (probe.fired);

    rig.settle();
    for (auto* id : QuonAdvancedPanelComponent::polarParameters())
        EXPECT_EQ (rig.value (*id), rig.value (ParamIds::ls_rs_Polar)) << *id;
    EXPECT_FLOAT_EQ (rig.value (ParamIds::ls_rs_Polar), 0.7f);
}

//==============================================================================
// The editor's meter pass, both panels into one frame as the render thread
// draws it, while the message thread lays the editor out at changing sizes
// and cross-fades it through output formats and the beamformer switch (the
// panels' strips and knobs fading, the polar panel's pictures taken). The
// thread stops before the editor goes.
TEST (EditorRaces, MeterPassAgainstLayoutAndCrossFades)
{
    edtest::EditorRig rig;
    rig.open();
    auto& main = rig.main();

    MeterPassThread render (
        [&main] (juce::Graphics& g)
        {
            main.inputsPanel.drawMeters (g);
            main.outputsPanel.drawMeters (g);
        });

    const int formats[] = { 0, 4, 9, 1, 2, 3, 5, 6, 7, 8 };
    int crossFades = 0;

    for (int round = 0; round < 40; ++round)
    {
        rig.automate (ParamIds::outputFormat, (float) formats[round % 10]);
        if (round % 3 == 0)
            rig.automate (ParamIds::beamFormingOn, (float) (round % 2));
        if (round % 7 == 0)
            rig.automate (ParamIds::inputFormat, (float) (round % 3));

        rig.drain();
        crossFades += main.polarPanel.isCrossFading() ? 1 : 0;

        rig.window().setSize (750 + round % 3, 720 + round % 2);

        if (round % 4 == 3)
            rig.fader.completeAll();

        for (size_t i = 0; i < rig.processor.meterLevels.size(); ++i)
            rig.processor.meterLevels[i].store ((float) ((round + (int) i) % 10) / 10.0f);
        rig.processor.updateMeters();
    }

    render.stop();
    rig.settle();

    EXPECT_GT (render.frames(), 0);
    EXPECT_GT (crossFades, 0);
    EXPECT_FALSE (main.polarPanel.topSnapshot.isVisible());
    EXPECT_FALSE (main.polarPanel.sideSnapshot.isVisible());
    rig.close();
}
