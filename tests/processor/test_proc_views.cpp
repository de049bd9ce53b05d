// What the processor gives the sound-field views, seen through a recording
// view: the plan view's beam tables and outline request, the side view's
// tilt handles after a format change, the colour map on the message thread,
// the pair labels, and the beamformer's lock-free state; all of it on the
// real engine, and alongside an audio thread, a preparing host thread and
// lock-free readers.
#include "processor/EngineFactory.h"
#include "processor_fixture.h"
#include "refusing_engine_factory.h"
#include "recording_view.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using proctest::RecordingView;
using proctest::ScopedViewRegistration;
using proctest::set;
using proctest::valueOf;
using Kind = RecordingView::Kind;

namespace
{
constexpr int maxBeams = SoundFieldView::maxBeams;
// In the curves, index a lies a degrees off the beam's own axis, and the last index closes the
// turn onto the first.
constexpr int points = SoundFieldView::responsePoints;

// a - b in degrees, brought into (-180, 180].
double angleBetween (double a, double b)
{
    // fmod keeps the sign of its first argument and stays within 360 either way, so one correction
    // is enough: -170 against 170 gives -340, then 20.
    double d = std::fmod (a - b, 360.0);
    // Inclusive here and strict below, so that -180 becomes 180 while 180 stays, and opposite
    // directions have a single form.
    if (d <= -180.0)
        d += 360.0;
    if (d > 180.0)
        d -= 360.0;
    return d;
}

double degreesOf (double radians)
{
    return radians * 180.0 / juce::MathConstants<double>::pi;
}

// Fills every row of the tables with a value no engine writes.
void fillWithSentinel (SoundFieldView& view, float sentinel)
{
    // Not 0, because 0 is what a refresh writes when it rejects the engine's count; -7 shows that
    // nothing was written at all.
    view.numBeams = -7;
    for (int b = 0; b < maxBeams; ++b)
    {
        view.beamRoles[b] = -7;
        view.beamAzimuths[b] = sentinel;
        for (int a = 0; a < points; ++a)
            view.responseX[b][a] = view.responseY[b][a] = view.responseZ[b][a] = sentinel;
    }
}

// Compares rows first to last, both included, bit by bit. The question is whether a row was
// written, not whether it is close, so even 0.0f and -0.0f count as different.
bool rowsEqual (const SoundFieldView& a, const SoundFieldView& b, int first, int last)
{
    for (int row = first; row <= last; ++row)
    {
        // The sizeof of a response row covers all its points only because the tables are arrays
        // inside the view; with pointers it would compare a few bytes.
        if (a.beamRoles[row] != b.beamRoles[row]
            || std::memcmp (&a.beamAzimuths[row], &b.beamAzimuths[row], sizeof (float)) != 0
            || std::memcmp (a.responseX[row], b.responseX[row], sizeof a.responseX[row]) != 0
            || std::memcmp (a.responseY[row], b.responseY[row], sizeof a.responseY[row]) != 0
            || std::memcmp (a.responseZ[row], b.responseZ[row], sizeof a.responseZ[row]) != 0)
            return false;
    }
    return true;
}

// Creations are refused while this is set.
std::atomic<bool>& refuseCreations = proctest::RefusingEngineFactory::refuse;

// For tests that make engine creation fail. The refusal flag is static and thus not tied to one
// fixture object, so a test clears it again right after the step that has to fail.
class GuardedCreations : public ::testing::Test
{
protected:
    // A fixture member is built before the test body and destroyed after the body's locals, so
    // every processor in the test lives within its lifetime.
    proctest::RefusingEngineFactory factory;
};

// Writes format notifications into the same list as the views' calls, which makes the order
// between listener and view testable. The list is held by reference and has no lock: it must
// outlive the listener, and its writers must share one thread.
struct FormatJournal : BaseAudioProcessor::Listener
{
    explicit FormatJournal (std::vector<std::string>& journalIn) : journal (journalIn) {}
    void outputFormatChanged (BaseAudioProcessor::OutFormat format) override
    {
        journal.push_back ("outputFormatChanged " + std::to_string ((int) format));
    }
    std::vector<std::string>& journal;
};

// The switch has no default, so a compiler can warn when a new Kind lacks a name; the "?" covers
// values outside the enumeration.
const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::createPolars: return "createPolars";
        case Kind::makeElevationPaths: return "makeElevationPaths";
        case Kind::rebuildColourMap: return "rebuildColourMap";
    }
    return "?";
}

void journalTo (RecordingView& view, std::vector<std::string>& journal, const std::string& who)
{
    // The name is captured by value, since callers pass a temporary string; the journal is
    // captured by reference and has to outlive the view's last call. The tests declare it before
    // the view for that reason.
    view.onCall = [&journal, who] (Kind kind) { journal.push_back (who + " " + nameOf (kind)); };
}
} // namespace

//==============================================================================
// Beam tables

struct Setting
{
    // Points at the ParamIds string instead of copying it, so the string must outlive the table.
    const juce::String* id;
    // Handed to proctest::set as it stands. A width is a fraction of 180 degrees, so 140 degrees
    // is written 140 / 180.
    float plain;
};

// One format, the settings applied on top of it, and the beams expected from the engine. The
// length of azimuths doubles as the expected beam count.
struct BeamCase
{
    const char* name;
    int format;
    std::vector<Setting> settings;
    // In degrees and in the engine's beam order, left before right in each pair.
    std::vector<float> azimuths;
};

// The engine's beams of each format, after the asynchronous update that
// every change ends with. On axis each curve has the unit radius and points
// at its beam; a whole turn comes back to the start; the tables have no
// height.
TEST (BeamTables, EachFormatGivesItsBeamsAndCurves)
{
    // A rotation of 0.25 adds 90 degrees to both stereo beams, turning -45 and 45 into 45 and 135.
    // The side pair of 5.1 opens around the rear: a width of 140 puts it 70 degrees either side of
    // 180, which is 110 and -110.
    const BeamCase cases[] = {
        { "Stereo at the defaults", BaseAudioProcessor::OutStereo, {}, { -45.0f, 45.0f } },
        { "Stereo turned a quarter", BaseAudioProcessor::OutStereo, { { &ParamIds::globalRotation, 0.25f } }, { 45.0f, 135.0f } },
        { "5.1 with side pair at 140", BaseAudioProcessor::Out5_1, { { &ParamIds::ls_rs_Width, 140.0f / 180.0f } },
          { -45.0f, 45.0f, 0.0f, -110.0f, 110.0f } },
        { "7.1.4", BaseAudioProcessor::Out7_1_4, {},
          { -45.0f, 45.0f, 0.0f, -90.0f, 90.0f, -135.0f, 135.0f, -30.0f, 30.0f, -150.0f, 150.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TovProcessor processor;
        auto view = std::make_unique<RecordingView> (processor);
        // Declared after the view and so destroyed before it, which keeps the processor from
        // holding a registered view that is already gone.
        const ScopedViewRegistration registration (processor.topViewComponent, *view);

        set (processor, ParamIds::outputFormat, (float) c.format);
        for (const auto& setting : c.settings)
            set (processor, *setting.id, setting.plain);

        const int n = (int) c.azimuths.size();
        // A hard stop, because the loop below would otherwise read rows that this refresh never
        // filled.
        ASSERT_EQ (view->numBeams, n);
        // At least one and not exactly one, since the format and each setting can bring its own
        // refresh. It also guards back() below, which needs a non-empty list.
        ASSERT_GE (view->count (Kind::createPolars), 1);
        EXPECT_EQ (view->calls().back().numBeams, n);

        for (int b = 0; b < n; ++b)
        {
            SCOPED_TRACE ("beam " + std::to_string (b));
            // Taken as an angle and not as a plain difference, so a beam at 180 would match one
            // given as -180.
            EXPECT_NEAR (angleBetween (view->beamAzimuths[b], c.azimuths[(size_t) b]), 0.0, 1.0e-4);

            // On axis the cosine is 1, so (1 - p) + p is 1 for every pattern p; the check holds
            // without knowing the pattern.
            EXPECT_NEAR (std::hypot (view->responseX[b][0], view->responseY[b][0]), 1.0, 1.0e-6);
            EXPECT_NEAR (angleBetween (degreesOf (std::atan2 (view->responseY[b][0], view->responseX[b][0])), view->beamAzimuths[b]),
                         0.0,
                         1.0e-3);
            EXPECT_LE (std::abs (view->responseX[b][0] - view->responseX[b][points - 1]), 1.0e-6);
            EXPECT_LE (std::abs (view->responseY[b][0] - view->responseY[b][points - 1]), 1.0e-6);

            // Exactly zero, not nearly. ASSERT stops at the first wrong point instead of reporting
            // a whole row of them.
            for (int a = 0; a < points; ++a)
                ASSERT_EQ (view->responseZ[b][a], 0.0f) << a;
        }
    }
}

// In Stereo the two beams sit at -w/2 and +w/2 around the rotation, and
// their curves follow the first-order law |(1 - p) cos a + p| of the pair's
// pattern p.
TEST (BeamTables, StereoBeamsFollowWidthAndRotation)
{
    TovProcessor processor;
    auto view = std::make_unique<RecordingView> (processor, false);
    const ScopedViewRegistration registration (processor.topViewComponent, *view);

    // Width 0 lays both beams on one azimuth and width 1 spreads them 180 degrees apart; rotation
    // 1 has to match rotation 0.
    for (const float width : { 0.0f, 0.25f, 0.5f, 1.0f })
        for (const float rotation : { 0.0f, 0.25f, 0.75f, 1.0f })
        {
            SCOPED_TRACE ("width " + std::to_string (width) + ", rotation " + std::to_string (rotation));
            set (processor, ParamIds::leftRight_Width, width);
            set (processor, ParamIds::globalRotation, rotation);
            // No format is set in this test, so the two beams are those of the default, Stereo.
            ASSERT_EQ (view->numBeams, 2);

            // Width 0.25 opens 45 degrees, so each beam stands 22.5 from the middle; with rotation
            // 0.25 the middle is 90, giving 67.5 and 112.5.
            const double half = 180.0 * width / 2.0;
            const double turn = 360.0 * rotation;
            // The expected angle can leave the stored range, as with 360 + 90 = 450, so
            // angleBetween has to fold the difference.
            EXPECT_NEAR (angleBetween (view->beamAzimuths[0], turn - half), 0.0, 1.0e-3);
            EXPECT_NEAR (angleBetween (view->beamAzimuths[1], turn + half), 0.0, 1.0e-3);

            // Read from the engine's configuration, so the curves are held against the pattern in
            // use and not against a default copied into the test.
            const double p = processor.engineConfig.lr_polar;
            for (int b = 0; b < 2; ++b)
                for (int a = 0; a < points; a += 15)
                {
                    // The absolute value matters behind the beam when p is below 0.5: with p =
                    // 0.25 at 180 degrees the sum is -0.75 + 0.25 = -0.5, drawn as a rear lobe of
                    // radius 0.5.
                    const double radius = std::abs ((1.0 - p) * std::cos (a * juce::MathConstants<double>::pi / 180.0) + p);
                    EXPECT_NEAR (std::hypot (view->responseX[b][a], view->responseY[b][a]), radius, 1.0e-5) << b << " at " << a;
                }
        }

    // Width 0.25: 67.5 and 112.5 at a quarter turn, -112.5 and -67.5 at
    // three quarters.
    set (processor, ParamIds::leftRight_Width, 0.25f);
    set (processor, ParamIds::globalRotation, 0.25f);
    EXPECT_NEAR (view->beamAzimuths[0], 67.5f, 1.0e-4);
    EXPECT_NEAR (view->beamAzimuths[1], 112.5f, 1.0e-4);
    set (processor, ParamIds::globalRotation, 0.75f);
    // Compared without angleBetween on purpose, so the folding of the stored azimuth is tested
    // too: 270 - 22.5 = 247.5 has to be stored as -112.5.
    EXPECT_NEAR (view->beamAzimuths[0], -112.5f, 1.0e-4);
    EXPECT_NEAR (view->beamAzimuths[1], -67.5f, 1.0e-4);
}

// A smaller format rewrites only its own rows; the rest keep what the
// larger one left.
TEST (BeamTables, ShrinkingLeavesTheLaterRowsAlone)
{
    TovProcessor processor;
    auto view = std::make_unique<RecordingView> (processor, false);
    const ScopedViewRegistration registration (processor.topViewComponent, *view);

    // Format 9 is 7.1.4 with eleven beams; format 3 further down is Stereo with two.
    set (processor, ParamIds::outputFormat, 9.0f);
    ASSERT_EQ (view->numBeams, 11);
    // Serves only as storage for a snapshot. It is never registered, so no refresh writes to it.
    auto before = std::make_unique<RecordingView> (processor, false);
    // Here too sizeof spans a whole table only while the tables are array members of the view.
    std::memcpy (before->beamRoles, view->beamRoles, sizeof view->beamRoles);
    std::memcpy (before->beamAzimuths, view->beamAzimuths, sizeof view->beamAzimuths);
    std::memcpy (before->responseX, view->responseX, sizeof view->responseX);
    std::memcpy (before->responseY, view->responseY, sizeof view->responseY);
    std::memcpy (before->responseZ, view->responseZ, sizeof view->responseZ);

    set (processor, ParamIds::outputFormat, 3.0f);
    EXPECT_EQ (view->numBeams, 2);
    // Rows 2 to 10 are the nine that Stereo does not use.
    EXPECT_TRUE (rowsEqual (*view, *before, 2, 10));
    // The counter-check: at least one of the first two rows must have changed, or the line above
    // would also pass if nothing had been rewritten.
    EXPECT_FALSE (rowsEqual (*view, *before, 0, 1));
}

// The outlines are asked for once per refresh, after the count is written,
// with neither processor lock held.
TEST (BeamTables, OutlinesAreAskedForOutsideTheLocks)
{
    TovProcessor processor;
    // Drains what construction left pending, so that a late refresh cannot add to the calls
    // counted below.
    processor.applyPendingChangesNow();
    auto view = std::make_unique<RecordingView> (processor);
    const ScopedViewRegistration registration (processor.topViewComponent, *view);

    // An impossible count, so that the 2 recorded with the call proves the count was written
    // before the outlines were requested.
    view->numBeams = -1;
    processor.updateBeams();

    const auto calls = view->calls();
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0].kind, Kind::createPolars);
    EXPECT_EQ (calls[0].numBeams, 2);
    EXPECT_TRUE (calls[0].onMessageThread);
    EXPECT_TRUE (calls[0].recordsLockFree);
    EXPECT_TRUE (calls[0].callbackLockFree);

    // Nothing has changed since the last refresh, yet the outlines are requested again; a refresh
    // is not skipped for equal data.
    processor.updateBeams();
    EXPECT_EQ (view->count (Kind::createPolars), 2);
}

// Without a plan view nothing is asked and no lock taken: it returns while
// another thread holds the callback lock.
TEST (BeamTables, WithoutAPlanViewNothingHappens)
{
    TovProcessor processor;
    processor.applyPendingChangesNow();
    // A side view is registered to show that the refresh does not turn to it when the plan view is
    // absent.
    auto side = std::make_unique<RecordingView> (processor, false);
    const ScopedViewRegistration registration (processor.sideViewComponent, *side);

    std::atomic<bool> held { false }, release { false };
    // Holds the callback lock until released, or for ten seconds at most. If updateBeams waited
    // for the lock, the deadline would let it go on and the test would fail instead of hanging.
    std::thread holder ([&] {
        const juce::ScopedLock lock (processor.getCallbackLock());
        held = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (! release.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        // Cleared while the lock is still held, since the lock object is destroyed after this
        // statement. A caller that had to wait for the lock therefore finds held already false.
        held = false;
    });

    while (! held.load())
        std::this_thread::yield();

    processor.updateBeams();
    // Has to be read before release is set; afterwards the holder may clear the flag at any
    // moment.
    const bool returnedWhileHeld = held.load();
    release = true;
    holder.join();

    EXPECT_TRUE (returnedWhileHeld);
    EXPECT_TRUE (side->calls().empty());
}

// No engine (every creation refused from the start), a call off the message
// thread, and an engine that claims more beams than the tables hold.
TEST_F (GuardedCreations, BeamTablesStayWhenThereIsNothingToAsk)
{
    // Set before the processor is built, because the constructor already tries to create an
    // engine.
    refuseCreations = true;
    TovProcessor withoutEngine;
    ASSERT_EQ (withoutEngine.engine, nullptr);
    auto view = std::make_unique<RecordingView> (withoutEngine, false);
    const ScopedViewRegistration registration (withoutEngine.topViewComponent, *view);
    fillWithSentinel (*view, 123.0f);
    // The reference for the bitwise comparison, filled with the same sentinel. Only its tables
    // count, so it also serves for the second processor below.
    auto untouched = std::make_unique<RecordingView> (withoutEngine, false);
    fillWithSentinel (*untouched, 123.0f);

    withoutEngine.updateBeams();
    // The asynchronous update is called directly as well, since it is the other way into a
    // refresh.
    withoutEngine.handleAsyncUpdate();
    EXPECT_EQ (view->numBeams, -7);
    EXPECT_TRUE (rowsEqual (*view, *untouched, 0, maxBeams - 1));
    EXPECT_EQ (view->count (Kind::createPolars), 0);
    refuseCreations = false;

    TovProcessor processor;
    processor.applyPendingChangesNow();
    auto other = std::make_unique<RecordingView> (processor, false);
    const ScopedViewRegistration otherRegistration (processor.topViewComponent, *other);
    fillWithSentinel (*other, 123.0f);

    // The join makes the check certain: the call has returned by then, and a refresh off the
    // message thread must neither write nor ask.
    std::thread elsewhere ([&] { processor.updateBeams(); });
    elsewhere.join();
    EXPECT_EQ (other->numBeams, -7);
    EXPECT_TRUE (rowsEqual (*other, *untouched, 0, maxBeams - 1));
    EXPECT_TRUE (other->calls().empty());

    // One more than the tables hold, a negative count, and a count so large that using it as a
    // loop bound would run far past the arrays.
    for (const int claimed : { maxBeams + 1, -1, 1 << 30 })
    {
        SCOPED_TRACE (claimed);
        // The real count is put back straight after the refresh, so the false one is in place for
        // that single call.
        const int real = processor.engineSetup.nbeams;
        processor.engineSetup.nbeams = claimed;
        fillWithSentinel (*other, 123.0f);
        other->clear();
        processor.updateBeams();
        processor.engineSetup.nbeams = real;

        // Unlike the cases above, this refresh does write: the count becomes 0, the rows stay
        // untouched, and the outlines are still requested once, so the view can show that it is
        // empty.
        EXPECT_EQ (other->numBeams, 0);
        EXPECT_TRUE (rowsEqual (*other, *untouched, 0, maxBeams - 1));
        ASSERT_EQ (other->count (Kind::createPolars), 1);
        EXPECT_EQ (other->calls()[0].numBeams, 0);
    }
}

//==============================================================================
// Pair labels

TEST (PairLabels, OnlyTheWidthAndTiltOfEachPairHaveOne)
{
    struct Row
    {
        const char* id;
        const char* label;
    };

    // The ids have to match exactly. Other letter case, a blank before or after, and the polar,
    // level and beam width ids of the same pairs all yield an empty label.
    const Row rows[] = {
        { "LeftRightWidth", "L.R" },     { "LeftRightTilt", "L.R" },   { "LsRsWidth", "LS.RS" },       { "LsRsTilt", "LS.RS" },
        { "RlsRrsWidth", "RLS.RRS" },    { "RlsRrsTilt", "RLS.RRS" },  { "FluFruWidth", "FLU.FRU" },   { "FluFruTilt", "FLU.FRU" },
        { "RluRruWidth", "RLU.RRU" },    { "RluRruTilt", "RLU.RRU" },  { "CentrePolar", "" },          { "LeftRightPolar", "" },
        { "LeftRightBeamWidth", "" },    { "leftrightwidth", "" },     { "LeftRightWidth ", "" },      { "", "" },
        { "LeftRightLevel", "" },        { "Rotation", "" },           { "LFRUTilt", "" },             { " LsRsTilt", "" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (BaseAudioProcessor::labelForParameter (row.id), juce::String (row.label)) << "'" << row.id << "'";
}

//==============================================================================
// Side view: tilt handles after a format change

// Only a real installation asks for the handles, after the patterns and
// before any listener hears of the format, with no processor lock held.
TEST_F (GuardedCreations, TiltHandlesFollowRealFormatChangesOnly)
{
    TovProcessor processor;
    processor.applyPendingChangesNow();
    std::vector<std::string> journal;
    FormatJournal listener (journal);
    // Added after the drain, so the journal starts with the first change made by the test.
    processor.listeners.add (&listener);
    auto side = std::make_unique<RecordingView> (processor);
    const ScopedViewRegistration registration (processor.sideViewComponent, *side);
    journalTo (*side, journal, "side");

    set (processor, ParamIds::outputFormat, 4.0f);
    ASSERT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out5_1);
    const auto handles = side->callsOf (Kind::makeElevationPaths);
    // A hard stop, as the lines below index the first call.
    ASSERT_EQ (handles.size(), 1u);
    EXPECT_TRUE (handles[0].onMessageThread);
    EXPECT_TRUE (handles[0].recordsLockFree);
    EXPECT_TRUE (handles[0].callbackLockFree);
    ASSERT_GE (journal.size(), 2u);
    // View and listener share one journal, so these two positions fix the order: the handles are
    // renewed before a listener can react to the format.
    EXPECT_EQ (journal[0], "side makeElevationPaths");
    EXPECT_EQ (journal[1], "outputFormatChanged 4");

    // A re-post of the installed format, then a change whose installation
    // fails.
    side->clear();
    processor.repostParameters();
    processor.applyPendingChangesNow();
    // The callback is invoked directly with the value already installed, so the request reaches
    // the processor although the format stays the same.
    processor.parameterChanged (ParamIds::outputFormat, 4.0f);
    processor.applyPendingChangesNow();
    EXPECT_EQ (side->count (Kind::makeElevationPaths), 0);

    // Refused for this one change only. The engine stays on 5.1, and handles for 7.1.4 would not
    // match it.
    refuseCreations = true;
    set (processor, ParamIds::outputFormat, 9.0f);
    refuseCreations = false;
    EXPECT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out5_1);
    EXPECT_EQ (side->count (Kind::makeElevationPaths), 0);

    // Only a plan view: it is never asked for handles.
    processor.sideViewComponent = nullptr;
    auto top = std::make_unique<RecordingView> (processor, false);
    const ScopedViewRegistration topRegistration (processor.topViewComponent, *top);
    set (processor, ParamIds::outputFormat, 5.0f);
    EXPECT_EQ (processor.engineSetup.outformat, BaseAudioProcessor::Out7_1);
    EXPECT_EQ (top->count (Kind::makeElevationPaths), 0);
    // The side view is no longer registered but still alive, so its count can be read: the
    // successful change to 7.1 did not reach it.
    EXPECT_EQ (side->count (Kind::makeElevationPaths), 0);

    // The listener was declared after the processor and is destroyed first, so it must leave the
    // list before the scope ends.
    processor.listeners.remove (&listener);
}

//==============================================================================
// Colour map

TEST (ColourMap, ReachesPlanThenSideViewOnTheMessageThread)
{
    TovProcessor processor;
    processor.applyPendingChangesNow();
    std::vector<std::string> journal;
    auto top = std::make_unique<RecordingView> (processor);
    auto side = std::make_unique<RecordingView> (processor);
    journalTo (*top, journal, "top");
    journalTo (*side, journal, "side");

    // Each only if registered.
    processor.colourMapIndex = 5;
    // No view is registered yet, so the stored index goes nowhere, and the journals of both stay
    // empty.
    processor.applyColourMapToViews();
    EXPECT_TRUE (journal.empty());

    {
        // The inner scope ends this registration before both views are registered below.
        const ScopedViewRegistration sideOnly (processor.sideViewComponent, *side);
        processor.applyColourMapToViews();
    }
    ASSERT_EQ (side->count (Kind::rebuildColourMap), 1);
    EXPECT_EQ (side->calls()[0].colourMap, 5);
    side->clear();
    journal.clear();

    const ScopedViewRegistration topRegistration (processor.topViewComponent, *top);
    const ScopedViewRegistration sideRegistration (processor.sideViewComponent, *side);

    // Passed on as stored: an index the views lack is theirs to map.
    for (const int index : { 0, 13, 20, -1 })
    {
        journal.clear();
        top->clear();
        side->clear();
        processor.colourMapIndex = index;
        processor.applyColourMapToViews();

        // The shared journal shows the order as well as the number of calls: the plan view first,
        // then the side view, once each.
        EXPECT_EQ (journal, (std::vector<std::string> { "top rebuildColourMap", "side rebuildColourMap" }));
        for (const auto* view : { top.get(), side.get() })
        {
            const auto calls = view->calls();
            ASSERT_EQ (calls.size(), 1u);
            EXPECT_EQ (calls[0].colourMap, index);
            EXPECT_TRUE (calls[0].onMessageThread);
            EXPECT_TRUE (calls[0].recordsLockFree);
            EXPECT_TRUE (calls[0].callbackLockFree);
        }
    }

    // From another thread: nothing there, both once the loop runs.
    top->clear();
    side->clear();
    processor.colourMapIndex = 4;
    // Off the message thread the call may only post its work. No message loop runs between here
    // and the checks after the join, so the views must still be empty then.
    std::thread elsewhere ([&] { processor.applyColourMapToViews(); });
    elsewhere.join();
    EXPECT_TRUE (top->calls().empty());
    EXPECT_TRUE (side->calls().empty());

    // Pumps for about a second at most. Waiting for the side view is enough, because the plan view
    // is served before it.
    for (int i = 0; i < 100 && side->calls().empty(); ++i)
        proctest::pumpMessages (10);

    for (const auto* view : { top.get(), side.get() })
    {
        const auto calls = view->callsOf (Kind::rebuildColourMap);
        ASSERT_EQ (calls.size(), 1u);
        EXPECT_EQ (calls[0].colourMap, 4);
        EXPECT_TRUE (calls[0].onMessageThread);
    }
}

TEST (ColourMap, AHostThreadLoadDeliversTheSavedMapToBothViews)
{
    TovProcessor source;
    source.colourMapIndex = 8;
    // The saved state carries the colour map index along with the parameters, so the load alone
    // has to bring the 8 across.
    const auto chunk = proctest::save (source);

    TovProcessor processor;
    auto top = std::make_unique<RecordingView> (processor, false);
    auto side = std::make_unique<RecordingView> (processor, false);
    const ScopedViewRegistration topRegistration (processor.topViewComponent, *top);
    const ScopedViewRegistration sideRegistration (processor.sideViewComponent, *side);

    std::atomic<bool> returned { false };
    std::thread host ([&] {
        proctest::load (processor, chunk);
        returned = true;
    });
    // Pumped instead of joined at once: if the load hands work to the message thread and waits for
    // it, that work can run only while this loop turns.
    while (! returned.load())
        proctest::pumpMessages (5);
    host.join();

    // The load may return before the views have been told, so the loop gets more time, up to about
    // a second.
    for (int i = 0; i < 100 && side->count (Kind::rebuildColourMap) == 0; ++i)
        proctest::pumpMessages (10);

    for (const auto* view : { top.get(), side.get() })
    {
        // Filtered by kind, since a load can also lead to requests for outlines or handles.
        const auto maps = view->callsOf (Kind::rebuildColourMap);
        ASSERT_EQ (maps.size(), 1u);
        EXPECT_EQ (maps[0].colourMap, 8);
        EXPECT_TRUE (maps[0].onMessageThread);
    }
}

//==============================================================================
// The beamformer's state for lock-free readers

TEST (BeamFormingActive, FollowsTheParameterWhereverBfOnIsWritten)
{
    // beamFormingActive is a copy of the engine's bf_on for readers that take no lock. The test
    // goes through three ways in which bf_on is written, a drained change, a load and a
    // preparation, and expects the copy to agree after each.
    TovProcessor processor;
    auto matches = [&processor] { return processor.beamFormingActive.load() == (processor.engineConfig.bf_on != 0); };

    EXPECT_FALSE (processor.beamFormingActive.load());
    EXPECT_TRUE (matches());

    struct Row
    {
        float value;
        bool active;
    };

    // Through the drain, unsnapped as any source may deliver it.
    for (const auto& row : { Row { 0.6f, true }, Row { 0.4f, false }, Row { 1.0f, true }, Row { 0.0f, false } })
    {
        // Handed straight to the callback, past the parameter's own snapping: 0.6 has to count as
        // on and 0.4 as off.
        processor.parameterChanged (ParamIds::beamFormingOn, row.value);
        processor.applyPendingChangesNow();
        EXPECT_EQ (processor.beamFormingActive.load(), row.active) << row.value;
        EXPECT_TRUE (matches()) << row.value;
    }

    // Through a load.
    TovProcessor source;
    // The last row above left beamforming off, so a load that switches it on has to change both
    // values.
    set (source, ParamIds::beamFormingOn, 1.0f);
    proctest::load (processor, proctest::save (source));
    processor.applyPendingChangesNow();
    EXPECT_TRUE (processor.beamFormingActive.load());
    EXPECT_TRUE (matches());

    // Through a preparation that finds the parameter automated but not
    // drained yet.
    proctest::automate (processor, ParamIds::beamFormingOn, 0.0f);
    processor.prepareToPlay (48000.0, 256);
    // Checked before the drain: the load had left beamforming on, so the preparation itself must
    // have picked up the new value.
    EXPECT_FALSE (processor.beamFormingActive.load());
    EXPECT_TRUE (matches());
    // The change still pending from the automation must not upset what the preparation already
    // applied.
    processor.applyPendingChangesNow();
    EXPECT_FALSE (processor.beamFormingActive.load());
    EXPECT_TRUE (matches());
}

//==============================================================================
// Both views registered while an audio thread processes blocks, a host
// thread prepares again and again, a reader reads the lock-free values, and
// the message thread changes formats, refreshes the beams and loads states.
// Fixed rounds, no waiting on time; every thread is joined before the
// processor goes.
TEST (ViewsUnderLoad, RegisteredViewsAlongsideEveryThread)
{
    constexpr int rounds = 20;

    TovProcessor processor;
    // Prepared before any thread starts, so the audio thread's first block finds a prepared
    // processor.
    processor.prepareToPlay (48000.0, 512);

    // Two states that differ in format, beamforming and tilt, so that loading them in turn brings
    // real changes. The source can go once they are saved, as the chunks are self-contained.
    std::vector<juce::MemoryBlock> states;
    {
        TovProcessor source;
        set (source, ParamIds::outputFormat, 9.0f);
        set (source, ParamIds::beamFormingOn, 1.0f);
        source.colourMapIndex = 3;
        states.push_back (proctest::save (source));
        set (source, ParamIds::outputFormat, 4.0f);
        set (source, ParamIds::leftRight_Tilt, 0.75f);
        set (source, ParamIds::beamFormingOn, 0.0f);
        states.push_back (proctest::save (source));
    }

    auto top = std::make_unique<RecordingView> (processor, false);
    auto side = std::make_unique<RecordingView> (processor, false);
    const ScopedViewRegistration topRegistration (processor.topViewComponent, *top);
    const ScopedViewRegistration sideRegistration (processor.sideViewComponent, *side);

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 }, preparations { 0 }, reads { 0 };
    std::atomic<int> badReads { 0 };

    std::thread audio ([&] {
        // Allocated at the largest size used: twelve channels, as many as 7.1.4 needs, and 1024
        // samples.
        juce::AudioBuffer<float> buffer (12, 1024);
        // A fixed seed gives the same sequence of block sizes and noise in every run.
        juce::Random random (5);
        while (running.load())
        {
            // From 1 to 1024 samples, so blocks are often longer than the size the host thread has
            // just prepared, which can be as small as 64.
            const int n = 1 + random.nextInt (1024);
            // The last argument keeps the existing allocation, so changing the size within 1024
            // samples does not allocate.
            buffer.setSize (12, n, false, false, true);
            for (int ch = 0; ch < 4; ++ch)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (ch, i, 0.1f * (2.0f * random.nextFloat() - 1.0f));
            proctest::processBlock (processor, buffer);
            ++blocks;
        }
    });

    std::thread host ([&] {
        const int sizes[] = { 64, 256, 480, 512, 1024 };
        for (int i = 0; running.load(); ++i)
        {
            // The two rates and five sizes have no common factor, so ten preparations in a row
            // cover all ten combinations.
            processor.prepareToPlay (i % 2 == 0 ? 48000.0 : 44100.0, sizes[i % 5]);
            ++preparations;
        }
    });

    std::thread reader ([&] {
        while (running.load())
        {
            // Whatever installation is under way, a reader must see a valid format index. Bad
            // values are counted and judged after the join, so that one fault does not flood the
            // output from a tight loop.
            const int format = processor.installedOutFormat.load();
            if (! juce::isPositiveAndBelow (format, numOutputFormats))
                ++badReads;
            (void) processor.beamFormingActive.load();
            ++reads;
        }
    });

    for (int round = 0; round < rounds; ++round)
    {
        // Twenty rounds go through all ten output formats twice.
        proctest::automate (processor, ParamIds::outputFormat, (float) (round % 10));
        processor.applyPendingChangesNow();
        // Called by hand, as this loop never runs the message loop that would deliver the update.
        processor.handleAsyncUpdate();

        // True in rounds 3, 10 and 17, which load the second, the first and again the second
        // state.
        if (round % 7 == 3)
        {
            proctest::load (processor, states[(size_t) round % states.size()]);
            processor.applyPendingChangesNow();
        }

        // A plain int, read without a lock: this thread is also the one that refreshes the view,
        // so the two cannot overlap.
        const int n = top->numBeams;
        EXPECT_TRUE (n >= 0 && n <= maxBeams) << n;
    }

    running = false;
    audio.join();
    host.join();
    reader.join();

    // Shows that each thread did some work; otherwise the run would prove nothing about them
    // working side by side.
    EXPECT_GT (blocks.load(), 0);
    EXPECT_GT (preparations.load(), 0);
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (badReads.load(), 0);

    processor.applyPendingChangesNow();
    // With the other threads joined, nothing can change the engine between the refresh and the
    // comparison, so the counts must be equal.
    processor.updateBeams();
    EXPECT_EQ (top->numBeams, processor.engineSetup.nbeams);
    for (const auto& call : top->calls())
        EXPECT_TRUE (call.onMessageThread);
    for (const auto& call : side->calls())
        EXPECT_TRUE (call.onMessageThread);
    // The handles are requested only after a real installation, so this confirms that format
    // changes got through under load.
    EXPECT_GT (side->count (Kind::makeElevationPaths), 0);
}
