// What the suites of the inputs panel, the orientation control and the
// advanced panel share: mouse events made by hand, an advanced panel whose
// colour-map menu is recorded instead of shown (no display here), and a
// rig with a real processor, the look and feel, the recording fader and the
// two panels at the editor's sizes.
#pragma once

#include "editor/AdvancedPanel.h"
#include "editor/InputsPanel.h"
#include "editor_fixture.h"

#include <cmath>
#include <memory>
#include <vector>

namespace edtest
{
// A mouse event on `target` at `position` (its own coordinates), pressed at
// `downPosition`, as JUCE delivers it.
inline juce::MouseEvent mouseEvent (juce::Component& target, juce::Point<float> position,
                                    juce::Point<float> downPosition,
                                    int modifiers = juce::ModifierKeys::leftButtonModifier)
{
    return guitest::mouseEvent (target, position, downPosition, modifiers, 1, position != downPosition);
}

// The point at `degrees` (clockwise from 12 o'clock) and `radius` from c.
inline juce::Point<float> atAngle (juce::Point<float> c, float radius, float degrees)
{
    const double a = degrees * juce::MathConstants<double>::pi / 180.0;
    return { (float) (c.x + radius * std::sin (a)), (float) (c.y - radius * std::cos (a)) };
}

// Paints a component into a throwaway software image, as a frame does.
inline void paintOnce (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    c.paint (g);
}

// The advanced panel, with the menus it would show recorded.
class RecordingAdvancedPanel : public QuonAdvancedPanelComponent
{
public:
    using QuonAdvancedPanelComponent::QuonAdvancedPanelComponent;

    std::vector<ColourMapMenu> shownMenus;

protected:
    void showColourMapMenu (ColourMapMenu& menu) override { shownMenus.push_back (menu); }
};

// A real processor, the look and feel, a recording fader, and (after the
// open calls) the inputs panel at 285 x 160 and the advanced panel at
// 750 x 113, with their fades completed.
class PanelsRig
{
public:
    ~PanelsRig()
    {
        advanced.reset();
        inputs.reset();
    }

    void openInputs()
    {
        inputs = std::make_unique<QuonInputsPanelComponent> (processor);
        inputs->setBounds (0, 0, 285, 160);
        inputs->setVisible (true);
        fader.completeAll();
    }

    void openAdvanced()
    {
        advanced = std::make_unique<RecordingAdvancedPanel> (processor);
        advanced->setBounds (0, 0, 750, 113);
        advanced->setVisible (true);
        fader.completeAll();
    }

    // Host automation from the message thread: through the parameter object.
    void automate (const juce::String& id, float plain) { proctest::automate (processor, id, plain); }

    // Both panels' queues and the processor's, until none has anything
    // left; then the fades completed.
    void settle()
    {
        for (int round = 0; round < 8; ++round)
        {
            int handled = 0;
            if (inputs != nullptr)
                handled += inputs->parameterFifo.drain();
            if (advanced != nullptr)
                handled += advanced->parameterFifo.drain();
            processor.applyPendingChangesNow();

            if (handled == 0 && idle())
                break;
        }

        fader.completeAll();
    }

    // The panels' queues only, fades left running.
    void drainPanels()
    {
        if (inputs != nullptr)
            inputs->parameterFifo.drain();
        if (advanced != nullptr)
            advanced->parameterFifo.drain();
    }

    float value (const juce::String& id) { return valueOf (processor, id); }

    QuonLookAndFeel lookAndFeel;
    guitest::ScopedDefaultLookAndFeel defaultLookAndFeel { lookAndFeel };
    TovProcessor processor;
    RecordingFader fader;
    Fader::ScopedOverride faderOverride { fader };
    std::unique_ptr<QuonInputsPanelComponent> inputs;
    std::unique_ptr<RecordingAdvancedPanel> advanced;

private:
    bool idle() const
    {
        return (inputs == nullptr || inputs->parameterFifo.isIdle())
               && (advanced == nullptr || advanced->parameterFifo.isIdle());
    }
};

class PanelsFixture
    : public ::testing::Test
    , public PanelsRig
{
};
} // namespace edtest
