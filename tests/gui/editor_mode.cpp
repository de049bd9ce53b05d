// The harness's editor mode, `display_harness --editor`: the plug-in's
// editor on the screen (editor_scene.h), driven by one-line commands on
// standard input, each answered by one line on standard output that starts
// with "ok", "timeout" or "error". Log lines go to standard error. A
// script (tests/gui/editor_e2e.sh) sends the real mouse and key events and
// takes the screenshots; this program only does what a host and a sound
// card would, and reports.
//
//   set ID VALUE          the parameter's plain value, through the parameter
//                         object, as a host automates it
//   input noise|silence|wave AZ
//                         the feeder's input from the next block on (wave:
//                         a FuMa plane wave from azimuth AZ degrees, left
//                         positive)
//   dump                  "ok ID=VALUE ... colourMapIndex=N", host order
//   rms                   per output channel, dB over the last 100 ms
//   canredo               after the state's deferred writes (copyState)
//   idle                  settled (see editor_scene.h) and two frames since
//   wait-ups N            the desktop has seen N mouse-ups since the start
//                         (so a script knows its click has arrived)
//   wait-rms CH below|above DB
//   wait-meters-below L   every meter level below L (linear)
//   menu                  "ok N X,Y,W,H ...": the windows on the screen that
//                         are no editor (pop-up menus), painted now
//   ring                  screen position of a ring sector of the plan view
//                         beside the front (5 degrees right of it)
//   where CONTROL [K]     "ok X Y [CX CY]": where on the screen to press a
//                         control: level K (its thumb), solo K, mute K (pair
//                         strip K), trim (its thumb), orientation (the
//                         handle; CX CY the control's centre), input-combo,
//                         output-combo, polar K (knob K), edit-all,
//                         beamforming, plan-arrow, side-arrow (the views'
//                         front arrows; CX CY the view's circle centre)
//   stats                 frames/s and CPU since the editor opened
//   open, close           the editor; close reports whether the context
//                         closed with both views alive and told
//   second, close-second  a second instance with its editor
//   quit
//
// The waiting commands poll with a deadline of 10 s and answer "timeout"
// with the last value when it passes. A closed standard input counts as
// "quit". Exit status 0 unless an editor closed out of order.
#include "tests/gui/editor_scene.h"
#include "tests/gui/gui_application.h"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

using namespace editorgui;

namespace
{
constexpr int commandWaitMs = 10000;

// Standard input, line by line, on a thread of its own; it stops after
// "quit" or at the end of the input.
class CommandReader
{
public:
    CommandReader() : thread ([this] { run(); }) {}
    ~CommandReader() { thread.join(); }

    std::optional<std::string> next()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        if (lines.empty())
            return std::nullopt;
        auto line = std::move (lines.front());
        lines.pop_front();
        return line;
    }

private:
    void run()
    {
        std::string line;
        for (;;)
        {
            const bool got = static_cast<bool> (std::getline (std::cin, line));
            const std::lock_guard<std::mutex> hold (mutex);
            // A line of a sane length only; the rest of a longer one is
            // dropped with it.
            lines.push_back (got ? line.substr (0, 200) : std::string ("quit"));
            if (! got || lines.back() == "quit")
                return;
        }
    }

    std::mutex mutex;
    std::deque<std::string> lines;
    std::thread thread;
};

void reply (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

void log (const juce::String& line)
{
    std::fprintf (stderr, "%s\n", line.toRawUTF8());
    std::fflush (stderr);
}

std::optional<double> parseNumber (const juce::String& text)
{
    const auto s = text.toStdString();
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod (s.c_str(), &end);
    if (end != s.c_str() + s.size() || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

double processSeconds()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + (double) usage.ru_stime.tv_sec
           + usage.ru_stime.tv_usec / 1e6;
}

juce::String decibels (double db)
{
    if (std::isnan (db))
        return "nan";
    return db < -200.0 ? juce::String ("-inf") : juce::String (db, 2);
}

// Every mouse-up on the desktop, menus included.
class MouseUpCounter : public juce::MouseListener
{
public:
    MouseUpCounter() { juce::Desktop::getInstance().addGlobalMouseListener (this); }
    ~MouseUpCounter() override { juce::Desktop::getInstance().removeGlobalMouseListener (this); }

    void mouseUp (const juce::MouseEvent&) override { ++count; }

    long count = 0; // message thread
};

class EditorServer
{
public:
    int run()
    {
        open();
        reply ("ready");

        for (;;)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
            const auto line = reader.next();
            if (! line)
                continue;
            if (*line == "quit")
                break;
            handle (juce::String (*line).trim());
        }

        logStats();
        closeSecond();
        if (scene.isOpen() && ! scene.close())
            closedOutOfOrder = true;
        reply ("ok quit");
        log ("feeder: " + juce::String (scene.feeder->blocksProcessed()) + " blocks, "
             + juce::String (scene.feeder->allocations()) + " allocations");
        return closedOutOfOrder ? 1 : 0;
    }

private:
    void open()
    {
        scene.open();
        openedAt = juce::Time::getMillisecondCounterHiRes();
        framesAtOpen = scene.clock.count();
        cpuAtOpen = processSeconds();
        auto* main = scene.pluginMainComponent();
        meterPassesAtOpen = main != nullptr ? main->meterPasses.load() : 0;
        meterPassMsAtOpen = main != nullptr ? main->meterPassMilliseconds.load() : 0.0;
    }

    void handle (const juce::String& line)
    {
        auto words = juce::StringArray::fromTokens (line, " ", "");
        words.removeEmptyStrings();
        const auto command = words[0];

        if (command == "set" && words.size() == 3)
            set (words[1], words[2]);
        else if (command == "input" && words.size() >= 2)
            input (words);
        else if (command == "dump" && words.size() == 1)
            dump();
        else if (command == "rms" && words.size() == 1)
            rms();
        else if (command == "canredo" && words.size() == 1)
        {
            scene.processor.valueTreeState.copyState();
            reply (juce::String ("ok ") + (scene.processor.undoManager.canRedo() ? "1" : "0"));
        }
        else if (command == "idle" && words.size() == 1)
            idle();
        else if (command == "wait-rms" && words.size() == 4)
            waitRms (words);
        else if (command == "wait-ups" && words.size() == 2)
            waitUps (words[1]);
        else if (command == "wait-meters-below" && words.size() == 2)
            waitMeters (words[1]);
        else if (command == "menu" && words.size() == 1)
            menu();
        else if (command == "ring" && words.size() == 1)
            ring();
        else if (command == "where" && (words.size() == 2 || words.size() == 3))
            where (words[1], words[2]);
        else if (command == "stats" && words.size() == 1)
            reply ("ok " + stats());
        else if (command == "open" && words.size() == 1)
        {
            open();
            reply ("ok");
        }
        else if (command == "close" && words.size() == 1)
            close();
        else if (command == "second" && words.size() == 1)
        {
            if (second == nullptr)
            {
                second = std::make_unique<EditorScene> (false);
                second->open();
            }
            reply ("ok");
        }
        else if (command == "close-second" && words.size() == 1)
        {
            closeSecond();
            reply (closedOutOfOrder ? "error the second editor's context closed out of order" : "ok");
        }
        else
            reply ("error unknown command: " + line.substring (0, 60));
    }

    void set (const juce::String& id, const juce::String& text)
    {
        auto* parameter = scene.processor.valueTreeState.getParameter (id);
        const auto value = parseNumber (text);

        if (parameter == nullptr)
            return reply ("error no parameter " + id.substring (0, 60));
        if (! value)
            return reply ("error not a number: " + text.substring (0, 60));

        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) *value));
        reply ("ok");
    }

    void input (const juce::StringArray& words)
    {
        using Input = guitest::RealtimeFeeder::Input;

        if (words[1] == "noise" && words.size() == 2)
            scene.feeder->setInput (Input::noise);
        else if (words[1] == "silence" && words.size() == 2)
            scene.feeder->setInput (Input::silence);
        else if (words[1] == "wave" && words.size() == 3 && parseNumber (words[2]))
            scene.feeder->setInput (Input::wave, *parseNumber (words[2]));
        else
            return reply ("error usage: input noise|silence|wave AZ");
        reply ("ok");
    }

    void dump()
    {
        juce::String line ("ok");
        for (auto* parameter : scene.processor.parametersInHostOrder)
            line << " " << parameter->paramID << "="
                 << juce::String (parameter->convertFrom0to1 (parameter->getValue()), 6);
        line << " colourMapIndex=" << scene.processor.colourMapIndex.load();
        reply (line);
    }

    void rms()
    {
        juce::String line ("ok");
        for (int ch = 0; ch < scene.feeder->numOutputChannels(); ++ch)
            line << " " << decibels (scene.feeder->rmsDb (ch));
        reply (line);
    }

    void idle()
    {
        if (! guitest::pumpUntil ([this] { return allSettled(); }, commandWaitMs))
            return reply ("timeout not settled");
        scene.waitForFrames (2);
        if (second != nullptr)
            second->waitForFrames (2);
        reply ("ok");
    }

    bool allSettled() { return scene.isSettled() && (second == nullptr || second->isSettled()); }

    void waitRms (const juce::StringArray& words)
    {
        const auto channel = parseNumber (words[1]);
        const auto threshold = parseNumber (words[3]);
        const bool below = words[2] == "below";

        if (! channel || ! threshold || (! below && words[2] != "above") || *channel < 0
            || *channel >= scene.feeder->numOutputChannels())
            return reply ("error usage: wait-rms CH below|above DB");

        const int ch = (int) *channel;
        const auto holds = [&]
        {
            const double db = scene.feeder->rmsDb (ch);
            return ! std::isnan (db) && (below ? db < *threshold : db > *threshold);
        };
        const bool met = guitest::pumpUntil (holds, commandWaitMs);
        reply ((met ? "ok " : "timeout ") + decibels (scene.feeder->rmsDb (ch)));
    }

    void waitUps (const juce::String& text)
    {
        const auto wanted = parseNumber (text);
        if (! wanted)
            return reply ("error usage: wait-ups N");
        const bool met = guitest::pumpUntil ([&] { return (double) mouseUps.count >= *wanted; }, commandWaitMs);
        reply ((met ? "ok " : "timeout ") + juce::String (mouseUps.count));
    }

    void waitMeters (const juce::String& text)
    {
        const auto limit = parseNumber (text);
        if (! limit)
            return reply ("error usage: wait-meters-below L");

        auto& levels = scene.processor.meterLevels;
        const auto loudest = [&levels]
        {
            float highest = 0.0f;
            for (auto& level : levels)
                highest = std::max (highest, level.load());
            return highest;
        };
        const bool met = guitest::pumpUntil ([&] { return loudest() < *limit; }, commandWaitMs);
        reply ((met ? "ok " : "timeout ") + juce::String (loudest(), 5));
    }

    void menu()
    {
        auto& desktop = juce::Desktop::getInstance();
        juce::StringArray windows;

        for (int i = 0; i < desktop.getNumComponents(); ++i)
        {
            auto* window = desktop.getComponent (i);
            if (window == scene.editor.get() || (second != nullptr && window == second->editor.get())
                || ! window->isShowing())
                continue;
            // Painted now, so that a screenshot taken after the answer shows it.
            if (auto* peer = window->getPeer())
                peer->performAnyPendingRepaintsNow();
            const auto b = window->getScreenBounds();
            windows.add (juce::String (b.getX()) + "," + juce::String (b.getY()) + "," + juce::String (b.getWidth())
                         + "," + juce::String (b.getHeight()));
        }
        reply ("ok " + juce::String (windows.size()) + (windows.isEmpty() ? "" : " " + windows.joinIntoString (" ")));
    }

    // The centre of sector 37 of the plan view, at 0.99 of the ring's radius:
    // 5 degrees right of 12 o'clock, beside the front axis that is drawn
    // over the ring.
    void ring()
    {
        auto* top = dynamic_cast<View*> (scene.processor.topViewComponent);
        if (top == nullptr)
            return reply ("error no plan view");

        const auto& v = top->visualisation;
        const float a = 5.0f * juce::MathConstants<float>::pi / 180.0f;
        const float r = 0.99f * v.ringRadius;
        const auto at = top->localPointToGlobal (juce::Point<float> (v.ringCentre.x + r * std::sin (a),
                                                                     v.ringCentre.y - r * std::cos (a)))
                            .roundToInt();
        reply ("ok " + juce::String (at.x) + " " + juce::String (at.y));
    }

    void where (const juce::String& control, const juce::String& indexText)
    {
        auto* main = scene.pluginMainComponent();
        if (main == nullptr)
            return reply ("error not the plug-in's editor");

        const auto index = parseNumber (indexText.isEmpty() ? "0" : indexText);
        const int k = index ? (int) *index : -1;
        auto& outputs = main->outputsPanel;
        QuonOutputsPanelComponent::ChannelStrip* strips[] = { &outputs.leftRightStrip, &outputs.centreStrip,
                                                              &outputs.lfeStrip,       &outputs.lsRsStrip,
                                                              &outputs.rlsRrsStrip,    &outputs.fluFruStrip,
                                                              &outputs.rluRruStrip };
        const bool pair = k >= 0 && k < QuonOutputsPanelComponent::numPairs;
        const bool knob = k >= 0 && k < (int) main->advancedPanel.polarKnobs.size();

        const auto screen = [] (juce::Component& c, juce::Point<float> local)
        {
            const auto at = c.localPointToGlobal (local).roundToInt();
            return juce::String (at.x) + " " + juce::String (at.y);
        };
        const auto centreOf = [&screen] (juce::Component& c)
        { return screen (c, c.getLocalBounds().toFloat().getCentre()); };
        const auto thumbOf = [&screen] (juce::Slider& slider)
        {
            return screen (slider,
                           { (float) slider.getWidth() / 2.0f, (float) slider.getPositionOfValue (slider.getValue()) });
        };
        const auto arrowOf = [&screen] (View& view)
        { return screen (view, view.frontArrowPath.getBounds().getCentre()) + " " + screen (view, view.circleCentre); };

        if (control == "level" && pair)
            return reply ("ok " + thumbOf (strips[k]->levelSlider));
        if (control == "solo" && pair)
            return reply ("ok " + centreOf (strips[k]->soloButton));
        if (control == "mute" && pair)
            return reply ("ok " + centreOf (strips[k]->muteButton));
        if (control == "trim")
            return reply ("ok " + thumbOf (main->inputsPanel.trimSlider));
        if (control == "orientation")
        {
            auto& o = main->inputsPanel.orientationControl;
            const float a = o.angle * juce::MathConstants<float>::pi / 180.0f;
            const auto handle = o.getCentre() + juce::Point<float> (std::sin (a), -std::cos (a)) * o.getArcRadius();
            return reply ("ok " + screen (o, handle) + " " + screen (o, o.getCentre()));
        }
        if (control == "input-combo")
            return reply ("ok " + centreOf (main->inputHeader.comboBox));
        if (control == "output-combo")
            return reply ("ok " + centreOf (main->outputHeader.comboBox));
        if (control == "polar" && knob)
            return reply ("ok " + centreOf (main->advancedPanel.polarKnobs[(size_t) k]));
        if (control == "edit-all")
            return reply ("ok " + centreOf (main->advancedPanel.editAllButton));
        if (control == "beamforming")
            return reply ("ok " + centreOf (main->advancedPanel.beamFormingButton));
        if (control == "plan-arrow")
            return reply ("ok " + arrowOf (*main->polarPanel.topView));
        if (control == "side-arrow")
            return reply ("ok " + arrowOf (*main->polarPanel.sideView));
        reply ("error no control " + control.substring (0, 30) + " " + indexText.substring (0, 10));
    }

    void close()
    {
        if (! scene.isOpen())
            return reply ("error not open");
        logStats();
        if (! scene.close())
        {
            closedOutOfOrder = true;
            return reply ("error the context closed after a view went, or before the views were told");
        }
        reply ("ok");
    }

    void closeSecond()
    {
        if (second != nullptr && ! second->close())
            closedOutOfOrder = true;
        second.reset();
    }

    juce::String stats() const
    {
        const double seconds = (juce::Time::getMillisecondCounterHiRes() - openedAt) / 1000.0;
        const long frames = scene.clock.count() - framesAtOpen;
        const double cpu = processSeconds() - cpuAtOpen;
        juce::String line = juce::String (frames) + " frames in " + juce::String (seconds, 2) + " s: "
                            + juce::String (seconds > 0.0 ? frames / seconds : 0.0, 1) + " frames/s, process CPU "
                            + juce::String (juce::roundToInt (seconds > 0.0 ? 100.0 * cpu / seconds : 0.0)) + " %";

        if (auto* main = scene.pluginMainComponent())
        {
            const long passes = main->meterPasses.load() - meterPassesAtOpen;
            const double ms = main->meterPassMilliseconds.load() - meterPassMsAtOpen;
            line << ", meter pass " << juce::String (passes > 0 ? ms / (double) passes : 0.0, 3) << " ms per frame";
        }
        return line;
    }

    void logStats()
    {
        if (scene.isOpen())
            log ("editor: " + stats());
    }

    CommandReader reader;
    MouseUpCounter mouseUps;
    EditorScene scene;
    std::unique_ptr<EditorScene> second;
    double openedAt = 0.0, cpuAtOpen = 0.0, meterPassMsAtOpen = 0.0;
    long framesAtOpen = 0, meterPassesAtOpen = 0;
    bool closedOutOfOrder = false;
};

int runEditorMode (const juce::StringArray&)
{
    EditorServer server;
    return server.run();
}

const guitest::ProgramMode editorMode ("--editor", &runEditorMode);
} // namespace
