// Mouse editing of both views without a display: synthetic events from the
// desktop's main mouse source, at positions computed from the views' own
// geometry (inside an outline near its tip, at a handle's centre, at the
// front arrow's centre). Expected angles come from each pixel's own angle,
// in double precision.
//
// Every test counts the change gestures each parameter reports: begun minus
// ended never goes negative and is 0 after every release.
#include "tests/display/display_fixture.h"

#include <functional>
#include <map>
#include <optional>

using namespace displaytest;

namespace
{
using Pixel = juce::Point<int>;
using Mods = juce::ModifierKeys;

constexpr int ctrl = Mods::ctrlModifier;
constexpr int shift = Mods::shiftModifier;

// A pixel's clockwise angle from 12 o'clock, degrees in [0, 360).
double angleOf (const View& view, Pixel p)
{
    return screenAngle (view.circleCentre, p.toFloat());
}

// The whole pixel at a clockwise angle and radius from the view's centre.
Pixel pixelAt (const View& view, double degrees, double radius)
{
    const double a = degrees * pi / 180.0;
    return { (int) std::lround (view.circleCentre.x + radius * std::sin (a)),
             (int) std::lround (view.circleCentre.y - radius * std::cos (a)) };
}

// A pixel at about `radius` whose angle lies within `tolerance` degrees of
// `degrees`.
Pixel pixelNear (const View& view, double degrees, double tolerance, double radius = 120.0)
{
    for (double r = radius; r < radius + 60.0; r += 1.0)
    {
        const auto p = pixelAt (view, degrees, r);
        if (std::abs (angleBetween (angleOf (view, p), degrees)) <= tolerance)
            return p;
    }
    ADD_FAILURE() << "no pixel within " << tolerance << " degrees of " << degrees;
    return {};
}

// A pixel whose angle is `from`..`to` degrees (clockwise) past `reference`,
// away from both ends.
Pixel pixelPast (const View& view, Pixel reference, double from, double to)
{
    const double base = angleOf (view, reference);
    for (double r = 100.0; r < 160.0; r += 1.0)
    {
        const auto p = pixelAt (view, base + (from + to) / 2.0, r);
        const double past = angleBetween (angleOf (view, p), base);
        if (past > from + 0.1 && past < to - 0.1)
            return p;
    }
    ADD_FAILURE() << "no pixel " << from << ".." << to << " degrees past the reference";
    return {};
}

// The beam whose outline a position hits, as the views walk them: last to
// first, first match.
int outlineAt (const View& view, Pixel p)
{
    for (int i = view.polars.size(); --i >= 0;)
        if (view.polars[i].path.contains (p.toFloat()))
            return view.polars[i].beam;
    return -1;
}

// Inside beam b's outline, a few pixels in from its tip, where no other
// outline and not the arrow lies; none when there is no such pixel.
std::optional<Pixel> firstInside (const View& view, int beam)
{
    const auto points = pathPoints (view.polars[beam].path);
    auto tip = points.front();
    for (auto p : points)
        if (p.getDistanceFrom (view.circleCentre) > tip.getDistanceFrom (view.circleCentre))
            tip = p;

    const auto inward = (view.circleCentre - tip) / view.circleCentre.getDistanceFrom (tip);
    for (float step = 3.0f; step < 40.0f; step += 1.0f)
    {
        const auto p = (tip + inward * step).roundToInt();
        if (outlineAt (view, p) == beam && ! view.isOverFrontArrow (p.toFloat()))
            return p;
    }
    return std::nullopt;
}

Pixel insideOutline (const View& view, int beam)
{
    const auto p = firstInside (view, beam);
    if (! p.has_value())
        ADD_FAILURE() << "no pixel inside the outline of beam " << beam;
    return p.value_or (Pixel());
}

Pixel centreOf (const juce::Path& path)
{
    return path.getBounds().getCentre().roundToInt();
}

// Inside the circle, on no outline and away from the arrow.
Pixel emptySpot (const View& view)
{
    for (double a = 0.0; a < 360.0; a += 5.0)
    {
        const auto p = pixelAt (view, a, 60.0);
        if (outlineAt (view, p) < 0 && ! view.isOverFrontArrow (p.toFloat()))
            return p;
    }
    ADD_FAILURE() << "no empty spot";
    return {};
}

juce::var treeValue (BaseAudioProcessor& processor, const juce::String& id)
{
    return processor.valueTreeState.state.getChildWithProperty ("id", id).getProperty ("value");
}

// Alt is read from the current modifier keys, not from the event.
struct ScopedAlt
{
    ScopedAlt() : saved (Mods::currentModifiers) { Mods::currentModifiers = Mods (Mods::altModifier); }
    ~ScopedAlt() { Mods::currentModifiers = saved; }
    Mods saved;
};

// Counts every parameter's change gestures.
class GestureCounter : private juce::AudioProcessorParameter::Listener
{
public:
    explicit GestureCounter (BaseAudioProcessor& processorIn) : processor (processorIn)
    {
        for (auto* p : processor.getParameters())
            p->addListener (this);
    }

    ~GestureCounter() override
    {
        for (auto* p : processor.getParameters())
            p->removeListener (this);
    }

    struct Count
    {
        int begun = 0, ended = 0;
    };

    Count operator() (const juce::String& id) const
    {
        const auto found = counts.find (id);
        return found == counts.end() ? Count() : found->second;
    }

    int totalBegun() const
    {
        int n = 0;
        for (auto& [id, c] : counts)
            n += c.begun;
        return n;
    }

    // Every gesture begun has ended, and none ended before it began.
    void expectBalanced (const char* when) const
    {
        EXPECT_FALSE (wentNegative) << when;
        for (auto& [id, c] : counts)
            EXPECT_EQ (c.begun, c.ended) << id << " " << when;
    }

private:
    void parameterValueChanged (int, float) override {}

    void parameterGestureChanged (int index, bool starting) override
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index])->paramID;
        auto& c = counts[id];
        (starting ? c.begun : c.ended)++;
        wentNegative = wentNegative || c.ended > c.begun;
    }

    BaseAudioProcessor& processor;
    std::map<juce::String, Count> counts;
    bool wentNegative = false;
};

class Mouse : public Views
{
protected:
    void SetUp() override
    {
        Views::SetUp();
        counter = std::make_unique<GestureCounter> (*processor);
        // Ls and Rs at -110 and 110 degrees.
        set (ParamIds::ls_rs_Width, 140.0f / 180.0f);
        setFormat (BaseAudioProcessor::Out5_1);
        paintBoth();
    }

    void TearDown() override
    {
        counter->expectBalanced ("at the end");
        counter.reset();
        Views::TearDown();
    }

    // paint builds the front arrow the mouse hit-tests.
    void paintBoth()
    {
        settle();
        recordPaint (*top);
        recordPaint (*side);
    }

    juce::MouseEvent event (View& view, Pixel at, int flags, bool dragged = false)
    {
        return guitest::mouseEvent (view, at.toFloat(), pressedAt.toFloat(), flags, 1, dragged);
    }

    void move (View& view, Pixel at, int flags = 0) { view.mouseMove (event (view, at, flags)); }

    void press (View& view, Pixel at, int flags = 0)
    {
        pressedAt = at;
        view.mouseDown (event (view, at, flags | Mods::leftButtonModifier));
    }

    void drag (View& view, Pixel to, int flags = 0)
    {
        view.mouseDrag (event (view, to, flags | Mods::leftButtonModifier, true));
    }

    void release (View& view, Pixel at, int flags = 0)
    {
        view.mouseUp (event (view, at, flags));
        counter->expectBalanced ("after a release");
    }

    // A whole press, drags and release.
    void stroke (View& view, Pixel from, std::initializer_list<Pixel> to, int flags = 0)
    {
        press (view, from, flags);
        for (auto p : to)
            drag (view, p, flags);
        release (view, to.size() > 0 ? *(to.end() - 1) : from, flags);
    }

    Pixel arrowCentre (const View& view) const { return centreOf (view.frontArrowPath); }

    Pixel handleCentre (const View& view, int handle) const { return centreOf (view.tiltHandlePaths[handle]); }

    GestureCounter::Count gesture (const juce::String& id) const { return (*counter) (id); }
    int gesturesBegun() const { return counter->totalBegun(); }

    std::unique_ptr<GestureCounter> counter;
    Pixel pressedAt;
};

// The elevation a side-view arrow drag gives for an angle past the press,
// before folding: whole degrees, halves to even.
double foldedElevation (double degrees)
{
    double d = std::nearbyint (degrees);
    if (d < 0.0)
        d += 360.0;
    else if (d > 360.0)
        d -= 360.0;
    if (d > 90.0 && d < 180.0)
        d = 90.0;
    else if (d >= 180.0 && d < 270.0)
        d = 270.0;
    return d;
}
} // namespace

//==============================================================================
// Hover

TEST_F (Mouse, HoverFadesThePopUpInForEachNewTargetAndOutOverEmptySpace)
{
    auto& v = *top;
    const auto onL = insideOutline (v, 0);
    const auto onLs = insideOutline (v, 3);
    const auto empty = emptySpot (v);

    move (v, empty);
    EXPECT_EQ (v.fadeState, View::Hidden) << "empty space leaves Hidden as it is";

    move (v, onL);
    EXPECT_EQ (v.fadeState, View::FadingIn);
    EXPECT_EQ (v.fadeAlpha, 0.0f);
    EXPECT_EQ (v.popupBeam, 0);

    // Further moves inside L restart nothing, fading in or shown.
    for (auto state : { View::FadingIn, View::Shown })
    {
        v.fadeState = state;
        v.fadeAlpha = 0.6f;
        move (v, onL + Pixel (1, 0));
        EXPECT_EQ (v.fadeState, state);
        EXPECT_EQ (v.fadeAlpha, 0.6f);
        EXPECT_EQ (v.popupBeam, 0);
    }

    move (v, onLs);
    EXPECT_EQ (v.fadeState, View::FadingIn);
    EXPECT_EQ (v.fadeAlpha, 0.0f);
    EXPECT_EQ (v.popupBeam, 3);

    for (auto state : { View::FadingIn, View::Shown })
    {
        v.fadeState = state;
        move (v, empty);
        EXPECT_EQ (v.fadeState, View::FadingOut);
    }

    v.fadeAlpha = 0.45f;
    move (v, onLs);
    EXPECT_EQ (v.fadeState, View::FadingIn) << "back onto Ls while fading out: a new fade";
    EXPECT_EQ (v.fadeAlpha, 0.0f);
    EXPECT_EQ (v.popupBeam, 3);
}

TEST_F (Mouse, TheSideViewsPopUpNamesTheHandleAndTheArrowOnlyWhereNoHandleIs)
{
    auto& v = *side;
    move (v, handleCentre (v, View::handleLR));
    EXPECT_EQ (v.popupHandle, &v.tiltHandlePaths[View::handleLR]);
    EXPECT_FALSE (v.popupArrow);

    move (v, arrowCentre (v));
    EXPECT_TRUE (v.popupArrow);
    EXPECT_EQ (v.popupHandle, nullptr);

    // A handle laid over the arrow's own bounds hides it there; the grown
    // margin outside the handle is still the arrow.
    const auto arrow = v.frontArrowPath.getBounds();
    v.tiltHandlePaths[View::handleLsRs].clear();
    v.tiltHandlePaths[View::handleLsRs].addRectangle (arrow);
    move (v, arrowCentre (v));
    EXPECT_EQ (v.popupHandle, &v.tiltHandlePaths[View::handleLsRs]);
    EXPECT_FALSE (v.popupArrow);

    move (v, (arrow.getTopLeft() - juce::Point<float> (3.0f, 3.0f)).roundToInt());
    EXPECT_EQ (v.popupHandle, nullptr);
    EXPECT_TRUE (v.popupArrow);
}

//==============================================================================
// Rotation and elevation

// Set through the parameters, the values are not in the state tree yet,
// which still holds the defaults (elevation 0): the reset lands all the same.
TEST_F (Mouse, AltClickResetsRotationAndElevationAndBeginsNothing)
{
    set (ParamIds::globalRotation, 0.25f);
    set (ParamIds::globalElevation, 30.0f / 360.0f);
    paintBoth();
    ASSERT_NEAR (juce::radiansToDegrees (top->rotation), 90.0f, 1.0e-4f);

    {
        const ScopedAlt alt;
        stroke (*top, emptySpot (*top), { emptySpot (*top) + Pixel (20, 0) });
        stroke (*side, pixelAt (*side, 200.0, 50.0), { pixelAt (*side, 250.0, 50.0) });
    }

    EXPECT_EQ (value (ParamIds::globalRotation), 0.0f);
    EXPECT_EQ (value (ParamIds::globalElevation), 0.0f);
    EXPECT_EQ (gesturesBegun(), 0);
}

TEST_F (Mouse, ShiftDragsTheArrowInStepsOfFiveDegrees)
{
    // Degrees past the press truncated toward zero, and the rotation they
    // snap to; a negative angle rounds toward zero.
    const std::pair<int, int> cases[] = { { 40, 40 }, { 41, 40 }, { 42, 40 },  { 43, 45 },
                                          { 44, 45 }, { 95, 95 }, { 98, 100 }, { -13, 350 } };
    for (auto [past, expected] : cases)
    {
        SCOPED_TRACE (past);
        // The angle past the press is negative only when the drag crosses
        // 12 o'clock anticlockwise from a press left of it.
        auto from = arrowCentre (*top);
        if (past < 0)
            from.x = (int) std::floor (top->circleCentre.x) - 2;
        ASSERT_TRUE (top->isOverFrontArrow (from.toFloat()));
        const auto to = past >= 0 ? pixelPast (*top, from, past, past + 1) : pixelPast (*top, from, past - 1, past);
        stroke (*top, from, { to }, shift);
        EXPECT_NEAR (value (ParamIds::globalRotation), expected / 360.0f, 1.0e-6f);
        EXPECT_EQ (gesture (ParamIds::globalRotation).ended, gesture (ParamIds::globalRotation).begun);
        set (ParamIds::globalRotation, 0.0f);
        paintBoth();
    }
}

TEST_F (Mouse, TheSideArrowSetsTheElevationOutsideTheRearHalf)
{
    // From 3 o'clock at elevation 0 to 6, 7:30, 9, 12 and 1 o'clock.
    const std::pair<double, double> targets[] = {
        { 180.0, 90.0 }, { 225.0, 90.0 }, { 270.0, 270.0 }, { 0.0, 270.0 }, { 30.0, 300.0 }
    };
    auto& v = *side;
    const auto from = arrowCentre (v);
    ASSERT_NEAR (angleOf (v, from), 90.0, 1.0);

    press (v, from);
    for (auto [clock, roughly] : targets)
    {
        SCOPED_TRACE (clock);
        const auto to = pixelAt (v, clock, 120.0);
        drag (v, to);
        const double expected = foldedElevation (angleOf (v, to) - angleOf (v, from));
        EXPECT_NEAR (expected, roughly, 1.0);
        EXPECT_NEAR (value (ParamIds::globalElevation), expected / 360.0, 1.0e-6);
    }
    release (v, pixelAt (v, 30.0, 120.0));
    EXPECT_EQ (gesture (ParamIds::globalElevation).begun, 1);

    // With Shift, 33.x degrees past the press snap to 35 and 32.x to 30.
    for (auto [past, expected] : { std::pair<int, float> { 33, 35.0f }, { 32, 30.0f } })
    {
        set (ParamIds::globalElevation, 0.0f);
        paintBoth();
        stroke (v, arrowCentre (v), { pixelPast (v, arrowCentre (v), past, past + 1) }, shift);
        EXPECT_NEAR (value (ParamIds::globalElevation), expected / 360.0f, 1.0e-6f) << past;
    }
}

TEST_F (Mouse, DragAnglesRoundHalvesToEven)
{
    const std::pair<float, float> cases[] = { { 0.5f, 0.0f },   { 1.5f, 2.0f },     { 2.5f, 2.0f },  { 44.5f, 44.0f },
                                              { 45.5f, 46.0f }, { 359.5f, 360.0f }, { -0.5f, 0.0f }, { 3.25f, 3.0f } };
    for (auto [in, out] : cases)
        EXPECT_EQ (View::roundedHalfToEven (in), out) << in;

    top->setGlobalRotation (View::roundedHalfToEven (359.5f), true);
    EXPECT_EQ (top->rotation, 0.0f);
    EXPECT_EQ (value (ParamIds::globalRotation), 1.0f);
}

//==============================================================================
// Widths, patterns and beam widths

TEST_F (Mouse, CtrlDragsChangeThePatternByAtMostAStep)
{
    set (ParamIds::ls_rs_Polar, 0.5f);
    const auto from = insideOutline (*top, 3);

    press (*top, from, ctrl);
    drag (*top, from + Pixel (30, 0), ctrl);
    EXPECT_NEAR (value (ParamIds::ls_rs_Polar), 0.45f, 1.0e-6f);
    drag (*top, from + Pixel (30, 30), ctrl);
    EXPECT_NEAR (value (ParamIds::ls_rs_Polar), 0.40f, 1.0e-6f);
    drag (*top, from + Pixel (30, 26), ctrl);
    EXPECT_NEAR (value (ParamIds::ls_rs_Polar), 0.42f, 1.0e-6f);
    release (*top, from + Pixel (30, 26), ctrl);
    EXPECT_EQ (gesture (ParamIds::ls_rs_Polar).begun, 1);
}

TEST_F (Mouse, CtrlDragsEditTheBeamWidthWhileTheBeamformerIsOn)
{
    for (bool beamForming : { false, true })
    {
        SCOPED_TRACE (beamForming ? "beamformer on" : "beamformer off");
        set (ParamIds::beamFormingOn, beamForming ? 1.0f : 0.0f);
        paintBoth();
        ASSERT_EQ (processor->beamFormingActive.load(), beamForming);

        const auto& edited = beamForming ? ParamIds::ls_rs_BeamWidth : ParamIds::ls_rs_Polar;
        const auto& untouched = beamForming ? ParamIds::ls_rs_Polar : ParamIds::ls_rs_BeamWidth;
        const float before = value (edited), other = value (untouched);
        const int editedBegun = gesture (edited).begun, untouchedBegun = gesture (untouched).begun;
        const auto from = insideOutline (*top, 3);
        stroke (*top, from, { from + Pixel (0, -4) }, ctrl);

        EXPECT_NEAR (value (edited), before + 0.02f, 1.0e-6f);
        EXPECT_EQ (value (untouched), other);
        EXPECT_EQ (gesture (edited).begun, editedBegun + 1);
        EXPECT_EQ (gesture (untouched).begun, untouchedBegun);
    }
}

TEST_F (Mouse, PlainDragsSetAPairsWidthFromItsAxis)
{
    // L to 330 degrees: 30 off the front, a width of 60.
    const auto at330 = pixelNear (*top, 330.0, 0.1);
    stroke (*top, insideOutline (*top, 0), { at330 });
    const double e = 360.0 - angleOf (*top, at330);
    EXPECT_NEAR ((double) treeValue (*processor, ParamIds::leftRight_Width), 2.0 * e / 180.0, 1.0e-5);
    EXPECT_NEAR (value (ParamIds::leftRight_Width), 60.0f / 180.0f, 1.0e-6f);
    EXPECT_EQ (gesture (ParamIds::leftRight_Width).begun, 1);

    // Ls onto the rear axis: no width.
    paintBoth();
    stroke (*top, insideOutline (*top, 3), { pixelNear (*top, 180.0, 0.2, 140.0) });
    EXPECT_EQ (value (ParamIds::ls_rs_Width), 0.0f);

    // Beyond the view the angle still counts.
    paintBoth();
    stroke (*top, insideOutline (*top, 1), { pixelAt (*top, 90.0, 2000.0) });
    EXPECT_NEAR (value (ParamIds::leftRight_Width), 1.0f, 1.0e-6f);
}

TEST_F (Mouse, DragsThatMustChangeNothingChangeNothing)
{
    const auto untouched = [this] (const char* name, auto&& action)
    {
        SCOPED_TRACE (name);
        const auto before = proctest::allValues (*processor);
        const int begun = gesturesBegun();
        action();
        EXPECT_EQ (proctest::allValues (*processor), before);
        EXPECT_EQ (gesturesBegun(), begun);
    };

    untouched ("a plain drag on the centre beam",
               [&] { stroke (*top, insideOutline (*top, 2), { insideOutline (*top, 2) + Pixel (-40, 10) }); });
    untouched ("a plain drag on empty space",
               [&] { stroke (*top, emptySpot (*top), { emptySpot (*top) + Pixel (30, 30) }); });

    for (int format : { BaseAudioProcessor::OutMono, BaseAudioProcessor::OutBFormatFuMa })
    {
        setFormat (format);
        paintBoth();
        ASSERT_GT (top->polars.size(), 0);
        // B-format's outlines nest: take the first beam with a pixel of its own.
        int beam = 0;
        while (beam < top->polars.size() - 1 && ! firstInside (*top, beam).has_value())
            ++beam;
        const auto from = insideOutline (*top, beam);
        untouched (formatName (format), [&] { stroke (*top, from, { from + Pixel (40, 40) }); });
    }
}

TEST_F (Mouse, CtrlDragsWithoutABeamEditTheCentresPatternInsideAGesture)
{
    struct Case
    {
        const char* name;
        int format;
        bool beamForming;
        bool onTheCentreBeam;
        const juce::String& edited;
    };

    const Case cases[] = {
        { "5.1, the centre beam", BaseAudioProcessor::Out5_1, false, true, ParamIds::centre_Polar },
        { "5.1, empty space", BaseAudioProcessor::Out5_1, false, false, ParamIds::centre_Polar },
        { "5.1, empty space, beamformer on", BaseAudioProcessor::Out5_1, true, false, ParamIds::centre_BeamWidth },
        { "Stereo, empty space", BaseAudioProcessor::OutStereo, false, false, ParamIds::centre_Polar },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setFormat (c.format);
        set (ParamIds::beamFormingOn, c.beamForming ? 1.0f : 0.0f);
        paintBoth();
        const float before = value (c.edited);
        const int begun = gesture (c.edited).begun;
        const auto from = c.onTheCentreBeam ? insideOutline (*top, 2) : emptySpot (*top);

        stroke (*top, from, { from + Pixel (0, -4), from + Pixel (0, -8) }, ctrl);
        EXPECT_NEAR (value (c.edited), before + 0.04f, 1.0e-6f);
        EXPECT_EQ (gesture (c.edited).begun, begun + 1);
    }
}

// The parameter, not the lagging state tree, is what an increment adds to.
TEST_F (Mouse, IncrementsStartFromTheParametersCurrentValue)
{
    processor->valueTreeState.getParameter (ParamIds::ls_rs_Polar)->setValueNotifyingHost (0.2f);
    ASSERT_NE ((double) treeValue (*processor, ParamIds::ls_rs_Polar), 0.2) << "the tree should lag";
    const auto from = insideOutline (*top, 3);
    stroke (*top, from, { from + Pixel (0, -4) }, ctrl);
    EXPECT_NEAR (value (ParamIds::ls_rs_Polar), 0.22f, 1.0e-6f);
}

//==============================================================================
// Tilts

TEST_F (Mouse, HandleDragsSetTheTiltByQuadrant)
{
    struct Case
    {
        const char* where;
        double clock;
    };

    // Front handle (L.R): 12, 3, 6 o'clock; upper and lower left.
    const Case cases[] = { { "12 o'clock", 0.0 },
                           { "3 o'clock", 90.0 },
                           { "6 o'clock", 180.0 },
                           { "upper left", 315.0 },
                           { "lower left", 225.0 } };
    const double expected[] = { 1.0, 0.5, 0.0, 1.0, 0.0 };

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        SCOPED_TRACE (cases[i].where);
        set (ParamIds::leftRight_Tilt, 0.5f);
        paintBoth();
        const auto to = pixelNear (*side, cases[i].clock, 0.3, 100.0);
        stroke (*side, handleCentre (*side, View::handleLR), { to });

        // From the pixel's own angle, where the quadrant rules leave it.
        const double a = angleBetween (angleOf (*side, to), 0.0);
        const double t = a < -90.0 ? 0.0 : a < 0.0 ? 1.0 : 1.0 - std::abs (a) / 180.0;
        EXPECT_NEAR (t, expected[i], 0.01);
        EXPECT_NEAR (value (ParamIds::leftRight_Tilt), t, 0.5 / 180.0 + 1.0e-6);
    }
    EXPECT_EQ (gesture (ParamIds::leftRight_Tilt).begun, (int) std::size (cases));
}

TEST_F (Mouse, HeightHandlesStayAtOrAboveTheHorizon)
{
    setFormat (BaseAudioProcessor::Out5_1_2);
    paintBoth();

    // Below the horizon in front: max(0.5, t).
    stroke (*side, handleCentre (*side, View::handleFluFru), { pixelAt (*side, 135.0, 100.0) });
    EXPECT_EQ ((double) treeValue (*processor, ParamIds::flu_fru_Tilt), 0.5);
    EXPECT_EQ (value (ParamIds::flu_fru_Tilt), 0.5f);

    // Lower left: 0 is written, which the parameter's range makes 0.5; the
    // tree holds it once the state object flushes.
    set (ParamIds::flu_fru_Tilt, 0.75f);
    paintBoth();
    stroke (*side, handleCentre (*side, View::handleFluFru), { pixelAt (*side, 225.0, 100.0) });
    EXPECT_EQ ((double) treeValue (*processor, ParamIds::flu_fru_Tilt), 0.0);
    EXPECT_EQ (value (ParamIds::flu_fru_Tilt), 0.5f);
    const auto state = processor->valueTreeState.copyState();
    EXPECT_EQ ((double) treeValue (*processor, ParamIds::flu_fru_Tilt), 0.5);
}

// Hover and press both take the last handle that contains the position:
// the one drawn on top.
TEST_F (Mouse, OverlappingHandlesResolveToTheOneOnTop)
{
    setFormat (BaseAudioProcessor::Out7_1_4);
    set (ParamIds::flu_fru_Tilt, 1.0f);
    set (ParamIds::rlu_rru_Tilt, 1.0f);
    paintBoth();
    const auto at = handleCentre (*side, View::handleFluFru);
    ASSERT_TRUE (side->tiltHandlePaths[View::handleRluRru].contains (at.toFloat()));

    move (*side, at);
    EXPECT_EQ (side->popupHandle, &side->tiltHandlePaths[View::handleRluRru]);

    const float fluFru = value (ParamIds::flu_fru_Tilt);
    stroke (*side, at, { pixelAt (*side, 300.0, 100.0) });
    EXPECT_LT (value (ParamIds::rlu_rru_Tilt), 1.0f);
    EXPECT_EQ (value (ParamIds::flu_fru_Tilt), fluFru);
    EXPECT_EQ (gesture (ParamIds::rlu_rru_Tilt).begun, 1);
    EXPECT_EQ (gesture (ParamIds::flu_fru_Tilt).begun, 0);
}

//==============================================================================
// Gestures and stale targets

TEST_F (Mouse, GesturesStayBalancedWhateverThePressesDo)
{
    const auto onL = insideOutline (*top, 0);

    // An Alt-press, a Ctrl-press on empty space, Ctrl toggled mid-drag.
    {
        const ScopedAlt alt;
        stroke (*top, arrowCentre (*top), { arrowCentre (*top) + Pixel (20, 0) });
    }
    stroke (*top, emptySpot (*top), { emptySpot (*top) + Pixel (0, -6) }, ctrl);
    EXPECT_EQ (gesture (ParamIds::centre_Polar).begun, 1);

    press (*top, onL);
    drag (*top, onL + Pixel (-5, 0));
    drag (*top, onL + Pixel (-5, -6), ctrl);
    drag (*top, onL + Pixel (-10, -6));
    release (*top, onL + Pixel (-10, -6));
    EXPECT_EQ (gesture (ParamIds::leftRight_Width).begun, 1);
    EXPECT_EQ (gesture (ParamIds::leftRight_Polar).begun, 1);

    // A second release ends nothing.
    const int begunBefore = gesturesBegun();
    release (*top, onL);
    EXPECT_EQ (gesturesBegun(), begunBefore);

    // A press on an outline and on the arrow at once edits only the
    // rotation.
    top->frontArrowPath.clear();
    top->frontArrowPath.addTriangle (onL.toFloat() + juce::Point<float> (0.0f, -4.0f),
                                     onL.toFloat() + juce::Point<float> (-4.0f, 4.0f),
                                     onL.toFloat() + juce::Point<float> (4.0f, 4.0f));
    const float width = value (ParamIds::leftRight_Width);
    stroke (*top, onL, { pixelAt (*top, angleOf (*top, onL) + 30.0, 120.0) });
    EXPECT_EQ (value (ParamIds::leftRight_Width), width);
    EXPECT_NE (value (ParamIds::globalRotation), 1.0f);
    EXPECT_EQ (gesture (ParamIds::leftRight_Width).begun, 1);
    EXPECT_EQ (gesture (ParamIds::globalRotation).begun, 1);
}

TEST_F (Mouse, EveryPressFindsItsOwnTargets)
{
    // Hover the arrow, then Alt-press and drag: the rotation stays 0.
    const auto arrow = arrowCentre (*top);
    move (*top, arrow);
    ASSERT_TRUE (top->arrowHover);
    {
        const ScopedAlt alt;
        press (*top, arrow);
    }
    drag (*top, pixelPast (*top, arrow, 40, 41));
    release (*top, pixelPast (*top, arrow, 40, 41));
    EXPECT_EQ (top->rotation, 0.0f);

    // Hover the arrow, then press on L without a move: only the width.
    move (*top, arrow);
    const float rotation = value (ParamIds::globalRotation);
    stroke (*top, insideOutline (*top, 0), { pixelNear (*top, 320.0, 0.2) });
    EXPECT_EQ (value (ParamIds::globalRotation), rotation);
    EXPECT_NEAR (value (ParamIds::leftRight_Width), 80.0f / 180.0f, 1.0f / 180.0f);
    EXPECT_EQ (gesture (ParamIds::globalRotation).begun, 0);
}

// Each drag is undone in one step when it has a transaction of its own.
TEST_F (Mouse, OneUndoRestoresTheValueFromBeforeADrag)
{
    struct Case
    {
        const char* name;
        View* view;
        std::function<Pixel()> from;
        std::function<std::vector<Pixel>()> to;
        int flags;
        const juce::String& id;
    };

    const Case cases[] = {
        { "rotation", top.get(), [&] { return arrowCentre (*top); },
          [&]
          {
              return std::vector<Pixel> { pixelPast (*top, arrowCentre (*top), 20, 21),
                                          pixelPast (*top, arrowCentre (*top), 50, 51) };
          },
          0, ParamIds::globalRotation },
        { "width", top.get(), [&] { return insideOutline (*top, 0); },
          [&] {
              return std::vector<Pixel> { pixelAt (*top, 340.0, 120.0), pixelAt (*top, 300.0, 120.0) };
          },
          0, ParamIds::leftRight_Width },
        { "pattern", top.get(), [&] { return insideOutline (*top, 3); },
          [&] {
              return std::vector<Pixel> { insideOutline (*top, 3) + Pixel (0, 8),
                                          insideOutline (*top, 3) + Pixel (0, 16) };
          },
          ctrl, ParamIds::ls_rs_Polar },
        { "tilt", side.get(), [&] { return handleCentre (*side, View::handleLR); },
          [&] {
              return std::vector<Pixel> { pixelAt (*side, 60.0, 100.0), pixelAt (*side, 30.0, 100.0) };
          },
          0, ParamIds::leftRight_Tilt },
        { "elevation", side.get(), [&] { return arrowCentre (*side); },
          [&] {
              return std::vector<Pixel> { pixelAt (*side, 60.0, 100.0), pixelAt (*side, 40.0, 100.0) };
          },
          0, ParamIds::globalElevation },
    };

    auto& undo = processor->undoManager;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        paintBoth();
        const float before = value (c.id);
        undo.beginNewTransaction();
        press (*c.view, c.from(), c.flags);
        for (auto p : c.to())
            drag (*c.view, p, c.flags);
        release (*c.view, c.to().back(), c.flags);
        undo.beginNewTransaction();
        ASSERT_NE (value (c.id), before);

        EXPECT_TRUE (undo.undo());
        EXPECT_EQ (value (c.id), before);
    }
}
