// What the two views paint, recorded with the GUI kit's recording context
// and probed on sentinel-filled software images: B-format's figures, Mono's
// line, the height beams' dashes, the width and tilt pop-ups with their arcs,
// arrowheads and texts, the head pictures, the tilt handles, the front arrow,
// and the pixels of a line, the horizon and a fill.
#include "editor/FreeTypeFaces.h"
#include "tests/display/display_fixture.h"

using namespace displaytest;
using namespace QuonColourScheme;

namespace
{
const juce::String degree = juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));

juce::Point<float> direction (double degrees)
{
    const double a = degrees * pi / 180.0;
    return { (float) std::sin (a), (float) -std::cos (a) };
}

std::vector<guitest::RecordedFill> fillsOfColour (const guitest::RecordingContext& r, juce::Colour colour)
{
    std::vector<guitest::RecordedFill> found;
    for (const auto& f : r.fills)
        if (! f.isImage && f.colour() == colour)
            found.push_back (f);
    return found;
}

const guitest::GlyphRun* runWithText (const guitest::RecordingContext& r, const juce::String& text)
{
    for (const auto& run : r.runs)
        if (run.text() == text)
            return &run;
    return nullptr;
}

// A text drawn centred in the box, in Roboto Regular at 0.95 x its height.
void expectTextInBox (const guitest::RecordingContext& r, const juce::String& text, juce::Rectangle<float> box,
                      juce::uint8 alpha)
{
    SCOPED_TRACE ("text " + text.toStdString());
    const auto* run = runWithText (r, text);
    ASSERT_NE (run, nullptr);
    EXPECT_NEAR (run->height(), 0.95f * box.getHeight(), 1.0e-4f);
    const auto* face = dynamic_cast<FreeTypeTypeface*> (run->typeface.get());
    ASSERT_NE (face, nullptr) << run->typefaceName();
    EXPECT_EQ (face->getEntryName(), "Roboto Regular");
    EXPECT_EQ (run->colour(), juce::Colours::white.withAlpha (alpha));
    const auto bounds = run->bounds();
    EXPECT_NEAR (bounds.getCentreX(), box.getCentreX(), 0.5f);
    EXPECT_GE (bounds.getY(), box.getY() - 1.0f);
    EXPECT_LE (bounds.getBottom(), box.getBottom() + 1.0f);
}

// The image transform of the head picture (the one image drawn): centre,
// scale and turn.
void expectHead (const guitest::RecordingContext& r, const View& view, double turnDegrees)
{
    const auto found = std::find_if (r.fills.begin(), r.fills.end(), [] (auto& f) { return f.isImage; });
    ASSERT_NE (found, r.fills.end());
    EXPECT_EQ (std::count_if (r.fills.begin(), r.fills.end(), [] (auto& f) { return f.isImage; }), 1);
    const auto& head = *found;
    EXPECT_NEAR (head.colour().getFloatAlpha(), 0.85f, 0.003f);
    const auto& t = head.transform;
    EXPECT_NEAR (juce::Point<float> (240.0f, 286.0f).transformedBy (t).getDistanceFrom (view.circleCentre), 0.0f,
                 1.0e-3f);
    const auto origin = juce::Point<float>().transformedBy (t);
    const auto xAxis = juce::Point<float> (1.0f, 0.0f).transformedBy (t) - origin;
    EXPECT_NEAR (xAxis.getDistanceFromOrigin(), 279.0f / 1250.0f, 1.0e-5f);
    EXPECT_NEAR (angleBetween (std::atan2 (xAxis.y, xAxis.x) * 180.0 / pi, turnDegrees), 0.0, 1.0e-3);
}

// Angular span (degrees, clockwise from the first) that points cover as
// seen from c, and whether angle a lies within it.
struct Span
{
    double from = 0, width = 0;
    bool contains (double a) const
    {
        double d = std::fmod (a - from + 720.0, 360.0);
        return d <= width + 1.0e-6;
    }
};

// The smallest clockwise span containing every point's angle.
Span spanOf (const std::vector<juce::Point<float>>& points, juce::Point<float> c)
{
    std::vector<double> angles;
    for (auto p : points)
        angles.push_back (screenAngle (c, p));
    std::sort (angles.begin(), angles.end());
    // The largest gap between neighbours is where the span is not.
    double gap = 360.0 - angles.back() + angles.front();
    size_t after = 0;
    for (size_t i = 1; i < angles.size(); ++i)
        if (angles[i] - angles[i - 1] > gap)
        {
            gap = angles[i] - angles[i - 1];
            after = i;
        }
    return { angles[after], 360.0 - gap };
}

// The arrowheads of a pop-up's arc of this radius: triangles in the arc's
// colour with their tips on it.
std::vector<std::vector<juce::Point<float>>> arrowheads (const guitest::RecordingContext& r, juce::Colour colour,
                                                         juce::Point<float> centre, float radius)
{
    std::vector<std::vector<juce::Point<float>>> heads;
    for (const auto& f : fillsOfColour (r, colour))
    {
        const auto points = pathPoints (f.path, f.transform);
        if (points.size() == 3 && std::abs (points[0].getDistanceFrom (centre) - radius) < 0.05f)
            heads.push_back (points);
    }
    return heads;
}

// JUCE's software blend of a colour over an opaque pixel, within 1.
juce::Colour over (juce::Colour below, juce::Colour above)
{
    return below.overlaidWith (above);
}

class Paint : public Views
{
protected:
    juce::Image paintedImage (View& view)
    {
        auto image = guitest::sentinelImage (viewSize, viewSize);
        juce::Graphics g (image);
        view.paintEntireComponent (g, false);
        return image;
    }

    // Whether a pixel's neighbourhood is free of everything but what a
    // probe looks for: no outline, fill or head picture touches it.
    bool clearOfPolarsAndHead (View& view, int x, int y, int margin)
    {
        const auto box = juce::Rectangle<float> ((float) (x - margin), (float) (y - margin), (float) (2 * margin + 1),
                                                 (float) (2 * margin + 1));
        for (const auto& polar : view.polars)
            if (polar.path.intersectsLine ({ box.getTopLeft(), box.getBottomRight() })
                || polar.path.intersectsLine ({ box.getTopRight(), box.getBottomLeft() })
                || polar.path.contains (box.getCentre()))
                return false;
        return headIsClearAt (view, box);
    }

    bool headIsClearAt (View& view, juce::Rectangle<float> box)
    {
        const float scale = view.circleBounds.getHeight() / 1250.0f;
        const auto toImage = juce::AffineTransform::translation (-240.0f, -286.0f)
                                 .scaled (scale)
                                 .rotated (view.viewMode == View::TopView ? view.rotation : view.elevation)
                                 .translated (view.circleCentre)
                                 .inverted();
        const auto& head = view.headImage;
        for (float y = box.getY(); y <= box.getBottom(); y += 0.5f)
            for (float x = box.getX(); x <= box.getRight(); x += 0.5f)
            {
                const auto p = juce::Point<float> (x, y).transformedBy (toImage);
                for (int dy = -2; dy <= 2; ++dy)
                    for (int dx = -2; dx <= 2; ++dx)
                    {
                        const int ix = (int) p.x + dx, iy = (int) p.y + dy;
                        if (ix >= 0 && iy >= 0 && ix < head.getWidth() && iy < head.getHeight()
                            && head.getPixelAt (ix, iy).getAlpha() != 0)
                            return false;
                    }
            }
        return true;
    }
};
} // namespace

//==============================================================================
// Formats

TEST_F (Paint, BFormatShowsOnlyItsFigureAndTheHead)
{
    setFormat (BaseAudioProcessor::OutBFormatAmbiX);
    const float d = 0.625f * viewSize / 2.0f;
    ASSERT_NEAR (d, 108.44f, 0.01f);

    const auto plan = recordPaint (*top);
    ASSERT_EQ (plan->fills.size(), 5u);
    for (int b = 0; b < 4; ++b)
    {
        EXPECT_EQ (plan->fills[(size_t) b].colour(), Quon_Gold);
        // Four circles of diameter d around the centre inside one of 2 d,
        // stroked 1 px wide.
        EXPECT_EQ (subPathCount (plan->fills[(size_t) b].path), 10);
        EXPECT_NEAR (plan->fills[(size_t) b].bounds.getWidth(), 2.0f * d + 1.0f, 0.01f);
    }
    ASSERT_TRUE (plan->fills.back().isImage);
    expectHead (*plan, *top, 0.0);
    EXPECT_TRUE (top->frontArrowPath.isEmpty());

    const auto profile = recordPaint (*side);
    ASSERT_EQ (profile->fills.size(), 2u);
    EXPECT_EQ (profile->fills[0].colour(), Quon_Gold);
    EXPECT_EQ (subPathCount (profile->fills[0].path), 4);
    EXPECT_NEAR (profile->fills[0].bounds.getWidth(), d + 1.0f, 0.01f);
    EXPECT_NEAR (profile->fills[0].bounds.getHeight(), 2.0f * d + 1.0f, 0.01f);
    ASSERT_TRUE (profile->fills.back().isImage);
    expectHead (*profile, *side, 0.0);
    EXPECT_TRUE (side->frontArrowPath.isEmpty());
}

TEST_F (Paint, MonoShowsOneLongerCentreBeam)
{
    setFormat (BaseAudioProcessor::OutMono);
    const auto r = recordPaint (*top);
    const auto lines = fillsOfColour (*r, Col_CentrePolar.darker (0.4f));
    ASSERT_EQ (lines.size(), 1u);
    // (0.27 H - 0.25 x 0.22 H) x 1.09 at the default pattern 0.75.
    EXPECT_NEAR (lines[0].bounds.getHeight(), (0.27f * 347.0f - 0.25f * 0.22f * 347.0f) * 1.09f, 0.01f);
    EXPECT_NEAR (lines[0].bounds.getHeight(), 81.3f, 0.05f);
    EXPECT_NEAR (lines[0].bounds.getWidth(), 1.5f, 0.01f);
    EXPECT_EQ (fillsOfColour (*r, Col_CentrePolar).size(), 2u); // the outline, the arrow
}

TEST_F (Paint, FiveOneTwoHeightBeamsAreDashed)
{
    setFormat (BaseAudioProcessor::Out5_1_2);
    ASSERT_EQ (top->numBeams, 7);
    const auto r = recordPaint (*top);

    const auto outlines = fillsOfColour (*r, Col_flu_fru_Polar);
    const auto lines = fillsOfColour (*r, Col_flu_fru_Polar.darker (0.4f));
    ASSERT_EQ (outlines.size(), 2u);
    ASSERT_EQ (lines.size(), 2u);

    const float full = 0.222f * 347.0f + 0.055f * 347.0f * 0.25f;
    for (int k = 0; k < 2; ++k)
    {
        const int beam = 5 + k;
        EXPECT_LT (
            outlines[(size_t) k].bounds.getCentre().getDistanceFrom (top->polars[beam].path.getBounds().getCentre()),
            0.5f);
        EXPECT_GT (subPathCount (lines[(size_t) k].path), 5);
        float reach = 0.0f;
        const auto axis = direction (top->beamAzimuths[beam]);
        for (auto p : pathPoints (lines[(size_t) k].path))
            reach = juce::jmax (reach, (p - top->circleCentre).x * axis.x + (p - top->circleCentre).y * axis.y);
        EXPECT_LE (reach, 0.88f * full + 0.01f);
        EXPECT_GE (reach, 0.88f * full - 3.01f);
    }
}

//==============================================================================
// Width pop-up

TEST_F (Paint, WidthArcOfTheSidePairGoesAroundTheBack)
{
    setFormat (BaseAudioProcessor::Out5_1);
    set (ParamIds::ls_rs_Width, 140.0f / 180.0f);
    ASSERT_NEAR (top->beamAzimuths[3], -110.0f, 1.0e-3f);
    top->popupBeam = 3;
    top->fadeState = View::Shown;
    top->fadeAlpha = 1.0f;

    const auto r = recordPaint (*top);
    std::vector<juce::Point<float>> arcPoints;
    for (const auto& f : fillsOfColour (*r, Col_LsRsPolar))
        if (f.bounds.getWidth() > 20.0f && f.bounds.getCentre().getDistanceFrom (top->circleCentre) < 60.0f
            && std::abs (pathPoints (f.path, f.transform).front().getDistanceFrom (top->circleCentre) - 58.99f) < 1.0f)
            arcPoints = pathPoints (f.path, f.transform);
    ASSERT_FALSE (arcPoints.empty());

    for (auto p : arcPoints)
        EXPECT_NEAR (p.getDistanceFrom (top->circleCentre), 0.17f * 347.0f, 0.51f);

    const auto span = spanOf (arcPoints, top->circleCentre);
    EXPECT_NEAR (span.from, 110.0, 0.5);
    EXPECT_NEAR (span.width, 140.0, 0.5);
    EXPECT_TRUE (span.contains (180.0));

    // Heads 1.5 k = 10.04 px wide, their tips at the arc's ends, pointing
    // away from it (their bases lie over the arc).
    const auto heads = arrowheads (*r, Col_LsRsPolar, top->circleCentre, 58.99f);
    ASSERT_EQ (heads.size(), 2u);
    std::vector<double> tipAngles;
    for (const auto& head : heads)
    {
        const auto tip = head[0];
        EXPECT_NEAR (tip.getDistanceFrom (top->circleCentre), 58.99f, 0.01f);
        EXPECT_NEAR (head[1].getDistanceFrom (head[2]), 1.5f * 0.024f * 279.0f, 0.01f);
        const auto base = (head[1] + head[2]) / 2.0f;
        EXPECT_NEAR (base.getDistanceFrom (tip), 0.024f * 279.0f, 0.01f);
        EXPECT_TRUE (span.contains (screenAngle (top->circleCentre, base)));
        tipAngles.push_back (screenAngle (top->circleCentre, tip));
    }
    std::sort (tipAngles.begin(), tipAngles.end());
    EXPECT_NEAR (tipAngles[0], 110.0, 0.01);
    EXPECT_NEAR (tipAngles[1], 250.0, 0.01);
}

// Which side the arc takes depends on where the sound field faces: a pair
// spanning exactly 180 degrees goes through its own front.
TEST_F (Paint, WidthArcFollowsTheFacing)
{
    set (ParamIds::leftRight_Width, 1.0f);

    for (const float rotation : { 1.0f, 0.5f })
    {
        SCOPED_TRACE (rotation);
        set (ParamIds::globalRotation, rotation);
        top->popupBeam = 0;
        top->fadeState = View::Shown;
        top->fadeAlpha = 1.0f;
        const auto r = recordPaint (*top);

        const auto heads = arrowheads (*r, Col_LRPolar, top->circleCentre, 58.99f);
        ASSERT_EQ (heads.size(), 2u);
        std::vector<juce::Point<float>> arcPoints;
        for (const auto& f : fillsOfColour (*r, Col_LRPolar))
        {
            const auto points = pathPoints (f.path, f.transform);
            if (points.size() > 3 && std::abs (points.front().getDistanceFrom (top->circleCentre) - 58.99f) < 1.0f)
                arcPoints = points;
        }
        ASSERT_FALSE (arcPoints.empty());
        const auto span = spanOf (arcPoints, top->circleCentre);
        EXPECT_NEAR (span.width, 180.0, 0.5);
        EXPECT_TRUE (span.contains (rotation == 1.0f ? 0.0 : 180.0));
        EXPECT_FALSE (span.contains (rotation == 1.0f ? 180.0 : 0.0));
    }
}

TEST_F (Paint, WidthPopupNamesThePairAndItsWidth)
{
    setFormat (BaseAudioProcessor::Out5_1);
    top->popupBeam = 0;
    top->fadeState = View::Shown;
    top->fadeAlpha = 1.0f;

    auto r = recordPaint (*top);
    ASSERT_EQ (r->runs.size(), 2u);
    expectTextInBox (*r, "L.R", { 140.25f, 154.5f, 66.5f, 19.0f }, 0xff);
    expectTextInBox (*r, "90" + degree, { 140.25f, 173.5f, 66.5f, 19.0f }, 0xff);

    // Part way in, texts and arc carry the fade's byte.
    top->fadeAlpha = 0.45f;
    r = recordPaint (*top);
    expectTextInBox (*r, "L.R", { 140.25f, 154.5f, 66.5f, 19.0f }, 115);
    EXPECT_EQ (arrowheads (*r, Col_LRPolar.withAlpha ((juce::uint8) 115), top->circleCentre, 58.99f).size(), 2u);

    // The centre has no width: nothing at all.
    top->popupBeam = 2;
    r = recordPaint (*top);
    EXPECT_TRUE (r->runs.empty());
    top->popupBeam = -1;
    const auto withoutPopup = recordPaint (*top);
    top->popupBeam = 2;
    EXPECT_EQ (recordPaint (*top)->fills.size(), withoutPopup->fills.size());

    // The rotation pop-up shows the parameter's own text.
    top->popupArrow = true;
    top->fadeAlpha = 1.0f;
    set (ParamIds::globalRotation, 0.125f);
    r = recordPaint (*top);
    const auto text =
        processor->valueTreeState.getParameter (ParamIds::globalRotation)->getCurrentValueAsText() + degree;
    EXPECT_EQ (text, "45" + degree);
    expectTextInBox (*r, text, { 140.25f, 161.625f, 66.5f, 23.75f }, 0xff);

    // Nothing at all once faded out.
    top->fadeAlpha = 0.0f;
    EXPECT_TRUE (recordPaint (*top)->runs.empty());
}

//==============================================================================
// Side view

TEST_F (Paint, HandlesWithTheirLinesInTheirPairsColours)
{
    setFormat (BaseAudioProcessor::Out7_1_4);
    const auto r = recordPaint (*side);
    const juce::Colour colours[] = { Col_LRPolar, Col_LsRsPolar, Col_RLsRRsPolar, Col_flu_fru_Polar,
                                     Col_rlu_rru_Polar };

    for (int h = 0; h < 5; ++h)
    {
        SCOPED_TRACE ("handle " + std::to_string (h));
        const auto fills = fillsOfColour (*r, colours[h]);
        ASSERT_EQ (fills.size(), 2u);
        const auto& line = fills[0];
        const auto& handle = fills[1];
        EXPECT_EQ (handle.bounds, side->tiltHandlePaths[h].getBounds());
        EXPECT_EQ (subPathCount (line.path) > 1, h >= View::handleFluFru);

        // The line runs from the centre to the handle's centre.
        const auto target = side->tiltHandlePaths[h].getBounds().getCentre();
        float reach = 0.0f;
        for (auto p : pathPoints (line.path, line.transform))
            reach = juce::jmax (reach, p.getDistanceFrom (side->circleCentre));
        EXPECT_LE (reach, target.getDistanceFrom (side->circleCentre) + 0.6f);
        EXPECT_GE (reach, target.getDistanceFrom (side->circleCentre) - 3.6f);
    }

    // The front arrow at 3 o'clock, the head upright.
    EXPECT_NEAR (angleBetween (screenAngle (side->circleCentre, pathPoints (side->frontArrowPath).front()), 90.0), 0.0,
                 0.01);
    expectHead (*r, *side, 0.0);
}

TEST_F (Paint, TiltPopupDrawsItsArcOnlyBeyondATenthOfARadian)
{
    setFormat (BaseAudioProcessor::Out5_1);
    side->popupHandle = &side->tiltHandlePaths[View::handleLR];
    side->fadeState = View::Shown;
    side->fadeAlpha = 1.0f;

    struct Row
    {
        float degreesFromNeutral;
        bool arc;
    };

    for (const Row row :
         { Row { 5.0f, false }, Row { 6.0f, true }, Row { -6.0f, true }, Row { 0.0f, false }, Row { 60.0f, true } })
    {
        SCOPED_TRACE (row.degreesFromNeutral);
        // Front pair: 180 - 180 t from the neutral 90.
        set (ParamIds::leftRight_Tilt, 0.5f - row.degreesFromNeutral / 180.0f);
        const auto r = recordPaint (*side);

        EXPECT_EQ (arrowheads (*r, Col_LRPolar, side->circleCentre, 0.25f * 347.0f).size(), row.arc ? 2u : 0u);
        ASSERT_EQ (r->runs.size(), 2u);
        EXPECT_NE (runWithText (*r, "L.R"), nullptr);
        const auto text =
            processor->valueTreeState.getParameter (ParamIds::leftRight_Tilt)->getCurrentValueAsText() + degree;
        expectTextInBox (*r, text, { 140.25f, 173.5f, 66.5f, 19.0f }, 0xff);

        // The pair's neutral line: 90 degrees, darker.
        const auto lines = fillsOfColour (*r, Col_LRPolar.darker (0.4f));
        ASSERT_EQ (lines.size(), 1u);
        EXPECT_NEAR (lines[0].bounds.getWidth(), 0.96f * 347.0f / 2.0f, 0.01f);
    }
}

TEST_F (Paint, TheSideViewTurnsWithTheElevation)
{
    setFormat (BaseAudioProcessor::Out5_1);
    set (ParamIds::globalElevation, 30.0f / 360.0f);
    side->popupHandle = &side->tiltHandlePaths[View::handleLsRs];
    side->fadeState = View::Shown;
    side->fadeAlpha = 1.0f;
    set (ParamIds::ls_rs_Tilt, 0.75f); // 45 degrees above the rear

    const auto r = recordPaint (*side);
    expectHead (*r, *side, 30.0);
    EXPECT_NEAR (angleBetween (screenAngle (side->circleCentre, pathPoints (side->frontArrowPath).front()), 120.0), 0.0,
                 0.01);

    // The arc from the handle (315 + 30) to the neutral (270 + 30).
    const auto heads = arrowheads (*r, Col_LsRsPolar, side->circleCentre, 0.25f * 347.0f);
    ASSERT_EQ (heads.size(), 2u);
    std::vector<double> tips;
    for (const auto& head : heads)
    {
        EXPECT_NEAR (head[0].getDistanceFrom (side->circleCentre), 0.25f * 347.0f, 0.01f);
        tips.push_back (screenAngle (side->circleCentre, head[0]));
    }
    std::sort (tips.begin(), tips.end());
    EXPECT_NEAR (tips[0], 300.0, 0.01);
    EXPECT_NEAR (tips[1], 345.0, 0.01);
}

//==============================================================================
// The front arrow

TEST_F (Paint, FrontArrowFollowsTheRotationAndBrightensWhenHovered)
{
    set (ParamIds::globalRotation, 0.25f);
    auto r = recordPaint (*top);
    const float b = 0.03f * 279.0f;
    const auto tip = top->circleCentre + direction (90.0) * (0.89f * 173.0f + 1.25f * b);
    EXPECT_TRUE (pathPoints (top->frontArrowPath).front().getDistanceFrom (tip) < 0.01f);
    EXPECT_EQ (fillsOfColour (*r, Col_LRPolar).size(), 3u); // two outlines, the arrow

    top->arrowHover = true;
    r = recordPaint (*top);
    EXPECT_EQ (fillsOfColour (*r, Col_LRPolar.brighter (0.4f)).size(), 1u);
    expectHead (*r, *top, 90.0);

    setFormat (BaseAudioProcessor::Out5_1);
    top->arrowHover = false;
    EXPECT_EQ (fillsOfColour (*recordPaint (*top), Col_CentrePolar).size(), 2u); // the centre's outline, the arrow
}

//==============================================================================
// Pixels

// On a sentinel-filled image: a beam line's pixel in the darker beam colour
// where nothing else covers it, the horizon at alpha 0x7f, and an outline's
// fill at alpha 0x19.
TEST_F (Paint, PixelsOfALineTheHorizonAndAFill)
{
    const auto image = paintedImage (*top);
    const auto sentinel = juce::Colour (0xff123456);
    ASSERT_EQ (top->numBeams, 2);

    // The L beam at -45 degrees: pixels (k, k) have their centres on it.
    const float length = 0.27f * 347.0f - 0.25f * 0.22f * 347.0f;
    int lineProbes = 0;
    for (int k = 100; k < 173; ++k)
    {
        const float along = (173.5f - (k + 0.5f)) * std::sqrt (2.0f);
        if (along < 2.0f || along > length - 2.0f || ! clearOfPolarsAndHead (*top, k, k, 1))
            continue;
        GUITEST_EXPECT_PIXEL (image, k, k, Col_LRPolar.darker (0.4f), 1);
        ++lineProbes;
    }
    EXPECT_GT (lineProbes, 3);

    // The horizon's right arm, row 173, beyond the head and the outlines.
    int horizonProbes = 0;
    for (int x = 240; x < 330; ++x)
        if (clearOfPolarsAndHead (*top, x, 173, 2))
        {
            GUITEST_EXPECT_PIXEL (image, x, 173, over (sentinel, Col_Graticules.withAlpha ((juce::uint8) 0x7f)), 1);
            ++horizonProbes;
        }
    EXPECT_GT (horizonProbes, 20);

    // Inside the R outline, away from its stroke and from the line.
    const auto& outline = top->polars[1].path;
    int fillProbes = 0;
    for (int y = 60; y < 170; y += 3)
        for (int x = 180; x < 320; x += 3)
        {
            const auto box = juce::Rectangle<float> ((float) x - 2.0f, (float) y - 2.0f, 5.0f, 5.0f);
            bool inside = true;
            for (auto corner : { box.getTopLeft(), box.getTopRight(), box.getBottomLeft(), box.getBottomRight() })
                inside = inside && outline.contains (corner);
            if (! inside || outline.intersectsLine ({ box.getTopLeft(), box.getBottomRight() })
                || outline.intersectsLine ({ box.getTopRight(), box.getBottomLeft() })
                || top->polars[0].path.contains (box.getCentre())
                || std::abs ((float) x + 0.5f - 173.5f - (173.5f - (float) y - 0.5f)) < 4.0f
                || std::abs (y + 0.5f - 173.5f) < 3.0f || ! headIsClearAt (*top, box))
                continue;
            GUITEST_EXPECT_PIXEL (image, x, y, over (sentinel, Col_LRPolar.withAlpha ((juce::uint8) 0x19)), 1);
            ++fillProbes;
        }
    EXPECT_GT (fillProbes, 10);
}
