// What the suites of the editor window share: a real plug-in processor (the
// plug-in target's subclass, whose createEditor builds the editor), the
// recording fader, and the editor opened and closed as a host does it, with
// every queue drained on demand. No display: the OpenGL context never
// starts.
#pragma once

#include "editor/PluginEditor.h"
#include "editor_fixture.h"
#include "processor/EngineFactory.h"
#include "processor/PluginEntry.h"

#include <memory>

namespace edtest
{
// The rig's processor's conditions: the wrapper it reports, and whether
// engine creation fails (as it does when memory runs out) for the rig's
// whole life.
struct ProcessorConditions
{
    juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_Undefined;
    bool refuseEngines = false;
};

class EditorRig
{
public:
    explicit EditorRig (ProcessorConditions conditionsIn = {}) : conditions (conditionsIn)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    ~EditorRig() { close(); }

    // The host opens the window.
    void open()
    {
        editor.reset (processor.createEditor());
        settle();
    }

    // Opens without draining anything.
    void openOnly() { editor.reset (processor.createEditor()); }

    void close() { editor.reset(); }

    PelloranByQuonAudioProcessorEditor& window()
    {
        return *dynamic_cast<PelloranByQuonAudioProcessorEditor*> (editor.get());
    }
    QuonMainComponent& main() { return window().mainComponent; }
    QuonPolarPanelComponent& polar() { return main().polarPanel; }

    // Everything queued handled, fades left running: the panels', the
    // views', the cross-fade request and the processor's, until none has
    // anything left; then what the message loop holds.
    void drain()
    {
        for (int round = 0; round < 8; ++round)
        {
            int handled = 0;

            if (editor != nullptr)
            {
                auto& m = main();
                handled += m.inputsPanel.parameterFifo.drain();
                handled += m.outputsPanel.parameterFifo.drain();
                handled += m.advancedPanel.parameterFifo.drain();
                handled += m.polarPanel.topView->drainParameterChanges();
                handled += m.polarPanel.sideView->drainParameterChanges();
                handled += m.polarPanel.pollFadeRequest() ? 1 : 0;
            }

            handled += processor.dispatchPendingParameterChanges();
            processor.applyPendingChangesNow();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

            if (handled == 0 && idle())
                break;
        }
    }

    // drain(), then every fade completed, and once more.
    void settle()
    {
        drain();
        fader.completeAll();
        drain();
        fader.completeAll();
    }

    // Host automation from the message thread: through the parameter object.
    void automate (const juce::String& id, float plain) { proctest::automate (processor, id, plain); }
    float value (const juce::String& id) { return valueOf (processor, id); }

    RecordingFader fader;
    Fader::ScopedOverride faderOverride { fader };

private:
    // Applies the conditions before the processor is built; engine creation
    // is the engine's own again once the processor is gone.
    struct Apply
    {
        explicit Apply (const ProcessorConditions& c)
        {
            juce::AudioProcessor::setTypeOfNextNewPlugin (c.wrapper);
            if (c.refuseEngines)
                EngineFactory::setFunctionsForTesting (
                    [] (vz_abdec_handle**, vz_abdec_setup*, vz_abdec_config*) { return -2; }, nullptr);
        }
        ~Apply() { EngineFactory::setFunctionsForTesting (nullptr, nullptr); }

        JUCE_DECLARE_NON_COPYABLE (Apply)
    };

    bool idle()
    {
        if (editor == nullptr)
            return true;

        auto& m = main();
        return m.inputsPanel.parameterFifo.isIdle() && m.outputsPanel.parameterFifo.isIdle()
               && m.advancedPanel.parameterFifo.isIdle();
    }

    ProcessorConditions conditions;
    Apply apply { conditions };

public:
    PelloranPlugin processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

class EditorFixture
    : public ::testing::Test
    , public EditorRig
{
};
} // namespace edtest
