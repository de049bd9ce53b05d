// The editor harness's scene: the plug-in's own processor (PelloranPlugin)
// prepared at 48 kHz with blocks of 480 samples, fed in real time by an
// audio thread (realtime_feeder.h), and the editor it creates, shown
// borderless at the screen's top-left corner.
//
// The editor renders continuously, as it does in a host. Only the views'
// ring clock is the harness's: it advances by 40 ms in every frame (the plan
// view's ring update ticks it, the side view reads it), so the ring moves
// one update per frame whatever the frame rate, and the frames can be
// counted.
//
// Settled (isSettled): the processor's parameter queue, engine update and
// undo grouping, the views' and panels' queues, every fade of the editor and
// the orientation icon's turn have nothing left to do. Waiting for two frames after that puts
// the settled state on the screen.
#pragma once

#include "display/PolarComponent.h"
#include "editor/PluginEditor.h"
#include "processor/PluginEntry.h"
#include "tests/gui/gl_capture.h"
#include "tests/gui/realtime_feeder.h"
#include "tests/support/gui_kit.h"

#include <atomic>
#include <memory>
#include <vector>

namespace editorgui
{
using View = SurroundDisplayComponent;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;
constexpr double frameMs = 40.0;
constexpr int editorWidth = 750;
constexpr int editorHeight = 720;
constexpr int waitMs = 10000;

// The views' ring clock, and with it the frame count. The plan view renders
// first in every frame, so its call starts the frame. Stepped, the clock
// advances by 40 ms in every frame; otherwise it is the wall clock (and the
// ring updates at its own pace), for runs that only need frames.
class FrameClock
{
public:
    void install (View& top, View& side, bool stepped)
    {
        if (stepped)
        {
            top.setRingClock ([this] { return tick(); });
            side.setRingClock ([this] { return now(); });
        }
        else
        {
            top.setRingClock (
                [this]
                {
                    ++frames;
                    return juce::Time::getMillisecondCounterHiRes();
                });
        }
    }

    double now() const noexcept { return 1000.0 + frameMs * (double) frames.load(); }
    long count() const noexcept { return frames.load(); }

private:
    double tick() noexcept
    {
        ++frames;
        return now();
    }

    std::atomic<long> frames { 0 };
};

// Told last of the main component's listeners when its context closes: by
// then both views have had openGLContextClosing, and they must still be
// registered with the processor (a view leaves it when destroyed) with
// their ring images released.
class ClosingProbe : public OpenGLComponent::Listener
{
public:
    explicit ClosingProbe (BaseAudioProcessor& processorIn) : processor (processorIn) {}

    // Message thread, before the context exists.
    void attach (OpenGLComponent& host, View* topIn, View* sideIn)
    {
        top = topIn;
        side = sideIn;
        host.listeners.insert (0, this);
    }

    void newOpenGLContextCreated() override {}

    void openGLContextClosing() override
    {
        const bool alive = top != nullptr && side != nullptr && processor.topViewComponent == top
                           && processor.sideViewComponent == side;
        ++closings;
        if (alive && released (*top) && released (*side))
            ++closingsAfterTheViews;
    }

    std::atomic<int> closings { 0 }, closingsAfterTheViews { 0 };

private:
    static bool released (View& view)
    {
        const juce::ScopedLock sl (view.lock);
        return ! view.visualisation.ringImages[0].isValid() && ! view.visualisation.ringImages[1].isValid();
    }

    BaseAudioProcessor& processor;
    View* top = nullptr;
    View* side = nullptr;
};

// One plug-in instance with its feeder and, while open, its editor window.
class EditorScene
{
public:
    // Stepped: the ring clock of the file's description; otherwise the
    // views keep the wall clock and only the frames are counted.
    explicit EditorScene (bool withFeeder = true, bool steppedClock = true) : stepped (steppedClock)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        if (withFeeder)
            feeder = std::make_unique<guitest::RealtimeFeeder> (processor, sampleRate, blockSize);
    }

    ~EditorScene()
    {
        close();
        feeder.reset();
    }

    bool isOpen() const noexcept { return editor != nullptr; }

    // createEditor(), shown at (0, 0) without a frame; waits for its first
    // two frames. An editor without views (the generic one) shows no frames
    // that could be counted: then it waits until the window is on the screen.
    void open()
    {
        if (editor != nullptr)
            return;

        editor.reset (processor.createEditor());
        top = dynamic_cast<View*> (processor.topViewComponent);
        side = dynamic_cast<View*> (processor.sideViewComponent);

        if (top != nullptr && side != nullptr)
            clock.install (*top, *side, stepped);

        probe = std::make_unique<ClosingProbe> (processor);
        if (auto* host = pluginMainComponent())
            probe->attach (*host, top, side);

        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        guitest::pumpUntilOrGiveUp ([this] { return editor->isShowing(); }, waitMs, "the editor is not showing");
        waitForFrames (2);
    }

    // Deletes the editor. Returns whether the context closed after both
    // views had been told, with the views still alive (vacuously true for
    // an editor without views).
    bool close()
    {
        if (editor == nullptr)
            return true;

        const bool withViews = top != nullptr;
        editor.reset();
        top = side = nullptr;
        const bool ordered =
            ! withViews
            || (probe->closings.load() > 0 && probe->closingsAfterTheViews.load() == probe->closings.load());
        probe.reset();
        return ordered;
    }

    bool hasViews() const noexcept { return top != nullptr; }

    // Runs the message loop until n more frames have been rendered.
    void waitForFrames (int n)
    {
        if (! hasViews())
        {
            guitest::pumpUntil ([] { return false; }, 20 * n);
            return;
        }

        const long target = clock.count() + n;
        guitest::pumpUntilOrGiveUp ([this, target] { return clock.count() >= target; }, waitMs, "no frame within 10 s");
    }

    // See the file's description. Message thread; the views' queues and
    // the polar panel's fade request are handled here, as their timers
    // would.
    bool isSettled()
    {
        if (! processor.parameterQueue->isIdle() || processor.isUpdatePending() || processor.isTimerRunning())
            return false;

        auto* main = pluginMainComponent();
        if (main == nullptr)
            return true;

        auto& polar = main->polarPanel;
        if (polar.topView->drainParameterChanges() > 0 || polar.sideView->drainParameterChanges() > 0
            || polar.pollFadeRequest() || polar.isCrossFading())
            return false;

        // The orientation icon turning to a detent writes the value when it
        // arrives.
        if (main->inputsPanel.orientationControl.isTimerRunning())
            return false;

        return main->inputsPanel.parameterFifo.isIdle() && ! main->inputsPanel.isFading()
               && main->outputsPanel.parameterFifo.isIdle() && ! main->outputsPanel.isFading()
               && main->advancedPanel.parameterFifo.isIdle() && ! main->advancedPanel.isFading();
    }

    // The plug-in's own main component, when the editor is the plug-in's.
    QuonMainComponent* pluginMainComponent() const
    {
        auto* plugin = dynamic_cast<PelloranByQuonAudioProcessorEditor*> (editor.get());
        return plugin != nullptr ? &plugin->mainComponent : nullptr;
    }

    // Waits until settled, then for two frames.
    void settle (int timeoutMs = waitMs)
    {
        guitest::pumpUntilOrGiveUp ([this] { return isSettled(); }, timeoutMs, "the editor did not settle");
        waitForFrames (2);
    }

    PelloranPlugin processor;
    std::unique_ptr<guitest::RealtimeFeeder> feeder;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    FrameClock clock;

private:
    const bool stepped;
    std::unique_ptr<ClosingProbe> probe;
    View* top = nullptr;
    View* side = nullptr;
};
} // namespace editorgui
