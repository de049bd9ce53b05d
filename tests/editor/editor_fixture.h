// What the editor suites share: a canvas for the meters, a fader that
// records fades and completes them when told, and a fixture with a real
// processor, the look and feel and an outputs panel laid out as the editor
// lays it out.
#pragma once

#include "editor/Fader.h"
#include "editor/LookAndFeel.h"
#include "editor/MeterCanvas.h"
#include "editor/OutputsPanel.h"
#include "tests/processor/processor_fixture.h"
#include "tests/support/gui_kit.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace edtest
{
// A component the meters draw into, as the editor is.
class Canvas
    : public juce::Component
    , public MeterCanvas
{
};

// Records every fade request; completes the pending ones on demand, then
// tells the listeners, as the animator does when its fades end. Like the
// animator, it makes a component visible when its fade is requested.
class RecordingFader : public Fader
{
public:
    struct Request
    {
        juce::Component::SafePointer<juce::Component> component;
        juce::Rectangle<int> bounds;
        float alpha = 0.0f;
        int milliseconds = 0;
        bool useProxy = true;
        double startSpeed = 0.0, endSpeed = 0.0;
    };

    void animateComponent (juce::Component& c, juce::Rectangle<int> finalBounds, float finalAlpha, int ms, bool proxy,
                           double startSpeed, double endSpeed) override
    {
        const Request request { &c, finalBounds, finalAlpha, ms, proxy, startSpeed, endSpeed };
        requests.push_back (request);
        pending.erase (
            std::remove_if (pending.begin(), pending.end(), [&c] (const Request& r) { return r.component == &c; }),
            pending.end());
        pending.push_back (request);
        c.setVisible (true);
    }

    bool isAnimating (const juce::Component& c) const override
    {
        return std::any_of (pending.begin(), pending.end(), [&c] (const Request& r) { return r.component == &c; });
    }

    bool isAnimating() const override { return ! pending.empty(); }
    void addChangeListener (juce::ChangeListener* l) override { broadcaster.addChangeListener (l); }
    void removeChangeListener (juce::ChangeListener* l) override { broadcaster.removeChangeListener (l); }

    void completeAll()
    {
        const auto done = std::move (pending);
        pending.clear();

        for (const auto& r : done)
            if (auto* c = r.component.getComponent())
            {
                c->setAlpha (r.alpha);
                c->setBounds (r.bounds);
            }

        broadcaster.sendSynchronousChangeMessage();
    }

    // The last request for a component, or null.
    const Request* lastRequestFor (const juce::Component& c) const
    {
        for (auto it = requests.rbegin(); it != requests.rend(); ++it)
            if (it->component == &c)
                return &*it;
        return nullptr;
    }

    std::vector<Request> requests;
    std::vector<Request> pending;

private:
    juce::ChangeBroadcaster broadcaster;
};

using Panel = QuonOutputsPanelComponent;

// Opacities as components store them: one byte.
inline float storedAlpha (float alpha)
{
    juce::Component c;
    c.setAlpha (alpha);
    return c.getAlpha();
}

inline float valueOf (BaseAudioProcessor& processor, const juce::String& id)
{
    return proctest::valueOf (processor, id);
}

// For failure messages: each parameter, in host order, whose value in
// `actual` is not the one `expected` holds.
inline std::string describeDifferences (BaseAudioProcessor& processor, const std::vector<float>& expected,
                                        const std::vector<float>& actual)
{
    std::string out;
    for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
        if (expected[i] != actual[i])
            out += processor.parametersInHostOrder[i]->paramID.toStdString() + ": " + std::to_string (expected[i])
                   + " expected, " + std::to_string (actual[i]) + " found; ";
    return out;
}

// A value written as the editor's own controls write it: the state value
// through the undo manager.
inline void writeState (BaseAudioProcessor& processor, const juce::String& id, float plain)
{
    processor.valueTreeState.getParameterAsValue (id).setValue (plain);
}

// Holds these modifier keys in JUCE's process-wide state for the scope.
struct ScopedModifiers
{
    explicit ScopedModifiers (int flags) : saved (juce::ModifierKeys::currentModifiers)
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys (flags);
    }
    ~ScopedModifiers() { juce::ModifierKeys::currentModifiers = saved; }

    juce::ModifierKeys saved;
};

// A real processor, the look and feel, a recording fader and (after open())
// an outputs panel of 465 x 160 with its fades completed.
class OutputsRig
{
public:
    void open()
    {
        panel = std::make_unique<Panel> (processor);
        panel->setBounds (0, 0, 465, 160);
        panel->setVisible (true);
        fader.completeAll();
    }

    // Host automation from the message thread: through the parameter object.
    void automate (const juce::String& id, float plain) { proctest::automate (processor, id, plain); }

    // Everything queued handled: the panel's entries and the processor's,
    // until neither has anything left; then the fades completed.
    void settle()
    {
        for (int round = 0; round < 8; ++round)
        {
            const int handled = panel != nullptr ? panel->parameterFifo.drain() : 0;
            processor.applyPendingChangesNow();

            if (handled == 0 && (panel == nullptr || panel->parameterFifo.isIdle()))
                break;
        }

        fader.completeAll();
    }

    // Sets the output format as a host does and lets everything settle.
    void setFormat (int format)
    {
        automate (ParamIds::outputFormat, (float) format);
        settle();
    }

    Panel::ChannelStrip& strip (int k) { return *panel->strips[k]; }

    // A press and release on a button, as the mouse makes them.
    static void click (juce::Button& button)
    {
        const auto p = button.getLocalBounds().getCentre().toFloat();
        const auto e = guitest::mouseEvent (button, p, p);
        auto& asComponent = static_cast<juce::Component&> (button);
        asComponent.mouseDown (e);
        asComponent.mouseUp (e);
    }

    void clickSolo (int k) { click (strip (k).soloButton); }
    void clickMute (int k) { click (strip (k).muteButton); }

    // The level slider moved to a value, as a drag moves it.
    void moveSlider (int k, double value)
    {
        auto& slider = strip (k).levelSlider;
        const juce::Slider::ScopedDragNotification drag (slider);
        slider.setValue (value, juce::sendNotificationSync);
    }

    float mute (int k) { return valueOf (processor, strip (k).muteId); }
    float solo (int k) { return valueOf (processor, strip (k).soloId); }
    float level (int k) { return valueOf (processor, strip (k).levelId); }

    QuonLookAndFeel lookAndFeel;
    guitest::ScopedDefaultLookAndFeel defaultLookAndFeel { lookAndFeel };
    TovProcessor processor;
    RecordingFader fader;
    Fader::ScopedOverride faderOverride { fader };
    std::unique_ptr<Panel> panel;
};

class OutputsFixture
    : public ::testing::Test
    , public OutputsRig
{
};
} // namespace edtest
