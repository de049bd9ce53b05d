// The sound-field views' structure on a real processor: identity and
// registration, the layout's circle, ring sectors and ticks, the tilt
// handles per format, rotation and elevation, the pop-up's fade, and the
// parameter callbacks that reach a view from any thread through its own
// queue.
#include "processor/ParamChangeMessage.h"
#include "tests/display/display_fixture.h"
#include "tests/support/alloc_counter.h"

#include <atomic>
#include <limits>
#include <set>
#include <thread>

using namespace displaytest;

namespace
{
// Absolute slack for geometry in pixels; float layout arithmetic on values around 300 rounds well
// inside it.
constexpr float tol = 1.0e-3f;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Widens to double before scaling, so the conversion adds no float rounding of its own to the
// 1.0e-3 degree comparisons.
double degreesOf (float radians)
{
    return (double) radians * 180.0 / pi;
}

// Every sub-path's points.
std::vector<std::vector<juce::Point<float>>> subPaths (const juce::Path& p)
{
    // Only start and line elements yield points. Closing a sub-path adds none, so a tick's first
    // corner isn't counted twice by centreOf, and curve elements would be skipped altogether.
    std::vector<std::vector<juce::Point<float>>> paths;
    for (juce::Path::Iterator it (p); it.next();)
    {
        if (it.elementType == juce::Path::Iterator::startNewSubPath)
            paths.emplace_back();
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            paths.back().push_back ({ it.x1, it.y1 });
    }
    return paths;
}

// The plain mean of the points, which is the middle of a rectangular tick. The list must not be
// empty, since the sum is divided by its size.
juce::Point<float> centreOf (const std::vector<juce::Point<float>>& points)
{
    juce::Point<float> sum;
    for (auto p : points)
        sum += p;
    return sum / (float) points.size();
}

// Reads the value stored in the state tree rather than the parameter object, so a test sees what
// an edit really wrote. An unknown ID finds an invalid tree, whose property is void and converts
// to 0.
juce::var treeValue (BaseAudioProcessor& processor, const juce::String& id)
{
    return processor.valueTreeState.state.getChildWithProperty ("id", id).getProperty ("value");
}
} // namespace

//==============================================================================
// Identity and registration

TEST_F (Views, NamedOpaqueAndRegisteredWhileTheyLive)
{
    for (auto* view : { top.get(), side.get() })
    {
        EXPECT_EQ (view->getName(), "SurroundDisplay");
        EXPECT_TRUE (view->isOpaque());
    }

    // The casts bring both sides to the same base class pointer before they are compared.
    EXPECT_EQ (processor->topViewComponent, static_cast<SoundFieldView*> (top.get()));
    EXPECT_EQ (processor->sideViewComponent, static_cast<SoundFieldView*> (side.get()));
    // An assertion rather than an expectation, because the next two lines index the list.
    ASSERT_EQ (gl->listeners.size(), 2);
    EXPECT_EQ (gl->listeners[0], static_cast<OpenGLComponent::Listener*> (top.get()));
    EXPECT_EQ (gl->listeners[1], static_cast<OpenGLComponent::Listener*> (side.get()));

    // The views go one at a time: the first removal has to clear only its own pointer and listener
    // entry and leave the side view's in place.
    top.reset();
    EXPECT_EQ (processor->topViewComponent, nullptr);
    EXPECT_EQ (processor->sideViewComponent, static_cast<SoundFieldView*> (side.get()));
    EXPECT_EQ (gl->listeners.size(), 1);

    side.reset();
    EXPECT_EQ (processor->sideViewComponent, nullptr);
    EXPECT_TRUE (gl->listeners.isEmpty());

    // Nothing listens any more: changes reach no view.
    set (ParamIds::globalRotation, 0.5f);
    set (ParamIds::leftRight_Tilt, 0.3f);
}

// The 50 ms tick advances the meters and diagnostics through the plan view
// only.
TEST_F (Views, OnlyThePlanViewsTickAdvancesTheMeters)
{
    processor->audioActive = 0;
    processor->diagnostics[10] = 0.5f;

    // The side view ticks first, while the value is still exactly 0.5. After the plan view's tick
    // the value has dropped, and this comparison could no longer tell the two views apart.
    side->timerCallback();
    EXPECT_EQ (processor->diagnostics[10].load(), 0.5f);

    top->timerCallback();
    EXPECT_LT (processor->diagnostics[10].load(), 0.5f);
}

//==============================================================================
// Layout

TEST_F (Views, LayoutOfTheCircleRingAndTicks)
{
    for (auto* view : { top.get(), side.get() })
    {
        SCOPED_TRACE (view == top.get() ? "plan view" : "side view");
        const auto& v = view->visualisation;

        // The margin is a tenth of the height in whole pixels: 347 / 10 gives 34, which leaves 347
        // - 2 * 34 = 279 for the circle and puts its centre at 34 + 139.5 = 173.5.
        EXPECT_EQ (view->circleBounds, juce::Rectangle<float> (34.0f, 34.0f, 279.0f, 279.0f));
        EXPECT_EQ (view->circleCentre, juce::Point<float> (173.5f, 173.5f));
        EXPECT_EQ (v.imageBounds, juce::Rectangle<float> (0.0f, 0.0f, 347.0f, 347.0f));
        EXPECT_EQ (v.pendingResize, v.imageBounds);
        EXPECT_EQ (v.ringCentre, juce::Point<float> (173.5f, 173.5f));
        // The ring's radius is 0.43 of the 347 pixel side, or 149.21. Its box therefore starts at
        // 173.5 - 149.21 = 24.29 and is 298.42 high.
        EXPECT_NEAR (v.ringBounds.getX(), 24.29f, tol);
        EXPECT_NEAR (v.ringBounds.getHeight(), 298.42f, tol);
        EXPECT_NEAR (v.ringRadius, 149.21f, tol);

        // 72 sectors 10 degrees wide and 5 apart, between 0.9776 of the
        // ring's radius and the ring itself.
        ASSERT_EQ (v.sectorPaths.size(), 72);
        ASSERT_EQ (v.sectorEdges.size(), 72);

        for (int i = 0; i < 72; ++i)
        {
            const auto edge = v.sectorEdges[i];
            // The two views number their sectors in opposite directions and from different starts:
            // sector 36 is centred on 0 degrees in the plan view and on 90 in the side view.
            const double expected = view == top.get() ? 5.0 * i - 180.0 : 270.0 - 5.0 * i;
            const double start = screenAngle (v.ringCentre, edge.getStart());
            const double end = screenAngle (v.ringCentre, edge.getEnd());
            // The middle is the start plus half the signed difference to the end. Averaging the
            // two angles would fail for a sector across the wrap, where 355 and 5 average to 180
            // instead of 0.
            EXPECT_NEAR (angleBetween (start + angleBetween (end, start) / 2.0, expected), 0.0, 1.0e-3) << i;
            // At 10 degrees wide and 5 apart, each sector overlaps half of its neighbour, so the
            // ring has no gaps.
            EXPECT_NEAR (std::abs (angleBetween (end, start)), 10.0, 1.0e-3) << i;
            EXPECT_NEAR (edge.getStart().getDistanceFrom (v.ringCentre), v.ringRadius, tol) << i;
            EXPECT_NEAR (edge.getEnd().getDistanceFrom (v.ringCentre), v.ringRadius, tol) << i;

            // Starting values beyond any real distance, so the first point replaces both.
            float inner = 1.0e9f, outer = 0.0f;
            for (auto p : pathPoints (v.sectorPaths[i]))
            {
                inner = juce::jmin (inner, p.getDistanceFrom (v.ringCentre));
                outer = juce::jmax (outer, p.getDistanceFrom (v.ringCentre));
            }
            // The factors multiply to 0.9776, which puts the inner edge at about 145.87 pixels and
            // makes the band some 3.3 pixels wide.
            EXPECT_NEAR (inner, 0.9925f * 0.985f * v.ringRadius, 0.01f) << i;
            EXPECT_NEAR (outer, v.ringRadius, 0.01f) << i;
        }

        // 72 ticks outside the circle, every third one long.
        const auto ticks = subPaths (view->graticulePath);
        ASSERT_EQ (ticks.size(), 72u);
        int longTicks = 0;

        for (const auto& tick : ticks)
        {
            float nearest = 1.0e9f, farthest = 0.0f;
            for (auto p : tick)
            {
                nearest = juce::jmin (nearest, p.getDistanceFrom (view->circleCentre));
                farthest = juce::jmax (farthest, p.getDistanceFrom (view->circleCentre));
            }

            // The threshold, 161.8 pixels, lies between the inner ends of the long ticks at about
            // 160.3 and of the short ones at about 163.8.
            const bool isLong = nearest < 0.58f * 279.0f;
            longTicks += isLong ? 1 : 0;
            const double at = screenAngle (view->circleCentre, centreOf (tick));
            // The half degree added before fmod keeps rounding from crossing the wrap: an angle of
            // 4.9999 would leave 4.9999, far from 0, but 5.4999 leaves 0.4999, which passes.
            EXPECT_NEAR (std::fmod (at + 0.5, 5.0), 0.5, 1.0e-3);
            // Long ticks stand at multiples of 15 degrees. An angle just below 360 rounds to index
            // 72, which is also divisible by three, so the tick at zero passes from either side.
            EXPECT_EQ (isLong, std::lround (at / 5.0) % 3 == 0) << at;
            // Corner points lie half a pixel off the tick's axis.
            EXPECT_NEAR (nearest, std::hypot ((isLong ? 0.5745f : 0.5870f) * 279.0f, 0.5f), 0.01f) << at;
            EXPECT_NEAR (farthest, std::hypot (0.5995f * 279.0f, 0.5f), 0.01f) << at;
        }

        EXPECT_EQ (longTicks, 24);
    }
}

// A view with no area keeps the ring geometry of its last real layout.
TEST_F (Views, AnEmptyViewKeepsItsRingGeometry)
{
    const auto& v = top->visualisation;
    // This and the first sector's bounds are copies, while v is a reference to the live object, so
    // the loop compares each new state with the layout before it.
    const auto ringBounds = v.ringBounds;
    const auto firstSector = v.sectorPaths[0].getBounds();

    // Covers no area at all, no height, no width and a negative size, which the component clamps
    // to zero.
    for (const auto size :
         { juce::Point<int> (0, 0), juce::Point<int> (347, 0), juce::Point<int> (0, 347), juce::Point<int> (-5, -5) })
    {
        SCOPED_TRACE (size.toString());
        top->setSize (size.x, size.y);
        const int w = juce::jmax (0, size.x), h = juce::jmax (0, size.y);
        // The margin follows the height alone. At 347 by 0 it is 0 and the circle keeps its width;
        // at 0 by 347 it is 34, and the width, 0 - 68, has to be clamped to 0 rather than turn
        // negative.
        const int m = h / 10;
        EXPECT_EQ (top->circleBounds, juce::Rectangle<float> ((float) m, (float) m, (float) juce::jmax (0, w - 2 * m),
                                                              (float) juce::jmax (0, h - 2 * m)));
        EXPECT_EQ (v.ringBounds, ringBounds);
        EXPECT_NEAR (v.ringRadius, 149.21f, tol);
        EXPECT_EQ (v.imageBounds, juce::Rectangle<float> (0.0f, 0.0f, 347.0f, 347.0f));
        ASSERT_EQ (v.sectorPaths.size(), 72);
        EXPECT_EQ (v.sectorPaths[0].getBounds(), firstSector);
    }

    // A real size must move the geometry again. The shorter side decides the ring's radius: 0.43 *
    // 100 = 43, although the view is 200 wide.
    top->setSize (200, 100);
    EXPECT_EQ (top->circleBounds, juce::Rectangle<float> (10.0f, 10.0f, 180.0f, 80.0f));
    EXPECT_EQ (top->circleCentre, juce::Point<float> (100.0f, 50.0f));
    EXPECT_NEAR (v.ringRadius, 43.0f, tol);
}

//==============================================================================
// Tilt handles

TEST_F (Views, EachFormatHasItsHandles)
{
    using H = View::Handle;
    const std::set<int> none, surround { View::handleLR, View::handleLsRs };
    // Takes the set by value, so each call extends its own copy and the shared surround set stays
    // as it is.
    auto with = [&] (std::set<int> handles, std::initializer_list<int> more)
    {
        handles.insert (more);
        return handles;
    };

    // Indexed by the output format's number; the first four formats have no handles.
    const std::set<int> expected[] = {
        none,
        none,
        none,
        none,
        surround,
        with (surround, { View::handleRlsRrs }),
        with (surround, { View::handleFluFru }),
        with (surround, { View::handleRlsRrs, View::handleFluFru }),
        with (surround, { View::handleFluFru, View::handleRluRru }),
        with (surround, { View::handleRlsRrs, View::handleFluFru, View::handleRluRru }),
    };

    // Counting down makes smaller sets follow larger ones, so a handle path left over from the
    // previous format fails. Going from 9 to 8, for instance, has to empty the Rls.Rrs path.
    for (int format = 9; format >= 0; --format)
    {
        SCOPED_TRACE (formatName (format));
        setFormat (format);

        for (int h = 0; h < (int) H::numHandles; ++h)
            EXPECT_EQ (side->tiltHandlePaths[h].isEmpty(), expected[format].count (h) == 0) << "handle " << h;
    }

    // The list holds pointers into tiltHandlePaths in the order of the Handle enum. A popupHandle
    // points into the same array, so its address identifies the handle.
    ASSERT_EQ (side->tiltHandles.size(), 5);
    for (int h = 0; h < 5; ++h)
        EXPECT_EQ (side->tiltHandles[h], &side->tiltHandlePaths[h]);
    EXPECT_TRUE (top->tiltHandles.isEmpty());
}

// Sets the tilts and the elevation as parameters, then measures each handle's distance and angle
// from the circle's centre. This checks the whole way from a parameter change to the rebuilt path.
TEST_F (Views, HandlesSitAtTheirTiltOnTheirRing)
{
    // This format has all five handles. With fewer, the loop would measure the bounds of empty
    // paths.
    setFormat (BaseAudioProcessor::Out7_1_4);

    struct Row
    {
        const char* name;
        float elevationDegrees;
        float lrTilt, lsRsTilt, rlsRrsTilt, fluFruTilt, rluRruTilt;
        double angles[5];
    };

    // Front pairs (L.R, FLU.FRU) at 180 - 180 t, rear pairs at 180 t + 180,
    // turned by the elevation.
    const Row rows[] = {
        { "centred", 0.0f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, { 90, 270, 270, 90, 270 } },
        { "up", 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, { 0, 0, 0, 0, 0 } },
        { "down and raised", 0.0f, 0.0f, 0.0f, 0.25f, 0.75f, 0.75f, { 180, 180, 225, 45, 315 } },
        { "tipped 30 degrees", 30.0f, 0.5f, 0.5f, 0.5f, 0.5f, 1.0f, { 120, 300, 300, 120, 30 } },
    };
    // The first two handles share one ring; the other three come to about 104.86, 119.50 and
    // 119.50 pixels, further in.
    const double radii[5] = { 134.15, 134.15, 0.8 * 146.475 - 12.32375, 0.9 * 146.475 - 12.32375,
                              0.9 * 146.475 - 12.32375 };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The parameter runs from 0 to 1 over a full turn, so 30 degrees is set as 0.0833.
        set (ParamIds::globalElevation, row.elevationDegrees / 360.0f);
        set (ParamIds::leftRight_Tilt, row.lrTilt);
        set (ParamIds::ls_rs_Tilt, row.lsRsTilt);
        set (ParamIds::rls_rrs_Tilt, row.rlsRrsTilt);
        set (ParamIds::flu_fru_Tilt, row.fluFruTilt);
        set (ParamIds::rlu_rru_Tilt, row.rluRruTilt);

        for (int h = 0; h < 5; ++h)
        {
            // The centre of the bounding box stands for the handle's position, so the test doesn't
            // depend on the path's first point or the number of its segments.
            const auto bounds = side->tiltHandlePaths[h].getBounds();
            const auto centre = bounds.getCentre();
            EXPECT_NEAR (centre.getDistanceFrom (side->circleCentre), radii[h], 0.01) << h;
            // The difference is taken around the circle, because a handle expected at 0 may come
            // out just below 360.
            EXPECT_NEAR (angleBetween (screenAngle (side->circleCentre, centre), row.angles[h]), 0.0, 0.01) << h;
        }
    }
}

//==============================================================================
// Rotation and elevation

TEST_F (Views, ElevationKeepsOutOfTheRearHalf)
{
    struct Row
    {
        // Normalised in the first table, but plain degrees in the second, whose rows go straight
        // to the setter.
        float parameter;
        double degrees;
    };

    // The angle is the parameter times 360, and the rear half folds to the nearer limit: 0.3 is
    // 108 degrees and becomes 90, 0.6 is 216 and becomes 270. Exactly 180 goes to 270, and a full
    // turn stays 360 instead of wrapping to 0.
    const Row rows[] = { { 0.0f, 0 },   { 0.25f, 90 },  { 0.3f, 90 },  { 0.5f, 270 },
                         { 0.6f, 270 }, { 0.75f, 270 }, { 0.8f, 288 }, { 1.0f, 360 } };

    for (const auto& row : rows)
    {
        set (ParamIds::globalElevation, row.parameter);
        EXPECT_NEAR (degreesOf (side->elevation), row.degrees, 1.0e-3) << row.parameter;
    }

    // Direct calls wrap once, then fold.
    const Row direct[] = { { 100.0f, 90 }, { 200.0f, 270 }, { -30.0f, 330 }, { 400.0f, 40 }, { -200.0f, 90 } };
    // For example, -200 wraps to 160, which lies in the rear half and folds to 90, while 400 wraps
    // to 40 and needs no fold.
    for (const auto& row : direct)
    {
        side->setGlobalElevation (row.parameter, true);
        EXPECT_NEAR (degreesOf (side->elevation), row.degrees, 1.0e-3) << row.parameter;
    }
}

// The setter takes degrees but stores the normalised value, so 45 has to appear in the tree as
// 0.125.
TEST_F (Views, SideViewElevationEditsAreWrittenWithUndo)
{
    // With the history empty, canUndo can only turn true through the edit that follows.
    processor->undoManager.clearUndoHistory();
    side->setGlobalElevation (45.0f, true);
    EXPECT_NEAR ((double) treeValue (*processor, ParamIds::globalElevation), 45.0 / 360.0, 1.0e-9);
    EXPECT_TRUE (processor->undoManager.canUndo());

    // The same value again writes nothing; the plan view never writes it.
    processor->undoManager.clearUndoHistory();
    side->setGlobalElevation (45.0f, true);
    top->setGlobalElevation (10.0f, true);
    EXPECT_FALSE (processor->undoManager.canUndo());
    EXPECT_NEAR ((double) treeValue (*processor, ParamIds::globalElevation), 45.0 / 360.0, 1.0e-9);
}

// The angle a view draws with is cut to whole degrees, but the stored parameter keeps its
// fraction. Reading the view's angle back into the parameter would lose precision.
TEST_F (Views, RotationIsKeptInWholeDegrees)
{
    // The default "Rotation" 1.0 is a full turn: 0 degrees.
    EXPECT_EQ (value (ParamIds::globalRotation), 1.0f);
    EXPECT_EQ (top->rotation, 0.0f);

    top->setGlobalRotation (-30.0f, false);
    EXPECT_NEAR (degreesOf (top->rotation), 330.0, 1.0e-3);

    processor->undoManager.clearUndoHistory();
    // Cutting gives 359; rounding to the nearest degree would give 360.
    top->setGlobalRotation (359.7f, true);
    EXPECT_NEAR (degreesOf (top->rotation), 359.0, 1.0e-3);
    // The float literal matters: 359.7f differs from the double 359.7 by enough to shift the
    // quotient by about 3.4e-8, more than the tolerance.
    EXPECT_NEAR ((double) treeValue (*processor, ParamIds::globalRotation), 359.7f / 360.0, 1.0e-9);
    EXPECT_TRUE (processor->undoManager.canUndo());

    // Without the request, or in the side view, nothing is written.
    processor->undoManager.clearUndoHistory();
    top->setGlobalRotation (90.0f, false);
    side->setGlobalRotation (45.0f, true);
    EXPECT_FALSE (processor->undoManager.canUndo());

    set (ParamIds::globalRotation, 0.25f);
    EXPECT_NEAR (degreesOf (top->rotation), 90.0, 1.0e-3);
}

// Reactions to parameters never write one, so that nothing follows an undo
// or redo step.
TEST_F (Views, ReactionsWriteNoParameter)
{
    processor->undoManager.clearUndoHistory();
    // copyState returns an independent tree, so later writes to the live state can't alter the
    // reference.
    const auto before = processor->valueTreeState.copyState();

    for (auto* view : { top.get(), side.get() })
    {
        view->handleParameterChanged (ParamIds::globalRotation, 0.3f);
        view->handleParameterChanged (ParamIds::globalElevation, 0.1f);
        view->handleParameterChanged (ParamIds::leftRight_Tilt, 0.2f);
        view->handleParameterChanged (ParamIds::outputFormat, 9.0f);
        view->handleParameterChanged (ParamIds::leftRight_Width, 0.2f);
        view->handleParameterChanged ("NoSuchParameter", 0.7f);
        // An empty ID has to be ignored just like an unknown one.
        view->handleParameterChanged ({}, 0.7f);
    }

    EXPECT_FALSE (processor->undoManager.canUndo());
    // Comparing the whole tree also catches a write made without the undo manager, which canUndo
    // would not show.
    EXPECT_TRUE (processor->valueTreeState.copyState().isEquivalentTo (before));
}

// Non-finite values count as the parameter's default, also when a direct
// call passes one.
TEST_F (Views, NonFiniteValuesCountAsDefaults)
{
    for (const float bad : { notANumber, inf, -inf })
    {
        SCOPED_TRACE (bad);
        // Moving to 90 first tells the default apart from an ignored value: the rotation's default
        // of 1.0 is a full turn and so gives 0, where ignoring the bad value would leave 90.
        top->setGlobalRotation (90.0f, false);
        top->handleParameterChanged (ParamIds::globalRotation, bad);
        EXPECT_EQ (top->rotation, 0.0f);

        top->setGlobalRotation (90.0f, false);
        top->setGlobalRotation (bad, false);
        EXPECT_EQ (top->rotation, 0.0f);

        top->setGlobalRotation (90.0f, false);
        top->parameterChanged (ParamIds::globalRotation, bad);
        // A count of 1 shows that the bad value passes through the queue and is replaced by the
        // default on the way, not dropped at the callback.
        EXPECT_EQ (top->drainParameterChanges(), 1);
        EXPECT_EQ (top->rotation, 0.0f);

        side->setGlobalElevation (30.0f, false);
        side->handleParameterChanged (ParamIds::globalElevation, bad);
        EXPECT_EQ (side->elevation, 0.0f);

        side->setGlobalElevation (bad, false);
        EXPECT_EQ (side->elevation, 0.0f);
    }
}

//==============================================================================
// The pop-up's fade

TEST (PopupAlpha, TheByteIsTruncatedNotRounded)
{
    struct Row
    {
        float alpha;
        int byte;
    };

    // The truncated product needs a scale just below 256: 0.45 gives 115, where 255 would give
    // 114, and 0.5 gives 127, where 256 would give 128. Values above 1 stop at 255. Negative
    // values and NaN give 0; NaN has to be caught before the conversion, since turning it into an
    // integer is undefined.
    const Row rows[] = { { 0.15f, 38 }, { 0.3f, 76 },    { 0.45f, 115 },    { 0.5f, 127 },
                         { 0.6f, 153 }, { 0.999f, 255 }, { 1.0f, 255 },     { 1.5f, 255 },
                         { 0.0f, 0 },   { -0.2f, 0 },    { notANumber, 0 }, { 1.0e-4f, 0 } };

    for (const auto& row : rows)
        EXPECT_EQ ((int) View::alphaByte (row.alpha), row.byte) << row.alpha;
}

// Each tick moves the alpha by 0.15. Six ticks reach 0.9 and the seventh would reach 1.05, so it
// is clamped to 1 and changes the state; on the way out, six leave 0.1 and the seventh stops at 0.
TEST_F (Views, FadesInAndOutInSevenTicks)
{
    for (auto* view : { top.get(), side.get() })
    {
        SCOPED_TRACE (view == top.get() ? "plan view" : "side view");
        view->fadeState = View::FadingIn;
        view->fadeAlpha = 0.0f;
        // All three kinds of target are set at once, so the end of the test can show that each is
        // released.
        view->popupBeam = 1;
        view->popupArrow = true;
        view->popupHandle = &view->tiltHandlePaths[0];

        for (int tick = 1; tick <= 6; ++tick)
        {
            view->timerCallback();
            EXPECT_EQ (view->fadeState, View::FadingIn) << tick;
            // The alpha is built up by repeated float additions, so it is compared with a
            // tolerance; the clamped end values are exact.
            EXPECT_NEAR (view->fadeAlpha, 0.15f * tick, 1.0e-5f) << tick;
        }

        view->timerCallback();
        EXPECT_EQ (view->fadeState, View::Shown);
        EXPECT_EQ (view->fadeAlpha, 1.0f);

        // Nothing holds the pop-up (no mouse over the view, no button
        // down): it starts fading out on the next tick.
        for (int tick = 1; tick <= 6; ++tick)
        {
            view->timerCallback();
            EXPECT_EQ (view->fadeState, View::FadingOut) << tick;
            EXPECT_NEAR (view->fadeAlpha, 1.0f - 0.15f * tick, 1.0e-5f) << tick;
        }

        // The targets must last as long as the pop-up is still fading, as it is painted from them;
        // they are released one tick after it becomes hidden.
        EXPECT_EQ (view->popupBeam, 1);
        view->timerCallback();
        EXPECT_EQ (view->fadeState, View::Hidden);
        EXPECT_EQ (view->fadeAlpha, 0.0f);

        // Hidden lets go of the targets.
        view->timerCallback();
        EXPECT_EQ (view->popupBeam, -1);
        EXPECT_FALSE (view->popupArrow);
        EXPECT_EQ (view->popupHandle, nullptr);
    }
}

// A format change hides a visible pop-up in both views at once.
TEST_F (Views, AFormatChangeHidesThePopups)
{
    // The pop-ups need targets that exist here: beam 9 is one of this format's 11 beams, and the
    // Rlu.Rru handle has a path.
    setFormat (BaseAudioProcessor::Out7_1_4);
    top->fadeState = View::Shown;
    top->fadeAlpha = 1.0f;
    top->popupBeam = 9;
    side->fadeState = View::Shown;
    side->fadeAlpha = 1.0f;
    side->popupHandle = &side->tiltHandlePaths[View::handleRluRru];

    // Confirms that both pop-ups draw text to begin with; otherwise the empty recordings after the
    // change would prove nothing.
    EXPECT_FALSE (recordPaint (*top)->runs.empty());
    EXPECT_FALSE (recordPaint (*side)->runs.empty());

    setFormat (BaseAudioProcessor::OutStereo);

    for (auto* view : { top.get(), side.get() })
    {
        EXPECT_EQ (view->fadeState, View::Hidden);
        EXPECT_EQ (view->fadeAlpha, 0.0f);
        EXPECT_TRUE (recordPaint (*view)->runs.empty());
    }
}

//==============================================================================
// Parameter callbacks

// From any thread a change only waits in the view's queue; the message
// thread applies it.
TEST_F (Views, CallbacksFromOtherThreadsWaitForTheMessageThread)
{
    std::thread audio (
        [&]
        {
            top->parameterChanged (ParamIds::globalRotation, 0.25f);
            side->parameterChanged (ParamIds::globalElevation, 0.125f);
            side->parameterChanged (ParamIds::outputFormat, 3.0f);
        });
    // Joining first means that all three changes are queued before the checks, and that the fade
    // fields are written with no other thread running.
    audio.join();

    // Shown only after the format change was queued, so the pop-up can disappear only when that
    // change is applied.
    side->fadeState = View::Shown;
    side->fadeAlpha = 1.0f;
    EXPECT_EQ (top->rotation, 0.0f);
    EXPECT_EQ (side->elevation, 0.0f);

    // A drain off the message thread applies nothing and keeps the queue.
    int drainedElsewhere = -1;
    // The result is read after the join, so the plain int needs no atomic.
    std::thread other ([&] { drainedElsewhere = side->drainParameterChanges(); });
    other.join();
    EXPECT_EQ (drainedElsewhere, 0);
    EXPECT_EQ (side->fadeState, View::Shown);

    EXPECT_EQ (top->drainParameterChanges(), 1);
    // Two changes waited here, elevation and format, and both survived the drain attempted on the
    // other thread.
    EXPECT_EQ (side->drainParameterChanges(), 2);
    EXPECT_NEAR (degreesOf (top->rotation), 90.0, 1.0e-3);
    EXPECT_NEAR (degreesOf (side->elevation), 45.0, 1.0e-3);
    EXPECT_EQ (side->fadeState, View::Hidden);

    // IDs a view does not listen to are ignored.
    top->parameterChanged (ParamIds::globalElevation, 0.5f);
    top->parameterChanged (ParamIds::leftRight_Level, 1.0f);
    top->parameterChanged ("NoSuchParameter", 1.0f);
    side->parameterChanged (ParamIds::leftRight_Width, 1.0f);
    EXPECT_EQ (top->drainParameterChanges(), 0);
    EXPECT_EQ (side->drainParameterChanges(), 0);
}

// Changes are applied in the order they came, and of a burst too long for
// the queue the last value wins.
TEST_F (Views, ChangesApplyInOrderAndABurstEndsAtItsLastValue)
{
    // The order decides the result: applied in reverse, these two would end at 180 degrees instead
    // of 90.
    top->parameterChanged (ParamIds::globalRotation, 0.5f);
    top->parameterChanged (ParamIds::globalRotation, 0.25f);
    EXPECT_EQ (top->drainParameterChanges(), 2);
    EXPECT_NEAR (degreesOf (top->rotation), 90.0, 1.0e-3);

    constexpr int burst = 100000;
    std::thread audio (
        [&]
        {
            for (int i = 0; i < burst; ++i)
                top->parameterChanged (ParamIds::globalRotation, 0.25f * (float) (i % 4));
        });
    // The message thread blocks here, so its drain timer can't empty the queue during the burst.
    audio.join();

    // The count isn't checked, because a burst that overfills the queue need not deliver every
    // value. Only the end is fixed: the last index, 99999, leaves 3 modulo 4, so the value is 0.75
    // and the angle 270.
    top->drainParameterChanges();
    EXPECT_NEAR (degreesOf (top->rotation), 90.0 * ((burst - 1) % 4), 1.0e-3);
    EXPECT_EQ (top->drainParameterChanges(), 0);
}

// The callbacks may run on the audio thread, where an allocation could block, so this holds them
// to none over many calls, including those made after the queues have filled.
TEST_F (Views, CallbacksAllocateNothing)
{
    constexpr int calls = 100000;
    // Starts at -1 so that a count never stored fails the check instead of passing as zero.
    long allocations = -1;

    std::thread audio (
        [&]
        {
            // Opened inside the thread, so the allocations of creating the thread itself stay out
            // of the count.
            testsupport::AllocationScope scope;
            for (int i = 0; i < calls; ++i)
            {
                top->parameterChanged (i % 2 == 0 ? ParamIds::globalRotation : ParamIds::rlu_rru_Polar,
                                       (float) i / calls);
                side->parameterChanged (i % 2 == 0 ? ParamIds::outputFormat : ParamIds::flu_fru_Tilt, 0.75f);
                top->parameterChanged (ParamIds::inputTrim, 0.0f);
            }
            allocations = scope.allocations();
        });
    audio.join();

    EXPECT_EQ (allocations, 0);
    top->drainParameterChanges();
    side->drainParameterChanges();
}

// The view's own timer drains the queue within a few milliseconds.
TEST_F (Views, TheDrainTimerAppliesQueuedChanges)
{
    std::thread audio ([&] { top->parameterChanged (ParamIds::globalRotation, 0.5f); });
    audio.join();
    // Nothing here drains by hand: pumping runs the message loop, which lets the timer fire. The
    // 2000 ms are only an upper limit, as the pump ends once the angle arrives.
    EXPECT_TRUE (guitest::pumpUntil ([&] { return std::abs (degreesOf (top->rotation) - 180.0) < 1.0e-3; }, 2000));
}

// Host automation reaches the views through the state object's callbacks.
TEST_F (Views, AutomationReachesTheViews)
{
    proctest::automate (*processor, ParamIds::globalRotation, 0.125f);
    proctest::automate (*processor, ParamIds::globalElevation, 30.0f / 360.0f);
    // Still unchanged, because automation has only queued the changes; settle then lets the
    // message thread apply them.
    EXPECT_EQ (top->rotation, 0.0f);
    EXPECT_EQ (side->elevation, 0.0f);
    settle();
    EXPECT_NEAR (degreesOf (top->rotation), 45.0, 1.0e-3);
    EXPECT_NEAR (degreesOf (side->elevation), 30.0, 1.0e-3);
}

TEST_F (Views, MessagesCarryChangesToo)
{
    // The message queue takes ownership of the posted object, so the test must not delete it.
    top->postMessage (new ParamChangeMessage (ParamIds::globalRotation, 0.75f));
    EXPECT_TRUE (guitest::pumpUntil ([&] { return std::abs (degreesOf (top->rotation) - 270.0) < 1.0e-3; }, 2000));

    // Other messages do nothing.
    top->handleMessage (juce::Message());
    EXPECT_NEAR (degreesOf (top->rotation), 270.0, 1.0e-3);
}

//==============================================================================
// Processor wiring

// A real format change rebuilds the side view's handles from the
// processor's own call, before any queue of the view is drained and without
// a layout; the asynchronous update then gives the plan view the new beams.
TEST_F (Views, AFormatChangeReachesBothViewsThroughTheProcessor)
{
    // Starts from two beams and no handles, so the counts and paths checked below can only come
    // from the format change.
    ASSERT_EQ (top->numBeams, 2);
    for (auto& handle : side->tiltHandlePaths)
        ASSERT_TRUE (handle.isEmpty());

    proctest::automate (*processor, ParamIds::outputFormat, (float) BaseAudioProcessor::Out7_1_4);
    processor->applyPendingChangesNow();

    for (auto& handle : side->tiltHandlePaths)
        EXPECT_FALSE (handle.isEmpty());
    EXPECT_EQ (top->numBeams, 11);
    // The polars must grow together with the beams, one for each.
    EXPECT_EQ (top->polars.size(), 11);
}
