// The editor window as the plug-in opens it: size and children, the layout
// of every part, the format headers, the undo and redo keys, what opening
// and closing leave behind, the cross-fade of the polar panel and the order
// of destruction. Headless, on real processors.
#include "window_fixture.h"

#include "processor/ParameterText.h"

#include <thread>
#include <vector>

using edtest::EditorFixture;
using edtest::EditorRig;

namespace
{
// Builds a colour table independently of any editor, as the expected value for the views. The lock
// is declared first because the visualisation is given its address and must be destroyed before
// it. The table is returned by value, as both are gone afterwards.
juce::Array<juce::Colour> referenceColourTable (int index)
{
    juce::CriticalSection lock;
    Visualisation reference (&lock);
    reference.makeColourMap (index);
    return reference.colourTable;
}

// One transaction of its own: what a user's edit in the editor makes.
void edit (BaseAudioProcessor& processor, const juce::String& id, float plain)
{
    // Without a new transaction, successive writes would join the previous one, and a single undo
    // step would take back several edits at once.
    processor.undoManager.beginNewTransaction();
    edtest::writeState (processor, id, plain);
}
} // namespace

//==============================================================================
TEST_F (EditorFixture, IsAFixedCanvasCoveredByItsMainComponent)
{
    open();
    auto& w = window();

    EXPECT_EQ (w.getWidth(), 750);
    EXPECT_EQ (w.getHeight(), 720);
    EXPECT_FALSE (w.isResizable());
    EXPECT_EQ (w.resizableCorner, nullptr);
    EXPECT_NE (dynamic_cast<MeterCanvas*> (&w), nullptr);
    EXPECT_TRUE (w.getWantsKeyboardFocus());
    EXPECT_EQ (w.getNumChildComponents(), 1);
    EXPECT_EQ (w.getChildComponent (0), &main());
    EXPECT_EQ (main().getBounds(), juce::Rectangle<int> (0, 0, 750, 720));
    EXPECT_EQ (w.getAudioProcessor(), &processor);

    // The main component draws nothing of its own, nor does the editor.
    auto image = guitest::sentinelImage (750, 720);
    {
        juce::Graphics g (image);
        w.paint (g);
        main().paint (g);
    }
    // The image was filled with this colour beforehand, so finding it unchanged in the centre,
    // with a tolerance of 0, shows that neither paint call drew there.
    GUITEST_EXPECT_PIXEL (image, 375, 360, juce::Colour (0xff123456), 0);

    // Its own look and feel, which is also the default now.
    EXPECT_EQ (&main().getLookAndFeel(), main().lookAndFeel.get());
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), main().lookAndFeel.get());
}

TEST_F (EditorFixture, LaysOutEveryPartAtTheEditorsSize)
{
    open();
    auto& m = main();
    auto& p = polar();

    // Bounds are relative to the parent given in the same row, which is why the parent is checked
    // along with them.
    struct Row
    {
        const char* part;
        juce::Component* component;
        juce::Component* parent;
        juce::Rectangle<int> bounds;
    };

    // The parts tile the window: the headers' widths add up to 285 + 465 = 750, and the rows'
    // heights to 27 + 160 + 420 + 113 = 720. Within a header the label ends where the combo box
    // begins, as in 2 + 323 = 325.
    const Row rows[] = {
        { "input header", &m.inputHeader, &m, { 0, 0, 285, 27 } },
        { "input combo", &m.inputHeader.comboBox, &m.inputHeader, { 149, 5, 132, 17 } },
        { "input label", &m.inputHeader.label, &m.inputHeader, { 8, 6, 141, 15 } },
        { "output header", &m.outputHeader, &m, { 285, 0, 465, 27 } },
        { "output combo", &m.outputHeader.comboBox, &m.outputHeader, { 325, 5, 132, 17 } },
        { "output label", &m.outputHeader.label, &m.outputHeader, { 2, 6, 323, 15 } },
        { "inputs panel", &m.inputsPanel, &m, { 0, 27, 285, 160 } },
        { "outputs panel", &m.outputsPanel, &m, { 285, 27, 465, 160 } },
        { "polar panel", &p, &m, { 0, 187, 750, 420 } },
        { "plan view", p.topView.get(), &p, { 25, 37, 347, 347 } },
        { "side view", p.sideView.get(), &p, { 379, 37, 347, 347 } },
        // 0.15f x 750 is 112.500004 in single precision: 113.
        { "emblem", &p.emblemButton, &p, { 319, 328, 113, 59 } },
        { "advanced panel", &m.advancedPanel, &m, { 0, 607, 750, 113 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.part);
        EXPECT_EQ (row.component->getParentComponent(), row.parent);
        EXPECT_EQ (row.component->getBounds(), row.bounds);
        EXPECT_TRUE (row.component->isVisible());
    }

    EXPECT_EQ (p.emblemButton.getName(), "logo");
    EXPECT_EQ (p.emblemButton.getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_NE (p.emblemButton.getNormalImage(), nullptr);
    EXPECT_EQ (p.border, juce::BorderSize<int> (8));
    EXPECT_FALSE (p.topSnapshot.isVisible());
    EXPECT_FALSE (p.sideSnapshot.isVisible());
}

TEST_F (EditorFixture, StacksTheChildrenInConstructionOrder)
{
    open();
    auto& m = main();
    // Order matters because later children are drawn in front of earlier ones and get the mouse
    // first.
    const juce::Component* expected[] = { &m.inputHeader,  &m.inputsPanel,   &m.outputHeader,
                                          &m.outputsPanel, &m.advancedPanel, &m.polarPanel };

    ASSERT_EQ (m.getNumChildComponents(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (m.getChildComponent (i), expected[i]) << "child " << i;

    // The polar panel: views, hidden snapshots, then the emblem on top.
    auto& p = polar();
    // The snapshots have to lie in front of the views: during a cross-fade the old picture fades
    // out over a view that already shows the new state.
    const juce::Component* polarChildren[] = { p.topView.get(), p.sideView.get(), &p.topSnapshot, &p.sideSnapshot,
                                               &p.emblemButton };
    ASSERT_EQ (p.getNumChildComponents(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (p.getChildComponent (i), polarChildren[i]) << "polar child " << i;
}

// The layout ends by laying the polar panel out once more, whether or not
// its bounds changed.
TEST_F (EditorFixture, EachLayoutPassLaysOutThePolarPanelTwice)
{
    open();
    // The editor's one layout so far: the new bounds, then once more.
    EXPECT_EQ (polar().getLayoutCount(), 2);

    // The wider window changes the polar panel's bounds, which lays it out once, and the closing
    // call does so again: 2 + 2 = 4.
    window().setSize (751, 720);
    EXPECT_EQ (polar().getLayoutCount(), 4);
    EXPECT_EQ (polar().getBounds(), juce::Rectangle<int> (0, 187, 751, 420));

    // Bounds unchanged: only the closing call.
    main().resized();
    EXPECT_EQ (polar().getLayoutCount(), 5);

    // The width goes back from 751 to 750, so the polar panel's bounds change again and it gets
    // two more passes. The additional row of pixels goes to the advanced panel, which grows from
    // 113 to 114.
    window().setSize (750, 721);
    EXPECT_EQ (polar().getLayoutCount(), 7);
    EXPECT_EQ (main().advancedPanel.getBounds(), juce::Rectangle<int> (0, 607, 750, 114));
}

// Before an editor with a size holds it, the main component lays nothing
// out: its size alone is not enough.
TEST_F (EditorFixture, LayoutWaitsForAnEditorWithASize)
{
    // No editor is opened in this test, so the default look and feel is supplied here. It is
    // declared outside the inner block so that it outlives the component.
    QuonLookAndFeel lookAndFeel;
    guitest::ScopedDefaultLookAndFeel defaultLookAndFeel (lookAndFeel);
    {
        QuonMainComponent alone (processor);
        alone.setBounds (0, 0, 750, 720);
        alone.resized();

        for (auto* child : alone.getChildren())
            EXPECT_TRUE (child->getBounds().isEmpty()) << child->getName();
        EXPECT_EQ (alone.polarPanel.getLayoutCount(), 0);

        // A parent is not enough either: this one is a plain component, not an editor, and has no
        // size. It is declared after the main component and so destroyed first, which removes the
        // child cleanly from it.
        juce::Component holder;
        holder.addAndMakeVisible (alone);
        alone.resized();
        EXPECT_EQ (alone.polarPanel.getLayoutCount(), 0);
    }
    // The main component's views have been destroyed with it at the end of the block, and the
    // processor must not keep a pointer to them.
    EXPECT_EQ (processor.topViewComponent, nullptr);
}

//==============================================================================
TEST_F (EditorFixture, HeadersAreOpaqueBorderStripsWithLightGreyCaptions)
{
    open();

    for (auto* header :
         { static_cast<FormatHeader*> (&main().inputHeader), static_cast<FormatHeader*> (&main().outputHeader) })
    {
        SCOPED_TRACE (header->label.getText().toStdString());
        EXPECT_TRUE (header->isOpaque());
        EXPECT_EQ (header->label.findColour (juce::Label::textColourId), juce::Colours::lightgrey);
        EXPECT_EQ (header->label.getJustificationType(), juce::Justification::centredLeft);

        auto image = guitest::sentinelImage (header->getWidth(), header->getHeight());
        {
            juce::Graphics g (image);
            // Paints the header alone, without its children, so the caption and the combo box do
            // not appear in the image.
            header->paint (g);
        }
        // Counted and checked once, so a wrong colour gives one failure instead of one for each
        // pixel. A pixel that paint never reached still has the sentinel colour and counts as
        // wrong too, which is what an opaque component must avoid.
        int wrong = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                wrong += image.getPixelAt (x, y) != juce::Colour (0xff1a1a1a) ? 1 : 0;
        EXPECT_EQ (wrong, 0);
    }

    EXPECT_EQ (main().inputHeader.label.getText(), "INPUT");
    EXPECT_EQ (main().outputHeader.label.getText(), "OUTPUT");
}

// The attachment maps by item index: items in value order, IDs value + 1,
// each named as the parameter names its value.
TEST_F (EditorFixture, HeaderItemsAreTheFormatsInValueOrder)
{
    open();

    struct Row
    {
        FormatHeader* header;
        int count;
        juce::String (*text) (float);
    };

    for (const auto& row : { Row { &main().inputHeader, 3, ParameterText::inputFormatToText },
                             Row { &main().outputHeader, 10, ParameterText::outputFormatToText } })
    {
        auto& combo = row.header->comboBox;
        ASSERT_EQ (combo.getNumItems(), row.count);
        for (int i = 0; i < row.count; ++i)
        {
            // A JUCE combo box uses ID 0 for "nothing selected", so the IDs have to start at 1.
            EXPECT_EQ (combo.getItemId (i), i + 1);
            EXPECT_EQ (combo.getItemText (i), row.text ((float) i));
        }
    }

    // Choosing an item sets the parameter to its value.
    main().outputHeader.comboBox.setSelectedId (5, juce::sendNotificationSync);
    settle();
    EXPECT_EQ (value (ParamIds::outputFormat), 4.0f);
    EXPECT_EQ (processor.installedOutFormat.load(), BaseAudioProcessor::Out5_1);
}

TEST_F (EditorFixture, HeadersShowWhatTheHostSetWithoutWritingIt)
{
    automate (ParamIds::inputFormat, 2.0f);
    automate (ParamIds::outputFormat, 9.0f);
    processor.applyPendingChangesNow();
    // Cleared so that any undo step found at the end must come from opening the window.
    processor.undoManager.clearUndoHistory();
    const auto before = proctest::allValues (processor);

    openOnly();
    // Read before anything is settled: the headers must be right from the start, not only after a
    // later update. The same values are checked again after settling, when a delayed write back to
    // the parameters would show.
    EXPECT_EQ (main().inputHeader.comboBox.getText(), "B-Format (AmbiX)");
    EXPECT_EQ (main().inputHeader.comboBox.getSelectedId(), 3);
    EXPECT_EQ (main().outputHeader.comboBox.getText(), "7.1.4");
    settle();

    EXPECT_EQ (proctest::allValues (processor), before);
    EXPECT_FALSE (processor.undoManager.canUndo());
    EXPECT_EQ (main().inputHeader.comboBox.getSelectedId(), 3);
}

TEST (EditorUnderAax, TheOutputComboIsNeverAdded)
{
    EditorRig rig ({ juce::AudioProcessor::wrapperType_AAX, false });
    ASSERT_EQ (rig.processor.wrapperType, juce::AudioProcessor::wrapperType_AAX);
    rig.open();

    auto& header = rig.main().outputHeader;
    // The combo box still exists as a member under AAX; it only has no parent and is therefore
    // never shown.
    EXPECT_EQ (header.comboBox.getParentComponent(), nullptr);
    EXPECT_EQ (header.label.getParentComponent(), &header);
    // The caption still ends where the combo box would begin.
    EXPECT_EQ (header.label.getBounds(), juce::Rectangle<int> (2, 6, 323, 15));
    EXPECT_EQ (rig.main().inputHeader.comboBox.getParentComponent(), &rig.main().inputHeader);
}

//==============================================================================
// X11 delivers Ctrl+Z as key code 0x7a with the text character 0x1a.
TEST_F (EditorFixture, UndoAndRedoKeysMatchCodeAndModifiers)
{
    using Action = PelloranByQuonAudioProcessorEditor::KeyAction;
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

    struct Row
    {
        int keyCode;
        int modifiers;
        juce::juce_wchar text;
        Action action;
    };

    // The rows fix three rules. The letter's case in the key code does not matter, 0x5a and 0x7a
    // both being Z. The modifiers must be exactly Ctrl, so an added Shift, Alt or even a held
    // mouse button gives no action. The text character is ignored: Ctrl+Z matches with 0x1a, 0 and
    // 'z'.
    const Row rows[] = {
        { 0x7a, ctrl, 0x1a, Action::undo },
        { 'Z', ctrl, 0, Action::undo },
        { 'z', ctrl, 'z', Action::undo },
        { 0x79, ctrl, 0x19, Action::redo },
        { 0x5a, ctrl | juce::ModifierKeys::shiftModifier, 0, Action::none },
        { 'z', ctrl | juce::ModifierKeys::altModifier, 0, Action::none },
        { 'z', 0, 'z', Action::none },
        { 'z', ctrl | juce::ModifierKeys::leftButtonModifier, 0x1a, Action::none },
        { 'y', ctrl | juce::ModifierKeys::shiftModifier, 0x19, Action::none },
        { 'x', ctrl, 0x18, Action::none },
    };

    open();
    const auto& id = ParamIds::leftRight_Level;
    // Raised by 1 for each row, so every edit writes a new value, the first one -9. Writing the
    // value already there would add nothing to the history, and the undo step would take back
    // something else.
    float level = -10.0f;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (
            juce::String::formatted ("key 0x%x, modifiers 0x%x, text 0x%x", row.keyCode, row.modifiers, (int) row.text)
                .toStdString());
        const juce::KeyPress key (row.keyCode, juce::ModifierKeys (row.modifiers), row.text);
        EXPECT_EQ (PelloranByQuonAudioProcessorEditor::actionFor (key), row.action);

        const float before = value (id);
        level += 1.0f;
        edit (processor, id, level);
        settle();
        ASSERT_EQ (value (id), level);

        // A redo needs something undone, so the edit is taken back first and the key has to bring
        // it back.
        if (row.action == Action::redo)
        {
            ASSERT_TRUE (processor.undoStep());
        }

        const bool consumed = window().keyPressed (key);
        settle();
        EXPECT_EQ (consumed, row.action != Action::none);

        switch (row.action)
        {
            case Action::undo:
                EXPECT_EQ (value (id), before);
                break;
            case Action::redo:
                EXPECT_EQ (value (id), level);
                break;
            case Action::none:
                // Neither undone nor, after a step back, redone.
                EXPECT_EQ (value (id), level);
                // The first press was made with only an undo available. Stepping back and pressing
                // again covers the other direction; the redo step then restores the edit, so that
                // the next row starts from a known level.
                ASSERT_TRUE (processor.undoStep());
                EXPECT_FALSE (window().keyPressed (key));
                settle();
                EXPECT_EQ (value (id), before);
                ASSERT_TRUE (processor.redoStep());
                break;
        }
        settle();
    }
}

TEST_F (EditorFixture, UndoKeysAreConsumedWithAnEmptyHistory)
{
    open();
    processor.undoManager.clearUndoHistory();
    const auto before = proctest::allValues (processor);
    constexpr int ctrl = juce::ModifierKeys::ctrlModifier;

    // Whether a key is consumed depends on the key, not on whether there was anything to undo. An
    // unconsumed key would be offered to the parent components, and could trigger an action
    // elsewhere.
    EXPECT_TRUE (window().keyPressed (juce::KeyPress (0x7a, juce::ModifierKeys (ctrl), 0x1a)));
    EXPECT_TRUE (window().keyPressed (juce::KeyPress (0x79, juce::ModifierKeys (ctrl), 0x19)));
    settle();
    EXPECT_EQ (proctest::allValues (processor), before);
}

//==============================================================================
TEST_F (EditorFixture, ThreeOpeningsLeaveOnlyTheProcessorsLookAndFeel)
{
    // Weak references turn null when their object is deleted, so they count the survivors without
    // keeping any alive.
    std::vector<juce::WeakReference<juce::LookAndFeel>> made;

    for (int cycle = 0; cycle < 3; ++cycle)
    {
        open();
        made.emplace_back (processor.lookAndFeel.get());
        made.emplace_back (main().lookAndFeel.get());
        EXPECT_NE (dynamic_cast<QuonLookAndFeel*> (processor.lookAndFeel.get()), nullptr);
        close();
    }

    int alive = 0;
    for (auto& reference : made)
        alive += reference.get() != nullptr ? 1 : 0;

    // Six references were taken, two for each opening. The main component's die with its window,
    // and each new opening replaces the processor's previous one, so only the processor's latest
    // remains, at index 6 - 2 = 4.
    EXPECT_EQ (alive, 1);
    EXPECT_EQ (made.back().get(), nullptr);
    EXPECT_EQ (made[made.size() - 2].get(), processor.lookAndFeel.get());
    EXPECT_NE (processor.lookAndFeel, nullptr);
}

// Opening the window is no edit: it writes no parameter, adds nothing to
// the history (and keeps what can be redone), keeps the engine and the
// front tilt, and shows the stored colour map in both views.
TEST_F (EditorFixture, OpeningChangesNothing)
{
    automate (ParamIds::outputFormat, (float) BaseAudioProcessor::Out5_1);
    processor.applyPendingChangesNow();
    automate (ParamIds::leftRight_Tilt, 0.75f);
    processor.applyPendingChangesNow();
    // An edit that is then undone leaves one step to redo. It is a sensitive trace, because any
    // new action recorded by the undo manager discards what can be redone.
    edit (processor, ParamIds::ls_rs_Level, -6.0f);
    processor.applyPendingChangesNow();
    ASSERT_TRUE (processor.undoStep());
    ASSERT_TRUE (processor.undoManager.canRedo());
    processor.colourMapIndex = 7;

    // The reference values are taken after all preparations and before the first opening. The
    // engine is compared by address, so building another one would show even with the same
    // settings.
    const auto values = proctest::allValues (processor);
    const auto* engine = processor.engine;
    const float frontTiltDegrees = processor.engineConfig.lr_tilt;
    const int undoSteps = processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands();

    // Repeated because a later opening meets what the previous closing left behind, which a single
    // one would not test.
    for (int cycle = 0; cycle < 3; ++cycle)
    {
        SCOPED_TRACE (cycle);
        open();
        EXPECT_EQ (processor.engine, engine);
        EXPECT_EQ (value (ParamIds::leftRight_Tilt), 0.75f);
        // The re-post applies the parameters' values, not the lagging tree's.
        EXPECT_EQ (processor.engineConfig.lr_tilt, frontTiltDegrees);
        EXPECT_EQ (proctest::allValues (processor), values)
            << edtest::describeDifferences (processor, values, proctest::allValues (processor));
        EXPECT_EQ (processor.undoManager.getNumberOfUnitsTakenUpByStoredCommands(), undoSteps);
        EXPECT_TRUE (processor.undoManager.canRedo());
        EXPECT_EQ (processor.topViewComponent, polar().topView.get());
        EXPECT_EQ (processor.sideViewComponent, polar().sideView.get());
        EXPECT_EQ (polar().topView->visualisation.colourTable, referenceColourTable (7));
        EXPECT_EQ (polar().sideView->visualisation.colourTable, referenceColourTable (7));
        close();
        EXPECT_EQ (processor.topViewComponent, nullptr);
        EXPECT_EQ (processor.sideViewComponent, nullptr);
    }

    // After three openings the step must still work, not merely be reported as available.
    ASSERT_TRUE (processor.redoStep());
    EXPECT_EQ (value (ParamIds::ls_rs_Level), -6.0f);
}

TEST_F (EditorFixture, ARestoredStateShowsEverywhere)
{
    // The defaults are saved first so that the processor can be put back to them before the other
    // state is loaded. What the window shows then comes from the loading and not from the
    // automation above.
    const auto defaults = proctest::save (processor);
    automate (ParamIds::inputFormat, 1.0f);
    automate (ParamIds::outputFormat, 9.0f);
    automate (ParamIds::ls_rs_Width, 0.8f);
    automate (ParamIds::ls_rs_Mute, 1.0f);
    automate (ParamIds::centre_Solo, 1.0f);
    processor.applyPendingChangesNow();
    processor.colourMapIndex = 5;
    const auto restored = proctest::save (processor);
    proctest::load (processor, defaults);
    processor.applyPendingChangesNow();
    ASSERT_EQ (value (ParamIds::outputFormat), 3.0f);

    proctest::load (processor, restored);
    // Opened straight after loading, with no call in between to apply the pending changes, as a
    // host may do.
    open();

    EXPECT_EQ (value (ParamIds::inputFormat), 1.0f);
    EXPECT_EQ (value (ParamIds::outputFormat), 9.0f);
    EXPECT_FLOAT_EQ (value (ParamIds::ls_rs_Width), 0.8f);
    EXPECT_EQ (value (ParamIds::ls_rs_Mute), 1.0f);
    EXPECT_EQ (value (ParamIds::centre_Solo), 1.0f);
    // Muted because C is soloed.
    EXPECT_EQ (value (ParamIds::leftRight_Mute), 2.0f);

    auto& m = main();
    EXPECT_EQ (m.inputHeader.comboBox.getText(), "B-Format (FuMa)");
    EXPECT_EQ (m.outputHeader.comboBox.getText(), "7.1.4");
    EXPECT_EQ (m.outputsPanel.getHandledFormat(), BaseAudioProcessor::Out7_1_4);

    for (auto* strip : m.outputsPanel.strips)
    {
        SCOPED_TRACE (strip->nameLabel.getText().toStdString());
        // Strip and parameter are compared by state rather than by number, through the same
        // rounding the button uses.
        EXPECT_EQ (strip->muteButton.getShownState(), MuteButton::muteStateOf (value (strip->muteId)));
        EXPECT_EQ (strip->soloButton.getToggleState(), value (strip->soloId) > 0.5f);
        EXPECT_TRUE (strip->isStripEnabled());
        EXPECT_FLOAT_EQ ((float) strip->levelSlider.getValue(), value (strip->levelId));
    }
    EXPECT_EQ (m.outputsPanel.leftRightStrip.muteButton.getShownState(), 2);
    // The explicit mute of LS.RS stays 1 although C is soloed; only a pair that was not muted,
    // such as L.R, goes to 2.
    EXPECT_EQ (m.outputsPanel.lsRsStrip.muteButton.getShownState(), 1);
    EXPECT_TRUE (m.outputsPanel.centreStrip.soloButton.getToggleState());

    // The knobs and their parameter lists share one index, so a knob attached to another pair's
    // parameter would show here for LS.RS, whose width differs from its default.
    for (int k = 0; k < QuonAdvancedPanelComponent::numPairs; ++k)
    {
        EXPECT_FLOAT_EQ ((float) m.advancedPanel.polarKnobs[(size_t) k].getValue(),
                         value (*QuonAdvancedPanelComponent::polarParameters()[(size_t) k]));
        EXPECT_FLOAT_EQ ((float) m.advancedPanel.beamWidthKnobs[(size_t) k].getValue(),
                         value (*QuonAdvancedPanelComponent::beamWidthParameters()[(size_t) k]));
    }

    for (auto* view : { polar().topView.get(), polar().sideView.get() })
        EXPECT_EQ (view->visualisation.colourTable, referenceColourTable (5));
    // Makes the next check meaningful: with no beams at all, an empty list could match the count.
    EXPECT_GT (polar().topView->numBeams, 0);
    EXPECT_EQ (polar().topView->polars.size(), polar().topView->beamCount());
}

TEST_F (EditorFixture, AColourMapIndexWithoutAMapShowsMapZero)
{
    processor.colourMapIndex = 42;
    open();
    EXPECT_EQ (polar().topView->visualisation.colourTable, referenceColourTable (0));
    EXPECT_EQ (polar().sideView->visualisation.colourTable, referenceColourTable (0));
}

TEST (EditorWithoutEngine, OpensAndLaysOut)
{
    // The second flag builds the processor without an engine, as the line below confirms.
    EditorRig rig ({ juce::AudioProcessor::wrapperType_Undefined, true });
    ASSERT_EQ (rig.processor.engine, nullptr);
    rig.open();

    EXPECT_EQ (rig.polar().topView->getBounds(), juce::Rectangle<int> (25, 37, 347, 347));
    EXPECT_EQ (rig.processor.topViewComponent, rig.polar().topView.get());
    // A format change while the window is open runs through the processor and the panels with a
    // null engine; none of them may use it unchecked or create one.
    rig.automate (ParamIds::outputFormat, 4.0f);
    rig.settle();
    EXPECT_EQ (rig.processor.engine, nullptr);
    rig.close();
}

//==============================================================================
namespace
{
// A child of the main component that notes, when the component unsets its
// look and feel, what still stands.
class DestructionProbe : public juce::Component
{
public:
    DestructionProbe (QuonMainComponent& mainIn, BaseAudioProcessor& processorIn)
        : main (mainIn), processor (processorIn)
    {
    }

    // JUCE passes a change of look and feel on to a component's children. The probe uses that as a
    // hook into the middle of the main component's destruction, when its state cannot be seen from
    // outside.
    void lookAndFeelChanged() override
    {
        // Calls that come before the closing are ignored, so the count and the notes describe the
        // destruction only.
        if (! armed)
            return;

        ++calls;
        contextDetached = main.openGLContext.getTargetComponent() == nullptr;
        viewsRegistered = processor.topViewComponent != nullptr && processor.sideViewComponent != nullptr;
        listeners = main.listeners.size();
    }

    QuonMainComponent& main;
    BaseAudioProcessor& processor;
    bool armed = false;
    int calls = 0;
    bool contextDetached = false;
    bool viewsRegistered = false;
    // Starts at an impossible count, so a probe that was never called is not mistaken for a list
    // already emptied.
    int listeners = -1;
};
} // namespace

// The context goes first, then the look and feel, while every member still
// stands; then the members, the views leaving the processor.
TEST_F (EditorFixture, DestructionDetachesTheContextFirst)
{
    open();
    EXPECT_EQ (main().openGLContext.getTargetComponent(), &main());
    EXPECT_EQ (main().listeners.size(), 2);

    // The probe belongs to the test, and JUCE does not delete children with their parent, so its
    // notes can be read after the window is gone. Its reference to the main component is no longer
    // valid then and must not be used.
    DestructionProbe probe (main(), processor);
    main().addChildComponent (probe);
    probe.armed = true;
    close();

    EXPECT_EQ (probe.calls, 1);
    EXPECT_TRUE (probe.contextDetached);
    EXPECT_TRUE (probe.viewsRegistered);
    EXPECT_EQ (probe.listeners, 2);
    // The main component's destruction has released the probe as a child, so no pointer to a
    // deleted parent remains.
    EXPECT_EQ (probe.getParentComponent(), nullptr);
    EXPECT_EQ (processor.topViewComponent, nullptr);
    EXPECT_EQ (processor.sideViewComponent, nullptr);
}

//==============================================================================
TEST_F (EditorFixture, OnlyTheFormatAndTheBeamformerStartACrossFade)
{
    open();

    struct Row
    {
        const juce::String* id;
        float plain;
        bool fades;
    };

    // Every value differs from the one in force, since a parameter set to its current value would
    // notify nobody and the row would test nothing.
    const Row rows[] = {
        { &ParamIds::outputFormat, 9.0f, true },
        { &ParamIds::beamFormingOn, 1.0f, true },
        { &ParamIds::inputFormat, 1.0f, false },
        { &ParamIds::leftRight_Width, 0.7f, false },
        { &ParamIds::globalRotation, 0.25f, false },
        { &ParamIds::globalElevation, 0.1f, false },
        { &ParamIds::ls_rs_Tilt, 0.6f, false },
        { &ParamIds::leftRight_Polar, 0.3f, false },
        { &ParamIds::microphoneOrientation, 1.0f, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.id->toStdString());
        fader.requests.clear();
        automate (*row.id, row.plain);
        // Only drained here, so that a fade which has started is still running when it is checked.
        // The settle at the end of the loop has to finish it, or the next row would find a fade
        // that is not its own.
        drain();

        const auto* top = fader.lastRequestFor (polar().topSnapshot);
        const auto* side = fader.lastRequestFor (polar().sideSnapshot);
        EXPECT_EQ (top != nullptr, row.fades);
        EXPECT_EQ (side != nullptr, row.fades);
        EXPECT_EQ (polar().isCrossFading(), row.fades);
        // The views themselves never fade.
        EXPECT_EQ (fader.lastRequestFor (*polar().topView), nullptr);
        EXPECT_EQ (fader.lastRequestFor (*polar().sideView), nullptr);

        if (top != nullptr)
        {
            EXPECT_EQ (top->bounds, juce::Rectangle<int> (25, 37, 347, 347));
            EXPECT_EQ (side->bounds, juce::Rectangle<int> (379, 37, 347, 347));
            for (const auto* r : { top, side })
            {
                // The snapshots are animated to transparent in place: their target bounds are
                // those of the views, and only the alpha changes.
                EXPECT_EQ (r->alpha, 0.0f);
                EXPECT_EQ (r->milliseconds, 250);
                EXPECT_FALSE (r->useProxy);
                EXPECT_EQ (r->startSpeed, 0.5);
                EXPECT_EQ (r->endSpeed, 0.5);
            }
            EXPECT_TRUE (polar().topSnapshot.isVisible());
            // Still fully opaque, because the fader of the fixture records the request and leaves
            // the component as it is until told to complete.
            EXPECT_EQ (polar().topSnapshot.getAlpha(), 1.0f);
        }
        settle();
    }
}

TEST_F (EditorFixture, TheCrossFadeShowsPicturesOfTheViewsAndEndsLaidOut)
{
    open();
    auto& p = polar();
    automate (ParamIds::outputFormat, 4.0f);
    drain();
    ASSERT_TRUE (p.isCrossFading());

    for (auto* snapshot : { &p.topSnapshot, &p.sideSnapshot })
    {
        const auto& picture = snapshot->getImage();
        ASSERT_TRUE (picture.isValid());
        // The picture has exactly the view's size, so stretching it to the snapshot's bounds does
        // not scale it.
        EXPECT_EQ (picture.getBounds(), juce::Rectangle<int> (347, 347));
        // A transparent picture: what the view paints, not an opaque copy.
        EXPECT_TRUE (picture.hasAlphaChannel());
        EXPECT_EQ (snapshot->getImagePlacement().getFlags(), juce::RectanglePlacement::fillDestination);
    }
    EXPECT_TRUE (p.topView->isOpaque());
    EXPECT_TRUE (p.sideView->isOpaque());
    EXPECT_EQ (p.topView->getAlpha(), 1.0f);

    // Moved meanwhile; the end puts everything back.
    p.topView->setBounds (0, 0, 10, 10);
    // Counted after the view was moved by hand, so the difference of one below belongs to the end
    // of the fade alone.
    const int layouts = p.getLayoutCount();
    // Ends the recorded fades at once, with no waiting for the 250 ms. The panel must notice this,
    // hide the snapshots and lay itself out.
    fader.completeAll();

    EXPECT_FALSE (p.isCrossFading());
    EXPECT_FALSE (p.topSnapshot.isVisible());
    EXPECT_FALSE (p.sideSnapshot.isVisible());
    EXPECT_EQ (p.getLayoutCount(), layouts + 1);
    EXPECT_EQ (p.topView->getBounds(), juce::Rectangle<int> (25, 37, 347, 347));
    EXPECT_EQ (p.sideView->getBounds(), juce::Rectangle<int> (379, 37, 347, 347));
    EXPECT_EQ (p.emblemButton.getBounds(), juce::Rectangle<int> (319, 328, 113, 59));
}

TEST_F (EditorFixture, ASecondChangeDuringTheFadeStartsFromNewPictures)
{
    open();
    auto& p = polar();
    automate (ParamIds::outputFormat, 4.0f);
    drain();
    // An Image is a counted handle, so this copy keeps the first picture alive. Comparing two
    // images compares the pixel data they refer to, not the pixels, so the check below asks for a
    // newly made picture.
    const auto firstTop = p.topSnapshot.getImage();
    // Stands for a fade that is partly through. The second change must set the snapshot back to
    // opaque, or the new picture would start at 0.4 and the view would show through at once.
    p.topSnapshot.setAlpha (0.4f);
    fader.requests.clear();

    automate (ParamIds::beamFormingOn, 1.0f);
    drain();

    ASSERT_NE (fader.lastRequestFor (p.topSnapshot), nullptr);
    ASSERT_NE (fader.lastRequestFor (p.sideSnapshot), nullptr);
    EXPECT_FALSE (p.topSnapshot.getImage() == firstTop);
    EXPECT_EQ (p.topSnapshot.getAlpha(), 1.0f);

    fader.completeAll();
    EXPECT_FALSE (p.topSnapshot.isVisible());
    EXPECT_FALSE (p.sideSnapshot.isVisible());
}

// The fade is visual only: an undo through the keys brings it too, and it
// writes nothing that would clear what can be redone.
TEST_F (EditorFixture, UndoAndRedoCrossFadeToo)
{
    open();
    edit (processor, ParamIds::outputFormat, 5.0f);
    // Lets the fade caused by the edit itself finish before the requests are cleared, so that the
    // one found later belongs to the undo.
    settle();
    ASSERT_EQ (value (ParamIds::outputFormat), 5.0f);
    fader.requests.clear();

    const juce::KeyPress undo (0x7a, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 0x1a);
    ASSERT_TRUE (window().keyPressed (undo));
    drain();
    // Back to 3, the default stereo format that was in force before the edit.
    EXPECT_EQ (value (ParamIds::outputFormat), 3.0f);
    EXPECT_NE (fader.lastRequestFor (polar().topSnapshot), nullptr);
    settle();
    // Checked after the fade has ended, since a write at its end would discard the redo step just
    // as one at its start would.
    EXPECT_TRUE (processor.undoManager.canRedo());

    fader.requests.clear();
    const juce::KeyPress redo (0x79, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier), 0x19);
    ASSERT_TRUE (window().keyPressed (redo));
    drain();
    EXPECT_EQ (value (ParamIds::outputFormat), 5.0f);
    EXPECT_NE (fader.lastRequestFor (polar().topSnapshot), nullptr);
    settle();
}

// Hosts deliver automation on the audio thread: there the callback only
// raises a flag.
TEST_F (EditorFixture, TheFadeRequestAllocatesNothingOnAnotherThread)
{
    open();
    // Starts at -1, so the expected 0 can only come from the thread having run to its end.
    long allocations = -1;
    std::thread audio (
        [&]
        {
            // Opened inside the thread, so starting and joining it are not measured. The callbacks
            // are called directly for the same reason: setting the parameters would add the
            // allocations of everything else that listens.
            testsupport::AllocationScope scope;
            polar().parameterChanged (ParamIds::outputFormat, 4.0f);
            polar().parameterChanged (ParamIds::beamFormingOn, 1.0f);
            polar().parameterChanged (ParamIds::leftRight_Width, 0.2f);
            allocations = scope.allocations();
        });
    audio.join();

    EXPECT_EQ (allocations, 0);
    // Two of the three calls asked for a fade, yet nothing has started: making pictures and
    // animating components is work for the message thread, which does it at the next poll.
    EXPECT_FALSE (polar().isCrossFading());
    EXPECT_TRUE (polar().pollFadeRequest());
    EXPECT_TRUE (polar().isCrossFading());
    // The first poll took the flag, so both requests led to a single fade.
    EXPECT_FALSE (polar().pollFadeRequest());
    settle();
}

//==============================================================================
// Two instances, each with its window: closing the later one deletes JUCE's
// default look and feel (its main component's), and the earlier window goes
// on drawing with its own, colour-map menu included.
TEST (EditorInstances, ClosingOneLeavesTheOtherItsLookAndFeel)
{
    // The order of opening matters: the second window replaces the default look and feel with its
    // own, so closing it takes the default away while the first window is still open.
    EditorRig first;
    first.open();
    {
        EditorRig second;
        second.open();
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), second.main().lookAndFeel.get());
        second.close();
    }
    // With the default deleted, JUCE falls back to a standard look and feel of its own. Any part
    // of the first window that relied on the default would change its appearance now.
    EXPECT_EQ (dynamic_cast<QuonLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    auto& main = first.main();
    auto* own = main.lookAndFeel.get();
    EXPECT_EQ (&main.getLookAndFeel(), own);
    // The combo box and the view are checked for what they find through their parents, which must
    // lead to the main component's look and feel and not to the default.
    EXPECT_EQ (&main.outputHeader.comboBox.getLookAndFeel(), own);
    EXPECT_EQ (&main.polarPanel.topView->getLookAndFeel(), own);
    // A popup menu is not a component and inherits nothing from a parent, so it has to be given
    // the look and feel explicitly when it is built.
    EXPECT_EQ (main.advancedPanel.buildColourMapMenu().getMenuLookAndFeel(), own);
}
