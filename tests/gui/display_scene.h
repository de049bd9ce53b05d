// The display harness's scene: a real processor prepared at 48 kHz with
// blocks of 480 samples, fed by a deterministic audio thread, and both
// sound-field views on a 750 x 420 OpenGL host shown at the screen's
// top-left corner, as the polar panel places them.
//
// Time advances in steps, never by waiting: the views' timers are stopped
// and their ring clock is the harness's. A step
//   1. advances the harness clock by 40 ms;
//   2. has the feeder process those 40 ms (4 blocks) and waits for it;
//   3. runs both views' timer callbacks, plan view first, once for each
//      50 ms boundary passed;
//   4. hands the new time to the render thread, triggers a frame and runs
//      the message loop until a frame has seen it.
// The views see the new time only from step 4, so a frame the framework
// renders on its own meanwhile (after showing, after a repaint) still sees
// the old one, and the 35 ms pacing keeps it from drawing: each step is
// exactly one ring update per view.
//
// The plan view's timer publishes the meters and clears the processor's
// audio-active flag, so the plan view fetches fresh diagnostics only in
// the steps that pass no 50 ms boundary (one step in five); the ring shows
// the last fetched values in between, as it would between two blocks.
#pragma once

#include "display/PolarComponent.h"
#include "editor/LookAndFeel.h"
#include "processor/TovProcessor.h"
#include "tests/gui/audio_feeder.h"
#include "tests/gui/gl_capture.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace displaygui
{
using View = SurroundDisplayComponent;

constexpr int hostWidth = 750;
constexpr int hostHeight = 420;
constexpr int viewSize = 347;
const juce::Rectangle<int> topBounds { 25, 37, viewSize, viewSize };
const juce::Rectangle<int> sideBounds { 379, 37, viewSize, viewSize };
constexpr double stepMs = 40.0;
constexpr double tickMs = 50.0;
constexpr int blockSize = 480;
constexpr double sampleRate = 48000.0;
constexpr int waitMs = 10000;

// Context and view events in the order they happened, from any thread.
class EventLog
{
public:
    void add (std::string line)
    {
        const juce::ScopedLock sl (lock);
        lines.push_back (std::move (line));
    }

    std::vector<std::string> get() const
    {
        const juce::ScopedLock sl (lock);
        return lines;
    }

    int count (const std::string& line) const
    {
        const juce::ScopedLock sl (lock);
        return (int) std::count (lines.begin(), lines.end(), line);
    }

private:
    juce::CriticalSection lock;
    std::vector<std::string> lines;
};

// A view that logs its context callbacks and its destruction.
class LoggedView : public View
{
public:
    LoggedView (BaseAudioProcessor& processor, ViewMode mode, OpenGLComponent& host, EventLog& logIn)
        : View (processor, mode, host), log (logIn), name (mode == TopView ? "top" : "side")
    {
    }

    ~LoggedView() override { log.add (name + " destroyed"); }

    void newOpenGLContextCreated() override
    {
        View::newOpenGLContextCreated();
        const juce::ScopedLock sl (lock);
        log.add (name + " created " + std::to_string (visualisation.ringImages[0].getWidth()) + "x"
                 + std::to_string (visualisation.ringImages[0].getHeight()));
    }

    void openGLContextClosing() override
    {
        log.add (name + " closing");
        View::openGLContextClosing();
    }

private:
    EventLog& log;
    const std::string name;
};

// The OpenGL host: clears to the panel background and renders the plan
// view's ring, then the side view's, as the editor's main component does.
class TestHost : public OpenGLComponent
{
public:
    static constexpr double never = std::numeric_limits<double>::infinity();

    TestHost (BaseAudioProcessor& processor, EventLog& logIn, bool layOut) : log (logIn)
    {
        openGLContext.setContinuousRepainting (false);
        setOpaque (true);
        setBounds (0, 0, hostWidth, hostHeight);
        top = std::make_unique<LoggedView> (processor, View::TopView, *this, log);
        side = std::make_unique<LoggedView> (processor, View::SideView, *this, log);

        for (auto* view : { top.get(), side.get() })
        {
            view->stopTimers();
            view->setRingClock ([this] { return frameClock; });
            addAndMakeVisible (*view);
        }

        if (layOut)
            layOutViews();
    }

    ~TestHost() override
    {
        // Before any view goes: the views still get openGLContextClosing.
        shutdownOpenGL();
    }

    void layOutViews()
    {
        top->setBounds (topBounds);
        side->setBounds (sideBounds);
    }

    void newOpenGLContextCreated() override
    {
        OpenGLComponent::newOpenGLContextCreated();
        ++contextsCreated;
    }

    void render() override
    {
        using namespace juce::gl;
        frameClock = publishedClock.load();

        if (renderer.empty())
        {
            const auto* name = reinterpret_cast<const char*> (glGetString (GL_RENDERER));
            renderer = name != nullptr ? name : "(none)";
            std::printf ("GL_RENDERER: %s (rendering scale %.2f)\n", renderer.c_str(),
                         openGLContext.getRenderingScale());
            std::fflush (stdout);
        }

        juce::OpenGLHelpers::clear (QuonColourScheme::Col_PanelBackground);

        const auto started = juce::Time::getMillisecondCounterHiRes();
        top->renderOpenGL();
        side->renderOpenGL();

        if (frameClock > lastUpdateClock)
        {
            ringMs = ringMs + (juce::Time::getMillisecondCounterHiRes() - started);
            ++ringUpdates;
            lastUpdateClock = frameClock;
        }

        if (frameClock >= layerAt.load())
        {
            const double scale = openGLContext.getRenderingScale();
            layer.read ((int) (scale * hostWidth), (int) (scale * hostHeight));
            layerAt = never;
        }

        if (frameClock >= ringsAt.load())
        {
            View* views[] = { top.get(), side.get() };
            for (int i = 0; i < 2; ++i)
            {
                const juce::ScopedLock sl (views[i]->lock);
                rings[i] = juce::SoftwareImageType().convert (views[i]->visualisation.shownImage()).createCopy();
            }
            ringsAt = never;
        }

        ++framesRendered;
        lastSeenClock = frameClock;
    }

    std::unique_ptr<LoggedView> top, side;
    EventLog& log;

    // Message thread to render thread.
    std::atomic<double> publishedClock { 0.0 };
    std::atomic<double> layerAt { never }, ringsAt { never };
    // Render thread to message thread; what a frame captured may be read
    // once lastSeenClock has reached the clock it was asked for.
    std::atomic<double> lastSeenClock { -1.0 };
    std::atomic<int> framesRendered { 0 }, contextsCreated { 0 };
    std::atomic<int> ringUpdates { 0 };
    std::atomic<double> ringMs { 0.0 };
    guitest::FrameLayer layer;
    juce::Image rings[2]; // the shown ring images of the plan and the side view
    std::string renderer;

private:
    double frameClock = 0.0;      // render thread only
    double lastUpdateClock = 0.0; // render thread only
};

class DisplayScene
{
public:
    explicit DisplayScene (bool layOut = true)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        processor.prepareToPlay (sampleRate, blockSize);
        set (ParamIds::inputFormat, (float) BaseAudioProcessor::InBFormatFuMa);
        feeder = std::make_unique<guitest::AudioFeeder> (processor, blockSize);
        host = std::make_unique<TestHost> (processor, log, layOut);
        settle();
    }

    ~DisplayScene()
    {
        host.reset();
        feeder.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Puts the host on the screen and waits for its context.
    void show()
    {
        host->addToDesktop (0);
        host->setVisible (true);
        guitest::pumpUntilOrGiveUp ([this] { return host->contextsCreated.load() > 0; }, waitMs,
                                    "no OpenGL context within 10 s");
        frame();
    }

    // Parameters through their objects, then what the message thread does.
    void set (const juce::String& id, float plain)
    {
        auto* parameter = processor.valueTreeState.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        settle();
    }

    void settle()
    {
        processor.applyPendingChangesNow();
        if (host != nullptr)
        {
            host->top->drainParameterChanges();
            host->side->drainParameterChanges();
        }
    }

    void setSource (guitest::AudioFeeder::PlaneWave source) { feeder->setSource (source); }

    // One step; see the scene's description.
    void step (bool withAudio = true)
    {
        const auto started = juce::Time::getMillisecondCounterHiRes();
        now += stepMs;

        if (withAudio)
            feeder->process ((int) (stepMs * sampleRate / 1000.0) / blockSize);

        while (nextTickMs <= now)
        {
            host->top->timerCallback();
            host->side->timerCallback();
            nextTickMs += tickMs;
        }

        frame();
        stepMsTotal += juce::Time::getMillisecondCounterHiRes() - started;
        ++stepCount;
    }

    void steps (int n, bool withAudio = true)
    {
        for (int i = 0; i < n; ++i)
            step (withAudio);
    }

    // A frame at the current time; waits until the render thread has seen it.
    void frame()
    {
        host->publishedClock = now;
        host->openGLContext.triggerRepaint();
        guitest::pumpUntilOrGiveUp ([this] { return host->lastSeenClock.load() >= now; }, waitMs,
                                    "no frame within 10 s");
    }

    // One more frame at the same time; waits until it has been rendered.
    void nextFrame()
    {
        const int rendered = host->framesRendered.load();
        host->openGLContext.triggerRepaint();
        guitest::pumpUntilOrGiveUp ([this, rendered] { return host->framesRendered.load() > rendered; }, waitMs,
                                    "no frame within 10 s");
    }

    // The next step's frame captures the OpenGL layer or both shown ring
    // images; awaitCaptures() after that step waits until it has.
    void captureLayerNext() { host->layerAt = now + stepMs; }
    void captureRingsNext() { host->ringsAt = now + stepMs; }

    // A frame now that captures them.
    void captureNow (bool layer, bool rings)
    {
        if (layer)
            host->layerAt = now;
        if (rings)
            host->ringsAt = now;
        host->openGLContext.triggerRepaint();
        awaitCaptures();
    }

    void awaitCaptures()
    {
        guitest::pumpUntilOrGiveUp (
            [this] { return host->layerAt.load() == TestHost::never && host->ringsAt.load() == TestHost::never; },
            waitMs, "no frame within 10 s");
    }

    void logTimings (const char* what) const
    {
        const int updates = host->ringUpdates.load();
        std::printf ("%s under llvmpipe: %.2f ms per ring update of both views, %.2f ms per step (%d steps)\n", what,
                     updates > 0 ? host->ringMs.load() / updates : 0.0, stepCount > 0 ? stepMsTotal / stepCount : 0.0,
                     stepCount);
        std::fflush (stdout);
    }

    QuonLookAndFeel lookAndFeel;
    TovProcessor processor;
    EventLog log;
    std::unique_ptr<guitest::AudioFeeder> feeder;
    std::unique_ptr<TestHost> host;

    double now = 1000.0;
    double nextTickMs = 1000.0 + tickMs;
    double stepMsTotal = 0.0;
    int stepCount = 0;
};
} // namespace displaygui
