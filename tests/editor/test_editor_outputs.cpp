// The outputs panel: layout, dividers and labels; the strips' states in all
// ten formats with their fades; strips faded out take neither clicks nor
// focus; the meter pass; the panel's parameter queue (order, marks, its own
// writes, unknown IDs, bursts) and its allocation-free listener callbacks;
// out-of-range formats.
#include "editor_fixture.h"

#include "tests/support/alloc_counter.h"

#include <cmath>
#include <limits>
#include <thread>

using edtest::OutputsFixture;
using edtest::storedAlpha;
using edtest::valueOf;

namespace
{
using R = juce::Rectangle<int>;
using F = juce::Rectangle<float>;

// Indexed by the value of the outputFormat parameter, so the order matters: 0 and 1 are the
// B-format entries and 4 is 5.1. activePairs below uses the same index.
const char* const formatNames[] = {
    "FuMa", "AmbiX", "Mono", "Stereo", "5.1", "7.1", "5.1.2", "7.1.2", "5.1.4", "7.1.4"
};

// Which pairs each format has (x = active), L.R C LFE LS.RS RLS.RRS FLU.FRU RLU.RRU.
const char* const activePairs[] = { ".......", ".......", ".x.....", "x......", "xxxx...",
                                    "xxxxx..", "xxxx.x.", "xxxxxx.", "xxxx.xx", "xxxxxxx" };

// isParentOf() does not count a component as its own parent, so the equality test is needed for a
// hit on the ancestor itself. Null counts as outside, which lets callers pass the result of a hit
// test or a focus step without checking it first.
bool isInside (const juce::Component* c, const juce::Component& ancestor)
{
    return c != nullptr && (c == &ancestor || ancestor.isParentOf (c));
}

// Adds hit-testing helpers in panel coordinates, so that a test can click where a user would and
// let the panel decide which component receives it.
class Outputs : public OutputsFixture
{
protected:
    // True for a pair strip and for whatever lies inside it, such as its buttons. The B-format
    // strip is not in `strips`, so a hit on it gives false.
    bool insideAPairStrip (const juce::Component* c)
    {
        for (auto* s : panel->strips)
            if (isInside (c, *s))
                return true;
        return false;
    }

    // A component's mouse handlers expect its own local coordinates, hence the conversion from the
    // panel's. The down position equals the current one, so the event reads as a click without
    // movement.
    juce::MouseEvent mouseAt (juce::Component& target, juce::Point<int> inPanel)
    {
        const auto p = target.getLocalPoint (panel.get(), inPanel).toFloat();
        return guitest::mouseEvent (target, p, p);
    }

    // A press and release where the panel's hit test sends them.
    void clickAt (juce::Point<int> inPanel)
    {
        // getComponentAt() honours visibility and the click interception flags, which is what the
        // faded-out strip tests depend on. The ASSERT below leaves only this helper; the calling
        // test goes on.
        auto* target = panel->getComponentAt (inPanel);
        ASSERT_NE (target, nullptr);
        target->mouseDown (mouseAt (*target, inPanel));
        target->mouseUp (mouseAt (*target, inPanel));
    }
};
} // namespace

TEST_F (Outputs, LayoutAt465By160)
{
    open();
    EXPECT_EQ (panel->border, juce::BorderSize<int> (0, 4, 0, 8));
    EXPECT_TRUE (panel->isOpaque());

    // The strips are whole pixels wide while the space is not divisible: 465 - 4 - 8 = 453, and
    // 453 / 7 is about 64.7. Each strip gets 65, so the last one ends at 394 + 65 = 459, two
    // pixels into the right border.
    const int xs[] = { 4, 69, 134, 199, 264, 329, 394 };
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (strip (k).getBounds(), R (xs[k], 0, 65, 160)) << k;
    EXPECT_EQ (panel->bFormatStrip.getBounds(), R (4, 0, 65, 160));

    // The pair strips lie in front of the B-format strip.
    for (int k = 0; k < 7; ++k)
        EXPECT_GT (panel->getIndexOfChildComponent (&strip (k)),
                   panel->getIndexOfChildComponent (&panel->bFormatStrip));
}

TEST_F (Outputs, SixDividersInEveryFormat)
{
    open();
    // One loudspeaker format and one B-format: the dividers belong to the panel and must not
    // depend on which strips are showing.
    for (const int format : { 4, 0 })
    {
        setFormat (format);
        guitest::RecordingContext recorder ({ 0, 0, 465, 160 });
        juce::Graphics g (recorder);
        // Calling paint() directly runs the panel's own painting without a pass over its children,
        // so the strips add no fills to the recording.
        panel->paint (g);

        std::vector<guitest::RecordedFill> dividers;
        for (const auto& fill : recorder.fills)
            if (fill.colour() == juce::Colour (0x73000000))
                dividers.push_back (fill);

        // This has to be an ASSERT, because the loop below indexes six elements.
        ASSERT_EQ (dividers.size(), 6u) << formatNames[format];
        for (int k = 1; k <= 6; ++k)
        {
            const auto& b = dividers[(size_t) k - 1].bounds;
            // Unlike the strips, the dividers keep the exact fraction: the first is at 4 + 64.714
            // - 1 = 67.714 and the sixth at 4 + 388.286 - 1 = 391.286. Spacing them by the strips'
            // 65 pixels would fail here.
            EXPECT_NEAR (b.getX(), 4.0 + k * 453.0 / 7.0 - 1.0, 1e-3) << k;
            EXPECT_EQ (b.getY(), 10.0f);
            EXPECT_EQ (b.getWidth(), 1.0f);
            EXPECT_EQ (b.getHeight(), 140.0f);
        }
    }
}

TEST_F (Outputs, LabelsFollowTheFormat)
{
    open();
    const juce::StringArray pairs { "L.R", "C", "LFE", "LS.RS", "RLS.RRS", "FLU.FRU", "RLU.RRU" };
    auto& b = panel->bFormatStrip;
    auto bFormatLabels = [&b]
    { return b.label1.getText() + "." + b.label2.getText() + "." + b.label3.getText() + "." + b.label4.getText(); };

    // FuMa and AmbiX carry the same four components in a different order, so the same four labels
    // have to be rewritten when switching between them.
    setFormat (0);
    EXPECT_EQ (bFormatLabels(), "W.X.Y.Z");
    setFormat (1);
    EXPECT_EQ (bFormatLabels(), "W.Y.Z.X");
    // Format 9 is the one in which all seven pairs are active.
    setFormat (9);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ (strip (k).nameLabel.getText(), pairs[k]);
}

// Every format after every other one in a fixed walk, B-format ones included.
TEST_F (Outputs, StripStatesInEveryFormat)
{
    open();
    // The walk reaches each of the ten formats and crosses between B-format and loudspeaker
    // formats both ways, for example 4 to 0 and 0 to 9. State left over from the previous format
    // would show up in the next step's checks.
    const int walk[] = { 4, 0, 9, 1, 2, 3, 2, 5, 6, 0, 7, 8, 3, 9, 1 };

    for (const int format : walk)
    {
        SCOPED_TRACE (formatNames[format]);
        // The fader keeps its earlier requests, so this index marks where the ones made by this
        // format change begin.
        const auto before = fader.requests.size();
        setFormat (format);
        ASSERT_EQ (panel->getHandledFormat(), format);

        // Every fade is the standard one, from the strip's own bounds.
        ASSERT_GT (fader.requests.size(), before);
        for (auto i = before; i < fader.requests.size(); ++i)
        {
            const auto& r = fader.requests[i];
            ASSERT_NE (r.component.getComponent(), nullptr);
            // The target bounds equal the current ones, so the animation changes the opacity and
            // never moves a strip.
            EXPECT_EQ (r.bounds, r.component->getBounds());
            EXPECT_EQ (r.milliseconds, 250);
            EXPECT_FALSE (r.useProxy);
            EXPECT_EQ (r.startSpeed, 0.5);
            EXPECT_EQ (r.endSpeed, 0.5);
        }

        auto& b = panel->bFormatStrip;
        const bool bFormat = format <= 1;

        // A component keeps its alpha as one byte, hence a tolerance of one step of 1/255.
        EXPECT_NEAR (b.getAlpha(), bFormat ? 1.0f : 0.0f, 1.0f / 255.0f);
        EXPECT_EQ (b.getPublishedAlpha(), b.getAlpha());
        EXPECT_EQ (b.isVisible(), bFormat);

        for (int k = 0; k < 7; ++k)
        {
            SCOPED_TRACE ("pair " + std::to_string (k));
            auto& s = strip (k);
            const bool active = activePairs[format][k] == 'x';
            // L.R and C lose their solo and mute buttons in Mono and Stereo even when active. In
            // Mono, C is active with its level slider enabled, yet both buttons are disabled; in
            // Stereo the same holds for L.R.
            const bool frontInMonoOrStereo = (format == 2 || format == 3) && k <= 1;

            if (bFormat)
            {
                EXPECT_EQ (s.getAlpha(), 0.0f);
                EXPECT_FALSE (s.isVisible());
                // Both start as true so that the expectation below can only pass if the getter
                // really reports false.
                bool selfClicks = true, childClicks = true;
                s.getInterceptsMouseClicks (selfClicks, childClicks);
                EXPECT_FALSE (selfClicks || childClicks);
                // As a focus container of its own, a strip keeps its children out of the panel's
                // Tab order. Loudspeaker formats must take the flag away again, which is checked
                // further down.
                EXPECT_TRUE (s.isKeyboardFocusContainer());
                continue;
            }

            EXPECT_NEAR (s.getAlpha(), active ? 1.0f : 0.3f, 1.0f / 255.0f);
            // The line above checks the intended opacity within one byte step; this one checks the
            // exact byte that the fade must end on.
            EXPECT_EQ (s.getAlpha(), storedAlpha (active ? 1.0f : 0.3f));
            EXPECT_TRUE (s.isVisible());
            EXPECT_FALSE (s.isKeyboardFocusContainer());
            EXPECT_EQ (s.nameLabel.isEnabled(), active);
            EXPECT_EQ (s.levelSlider.isEnabled(), active);
            EXPECT_EQ (s.soloButton.isEnabled(), active && ! frontInMonoOrStereo);
            EXPECT_EQ (s.muteButton.isEnabled(), active && ! frontInMonoOrStereo);
            EXPECT_EQ (s.leftMeter.active.load(), active);
            EXPECT_EQ (s.rightMeter.active.load(), active);
        }
    }

    // 0.3 * 255 = 76.5 is stored as 77, and 77 / 255 = 0.30196.
    EXPECT_NEAR (storedAlpha (0.3f), 0.30196f, 1e-5f);
}

TEST_F (Outputs, EveryLayoutPassReappliesTheFormat)
{
    setFormat (4);
    open();
    // Strip 5 is FLU.FRU, inactive in 5.1. An opacity that no format uses makes it visible whether
    // the layout pass asks for 0.3 again.
    strip (5).setAlpha (0.8f);
    // One pixel more in height is enough: setting identical bounds would not trigger a layout
    // pass.
    panel->setBounds (0, 0, 465, 161);
    const auto* last = fader.lastRequestFor (strip (5));
    ASSERT_NE (last, nullptr);
    EXPECT_NEAR (last->alpha, 0.3f, 1e-6f);
    fader.completeAll();
    EXPECT_EQ (strip (5).getAlpha(), storedAlpha (0.3f));
}

// A transparent component is still the mouse's target: in B-format a click
// on column 0's mute spot must not silence W and X, and Tab must not walk
// into the hidden strips, from the start of their fade on.
TEST_F (Outputs, FadedOutStripsTakeNoClicksAndNoFocus)
{
    setFormat (4);
    open();
    // In panel coordinates: the left border of 4 plus 39 pixels into the first strip.
    const juce::Point<int> muteSpot (4 + 39, 145);

    // The same click in 5.1 mutes L.R: the click itself works.
    ASSERT_TRUE (insideAPairStrip (panel->getComponentAt (muteSpot)));
    clickAt (muteSpot);
    EXPECT_EQ (mute (0), 1.0f);
    settle();
    // The second click toggles the mute back to 0, so that a click getting through in B-format
    // would show as a change to 1.
    clickAt (muteSpot);
    ASSERT_EQ (mute (0), 0.0f);
    settle();

    juce::KeyboardFocusTraverser traverser;
    auto focusable = [&] { return traverser.getAllComponents (panel.get()); };
    // Shows that the traverser does find the strips' controls in 5.1; otherwise their absence from
    // the list later would prove nothing.
    const auto before = focusable();
    ASSERT_TRUE (std::any_of (before.begin(), before.end(), [&] (auto* c) { return insideAPairStrip (c); }));

    // B-format: the fade has only started.
    automate (ParamIds::outputFormat, 0.0f);
    // setFormat() leaves the fades finished, as the state test above relies on, so the change is
    // taken through the queue by hand here to stop while the fade is still running.
    panel->parameterFifo.drain();
    processor.applyPendingChangesNow();
    ASSERT_TRUE (fader.isAnimating (strip (0)));

    // The first pass checks the strips while still partly visible, the second once they have gone.
    // Both must behave alike.
    for (const bool faded : { false, true })
    {
        SCOPED_TRACE (faded ? "after the fade" : "during the fade");
        if (faded)
            fader.completeAll();

        EXPECT_FALSE (insideAPairStrip (panel->getComponentAt (muteSpot)));
        clickAt (muteSpot);
        settle();
        EXPECT_EQ (mute (0), 0.0f);

        for (auto* c : focusable())
            EXPECT_FALSE (insideAPairStrip (c)) << c->getName();

        // Tab from the last focusable component before the strips.
        auto all = focusable();
        // Steps from each focusable component, not just from the neighbours of the strips. At the
        // end of the order there may be no next component, which insideAPairStrip() takes as
        // outside.
        for (auto* c : all)
            EXPECT_FALSE (insideAPairStrip (traverser.getNextComponent (c)));
    }

    // Back to a loudspeaker format: clicks and focus return.
    setFormat (4);
    EXPECT_TRUE (insideAPairStrip (panel->getComponentAt (muteSpot)));
    const auto back = focusable();
    EXPECT_TRUE (std::any_of (back.begin(), back.end(), [&] (auto* c) { return insideAPairStrip (c); }));
}

// The editor's own fader: juce::ComponentAnimator, whose end is told by a
// change message that the panel answers by hiding what faded out.
TEST (OutputsAnimated, FadedOutStripsAreHiddenWhenTheAnimatorEnds)
{
    // The declaration order matters: the panel refers to the processor and is destroyed first, and
    // the look and feel outlives both.
    QuonLookAndFeel lookAndFeel;
    guitest::ScopedDefaultLookAndFeel defaultLookAndFeel (lookAndFeel);
    TovProcessor processor;
    proctest::set (processor, ParamIds::outputFormat, 9.0f);
    QuonOutputsPanelComponent panel (processor);
    panel.setBounds (0, 0, 465, 160);

    // Alphas 0 and 1 are stored exactly as bytes 0 and 255, so plain comparison works. Visibility
    // must agree as well: alpha reaching 0 is not enough until the panel has hidden the strip.
    auto settled = [&panel] (float pairs, float bFormat)
    {
        for (auto* s : panel.strips)
            if (s->getAlpha() != pairs || s->isVisible() != (pairs > 0.0f))
                return false;
        return panel.bFormatStrip.getAlpha() == bFormat && panel.bFormatStrip.isVisible() == (bFormat > 0.0f);
    };
    // The animator's timer and its change message both need the message loop, so the test has to
    // pump it instead of completing the fades by hand.
    ASSERT_TRUE (guitest::pumpUntil ([&] { return settled (1.0f, 0.0f); }, 5000));

    proctest::automate (processor, ParamIds::outputFormat, 1.0f);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return settled (0.0f, 1.0f); }, 5000));

    // The way back also checks that strips hidden by the previous step are made visible again.
    proctest::automate (processor, ParamIds::outputFormat, 9.0f);
    EXPECT_TRUE (guitest::pumpUntil ([&] { return settled (1.0f, 0.0f); }, 5000));
}

//==============================================================================
TEST_F (Outputs, DrawMetersPicksTheStripsByTheBFormatOpacity)
{
    setFormat (9);
    edtest::Canvas canvas;
    canvas.setBounds (0, 0, 750, 720);
    open();
    // Adding the panel by reference gives the canvas no ownership; the fixture still owns it. The
    // offset set next makes the expected origins below canvas coordinates, not panel ones.
    canvas.addAndMakeVisible (*panel);
    panel->setBounds (285, 27, 465, 160);
    fader.completeAll();

    auto recordedOrigins = [this]
    {
        guitest::RecordingContext recorder ({ 0, 0, 750, 720 });
        juce::Graphics g (recorder);
        panel->drawMeters (g);
        std::vector<juce::Point<float>> origins;
        // Each meter draws two fills, and the first one's position stands for the meter. An odd
        // number of fills would break this pairing, hence the check after the loop.
        for (size_t i = 0; i < recorder.fills.size(); i += 2)
            origins.push_back (recorder.fills[i].bounds.getPosition());
        EXPECT_EQ (recorder.fills.size() % 2, 0u);
        return origins;
    };

    // Pair meters, first then second of each pair; C and LFE have one.
    std::vector<juce::Point<float>> expected;
    for (int k = 0; k < 7; ++k)
    {
        // For L.R this gives x = 289 and meters at 304 and 315; for RLU.RRU x = 679 and meters at
        // 694 and 705.
        const float x = 285.0f + 4.0f + 65.0f * (float) k;
        expected.push_back ({ x + 15.0f, 27.0f + 30.0f });
        if (k != 1 && k != 2)
            expected.push_back ({ x + 26.0f, 27.0f + 30.0f });
    }
    EXPECT_EQ (recordedOrigins(), expected);

    // The B-format strip's four meters once it is more than half opaque.
    const std::vector<juce::Point<float>> bFormat { { 300, 57 }, { 313, 57 }, { 326, 57 }, { 339, 57 } };
    // 0.498 is stored as 127/255, the last byte not above one half.
    panel->bFormatStrip.setAlpha (0.498f);
    EXPECT_EQ (recordedOrigins().size(), expected.size());
    // 0.51 is stored as 130/255, the first value used here that is above one half. The format is
    // still 7.1.4, so the opacity alone makes the choice.
    panel->bFormatStrip.setAlpha (0.51f);
    EXPECT_EQ (recordedOrigins(), bFormat);
    setFormat (0);
    EXPECT_EQ (recordedOrigins(), bFormat);
}

//==============================================================================
namespace
{
struct Entry
{
    juce::String id;
    float value;
    bool restored;
};

// Stands in for the panel as the queue's receiver and keeps what it is handed in order of arrival,
// so that the queue can be tested without any component.
struct RecordingOwner : PanelParameterFifo::Owner
{
    void handleParameterEntry (const juce::String& id, float value, bool restored) override
    {
        entries.push_back ({ id, value, restored });
        if (onEntry)
            onEntry();
    }
    void parameterEntriesHandled() override { ++drains; }

    std::vector<Entry> entries;
    int drains = 0;
    std::function<void()> onEntry;
};

// The queue holds references to the processor and the owner, so it is declared last and destroyed
// first.
class Fifo : public ::testing::Test
{
protected:
    TovProcessor processor;
    RecordingOwner owner;
    PanelParameterFifo fifo { processor, owner };
};
} // namespace

TEST_F (Fifo, HandsEntriesOverInOrderWithTheirMarks)
{
    // push() tells whether the entry was queued. The two refused ones must leave no gap or
    // placeholder in what drain() hands over.
    EXPECT_TRUE (fifo.push (ParamIds::ls_rs_Solo, 1.0f));
    EXPECT_TRUE (fifo.push (ParamIds::outputFormat, 4.0f));
    EXPECT_FALSE (fifo.push ("NoSuchParameter", 3.0f));
    EXPECT_FALSE (fifo.push ({}, 3.0f));
    EXPECT_TRUE (fifo.push (ParamIds::ls_rs_Solo, 0.0f));

    // A re-post restores: its changes carry the mark.
    struct Forwarder : juce::AudioProcessorValueTreeState::Listener
    {
        // Connects the queue to real parameter changes, because the restored mark comes from an
        // undo in the processor and not from an argument of push().
        explicit Forwarder (PanelParameterFifo& f) : fifo (f) {}
        void parameterChanged (const juce::String& id, float v) override { fifo.push (id, v); }
        PanelParameterFifo& fifo;
    } forwarder (fifo);
    processor.valueTreeState.addParameterListener (ParamIds::centre_Level, &forwarder);
    proctest::automate (processor, ParamIds::centre_Level, 4.0f);
    (void) processor.valueTreeState.copyState(); // the tree catches up
    // Leaves the write of -2 as the only thing to undo, so that undoStep() brings back 4.
    processor.undoManager.clearUndoHistory();
    edtest::writeState (processor, ParamIds::centre_Level, -2.0f);
    ASSERT_TRUE (processor.undoStep());
    // The listener is a local object and must be removed before it goes out of scope.
    processor.valueTreeState.removeParameterListener (ParamIds::centre_Level, &forwarder);

    // Three accepted pushes plus three forwarded changes: the automation to 4, the write of -2 and
    // the undo back to 4. Only the last is marked as restored.
    EXPECT_EQ (fifo.drain(), 6);
    EXPECT_EQ (owner.drains, 1);
    ASSERT_EQ (owner.entries.size(), 6u);
    const Entry expected[] = { { ParamIds::ls_rs_Solo, 1, false },    { ParamIds::outputFormat, 4, false },
                               { ParamIds::ls_rs_Solo, 0, false },    { ParamIds::centre_Level, 4, false },
                               { ParamIds::centre_Level, -2, false }, { ParamIds::centre_Level, 4, true } };
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ (owner.entries[i].id, expected[i].id) << i;
        EXPECT_EQ (owner.entries[i].value, expected[i].value) << i;
        EXPECT_EQ (owner.entries[i].restored, expected[i].restored) << i;
    }

    EXPECT_EQ (fifo.drain(), 0);
    EXPECT_EQ (owner.drains, 2) << "the owner hears of every drain";
}

TEST_F (Fifo, ItsTimerDrainsWithinMilliseconds)
{
    EXPECT_GE (fifo.getCapacity(), 256);
    // Nothing here calls drain(); the entry can only reach the owner through the queue's own
    // timer, which needs the message loop.
    fifo.push (ParamIds::rls_rrs_Solo, 1.0f);
    EXPECT_TRUE (guitest::pumpUntil ([this] { return owner.entries.size() == 1; }, 2000));
}

TEST_F (Fifo, OwnWritesAreDroppedOnlyOnTheMessageThread)
{
    {
        const PanelParameterFifo::OwnWriteScope own (fifo);
        EXPECT_FALSE (fifo.push (ParamIds::lfe_Level, 1.0f));
        {
            const PanelParameterFifo::OwnWriteScope nested (fifo);
            EXPECT_FALSE (fifo.push (ParamIds::lfe_Level, 2.0f));
        }
        // Still dropped after the nested scope has ended: scopes count, and the inner one must not
        // end the outer one's effect.
        EXPECT_FALSE (fifo.push (ParamIds::lfe_Level, 3.0f));

        bool queued = false;
        // The host may automate a parameter while the panel is writing. That change is not the
        // panel's own, so it must be queued although the scope is open.
        std::thread host ([&] { queued = fifo.push (ParamIds::lfe_Level, 4.0f); });
        // Joining first makes it safe to read `queued` and fixes the order of the values 4 and 5.
        host.join();
        EXPECT_TRUE (queued);
    }
    EXPECT_TRUE (fifo.push (ParamIds::lfe_Level, 5.0f));

    fifo.drain();
    ASSERT_EQ (owner.entries.size(), 2u);
    EXPECT_EQ (owner.entries[0].value, 4.0f);
    EXPECT_EQ (owner.entries[1].value, 5.0f);
}

TEST_F (Fifo, ABurstBeyondItsCapacityKeepsEachParametersNewestValue)
{
    std::thread host (
        [this]
        {
            // 10000 pushes with no drain in between, since this thread waits in join() and the
            // message loop does not run.
            for (int i = 0; i < 5000; ++i)
            {
                fifo.push (ParamIds::ls_rs_Level, (float) (i % 21 - 10));
                fifo.push (ParamIds::centre_Solo, (float) (i % 2));
            }
        });
    host.join();

    fifo.drain();
    float lastLevel = 99.0f, lastSolo = 99.0f;
    // Entries are in order, so the last assignment for each parameter leaves its newest value. The
    // start value of 99 lies outside what either one is sent.
    for (const auto& e : owner.entries)
        (e.id == ParamIds::ls_rs_Level ? lastLevel : lastSolo) = e.value;
    // 4999 = 238 * 21 + 1, so the last level is 1 - 10 = -9; 4999 is odd, so the last solo value
    // is 1.
    EXPECT_EQ (lastLevel, (float) (4999 % 21 - 10));
    EXPECT_EQ (lastSolo, 1.0f);
    EXPECT_TRUE (fifo.isIdle());
}

//==============================================================================
// The host's automation calls the listeners on the audio thread: the panel's
// and the mute buttons' callbacks must allocate nothing there.
TEST_F (Outputs, ListenerCallbacksAllocateNothing)
{
    open();
    const juce::String* ids[] = { &ParamIds::outputFormat, &ParamIds::ls_rs_Level, &ParamIds::centre_Solo,
                                  &ParamIds::rlu_rru_Level, &ParamIds::leftRight_Solo };
    // Built before the counting starts, because constructing the string allocates.
    const juce::String unknown ("NotAParameter");
    // Starts at -1 so that the test fails if the count is never stored.
    long allocations = -1;

    std::thread audio (
        [&]
        {
            // Opened inside the thread, so that the cost of starting the thread is not counted.
            testsupport::AllocationScope scope;
            for (int i = 0; i < 100000; ++i)
            {
                // 5 and 2 have no common factor, so each ID is sent both values: outputFormat gets
                // 0 at i = 0 and 1 at i = 5. The same goes for 7 strips and 3 mute values in the
                // next call.
                panel->parameterChanged (*ids[i % 5], (float) (i % 2));
                strip (i % 7).muteButton.parameterChanged (strip (i % 7).muteId, (float) (i % 3));
                if (i % 1000 == 0)
                    panel->parameterChanged (unknown, 1.0f);
            }
            allocations = scope.allocations();
        });
    audio.join();

    EXPECT_EQ (allocations, 0);
    settle();
}

TEST_F (Outputs, OutOfRangeFormatsAreBounded)
{
    open();
    struct Row
    {
        float value;
        BaseAudioProcessor::OutFormat shown;
    };
    // Finite values are clamped to the list, while NaN and infinity fall back to Stereo, so
    // infinity does not end up at 7.1.4 as 42 does. A fraction is cut off: 5.7 gives entry 5, 7.1,
    // where rounding would give 5.1.2.
    const Row rows[] = { { 42.0f, BaseAudioProcessor::Out7_1_4 },
                         { -3.0f, BaseAudioProcessor::OutBFormatFuMa },
                         { std::numeric_limits<float>::quiet_NaN(), BaseAudioProcessor::OutStereo },
                         { std::numeric_limits<float>::infinity(), BaseAudioProcessor::OutStereo },
                         { 5.7f, BaseAudioProcessor::Out7_1 } };

    for (const auto& row : rows)
    {
        // Calls the handler directly, because a value going through the parameter itself could be
        // limited to its range before it got here.
        panel->handleParameterChanged (ParamIds::outputFormat, row.value, true);
        EXPECT_EQ (panel->getHandledFormat(), row.shown) << row.value;
    }
}
