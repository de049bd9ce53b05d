// The plan view's beams on a real processor: the tables the processor
// fills, each format's beams as painted (checked against the engine's own
// beam roles, not against the view's tables of groups), the outlines'
// geometry, the beam helpers outside the beams a format has, table bounds,
// the ring sectors against the engine's direction bins, and the processor's
// beam refresh once the plan view is gone.
#include "tests/display/display_fixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

using namespace displaytest;

namespace
{
constexpr int maxBeams = SoundFieldView::maxBeams;

juce::Point<float> direction (double degrees)
{
    const double a = degrees * pi / 180.0;
    return { (float) std::sin (a), (float) -std::cos (a) };
}

// Distance of p from the polyline through points (closed).
float distanceToOutline (juce::Point<float> p, const std::vector<juce::Point<float>>& outline)
{
    float best = 1.0e9f;
    for (size_t i = 0; i < outline.size(); ++i)
    {
        const juce::Line<float> segment (outline[i], outline[(i + 1) % outline.size()]);
        juce::Point<float> nearest;
        best = juce::jmin (best, segment.getDistanceFromPoint (p, nearest));
    }
    return best;
}

// Signed distance of p from the line through c with direction d (unit).
float offAxis (juce::Point<float> p, juce::Point<float> c, juce::Point<float> d)
{
    const auto v = p - c;
    return v.x * d.y - v.y * d.x;
}

float alongAxis (juce::Point<float> p, juce::Point<float> c, juce::Point<float> d)
{
    const auto v = p - c;
    return v.x * d.x + v.y * d.y;
}

// What the engine says a beam is, by its role bits.
enum class Pair
{
    bformat,
    centre,
    front,
    surround,
    rear,
    upperFront,
    upperSurround
};

Pair pairOfRole (int role)
{
    if ((role & (VZ_BEAM_W | VZ_BEAM_X | VZ_BEAM_Y | VZ_BEAM_Z)) != 0)
        return Pair::bformat;
    if ((role & VZ_BEAM_UPPER) != 0)
        return (role & VZ_BEAM_FRONT) != 0 ? Pair::upperFront : Pair::upperSurround;
    if ((role & VZ_BEAM_CENTRE) != 0)
        return Pair::centre;
    if ((role & VZ_BEAM_FRONT) != 0)
        return Pair::front;
    if ((role & VZ_BEAM_REAR) != 0)
        return Pair::rear;
    return Pair::surround;
}

struct PairLook
{
    juce::Colour colour;
    const juce::String* polar;
    const juce::String* beamWidth;
};

PairLook lookOf (Pair pair)
{
    using namespace QuonColourScheme;
    switch (pair)
    {
        case Pair::bformat:
            return { Quon_Gold, &ParamIds::centre_Polar, &ParamIds::centre_BeamWidth };
        case Pair::centre:
            return { Col_CentrePolar, &ParamIds::centre_Polar, &ParamIds::centre_BeamWidth };
        case Pair::front:
            return { Col_LRPolar, &ParamIds::leftRight_Polar, &ParamIds::leftRight_BeamWidth };
        case Pair::surround:
            return { Col_LsRsPolar, &ParamIds::ls_rs_Polar, &ParamIds::ls_rs_BeamWidth };
        case Pair::rear:
            return { Col_RLsRRsPolar, &ParamIds::rls_rrs_Polar, &ParamIds::rls_rrs_BeamWidth };
        case Pair::upperFront:
            return { Col_flu_fru_Polar, &ParamIds::flu_fru_Polar, &ParamIds::flu_fru_BeamWidth };
        case Pair::upperSurround:
            return { Col_rlu_rru_Polar, &ParamIds::rlu_rru_Polar, &ParamIds::rlu_rru_BeamWidth };
    }
    return {};
}

bool isUpper (Pair pair)
{
    return pair == Pair::upperFront || pair == Pair::upperSurround;
}

// Centre and the side pair sit further out and draw longer lines.
bool isWide (Pair pair)
{
    return pair == Pair::centre || pair == Pair::surround;
}

// The roles a separate engine of this format reports.
std::vector<int> engineRoles (int format)
{
    vz_abdec_setup setup {};
    vz_abdec_config config {};
    vz_abdec_defaultconfig (&setup, &config, format);
    setup.outformat = format;
    vz_abdec_handle* engine = nullptr;
    EXPECT_EQ (vz_abdec_init (&engine, &setup, &config), 0);
    vz_abdec_beamid ids[maxBeams] {};
    vz_abdec_beamdir dirs[maxBeams] {};
    const int n = vz_abdec_beamids (engine, &setup, &config, ids, dirs);
    vz_abdec_done (engine);

    std::vector<int> roles;
    for (int b = 0; b < n; ++b)
        roles.push_back (ids[b].role);
    return roles;
}

const juce::String* const polarIds[] = {
    &ParamIds::leftRight_Polar, &ParamIds::centre_Polar,  &ParamIds::ls_rs_Polar,
    &ParamIds::rls_rrs_Polar,   &ParamIds::flu_fru_Polar, &ParamIds::rlu_rru_Polar
};
const juce::String* const beamWidthIds[] = { &ParamIds::leftRight_BeamWidth, &ParamIds::centre_BeamWidth,
                                             &ParamIds::ls_rs_BeamWidth,     &ParamIds::rls_rrs_BeamWidth,
                                             &ParamIds::flu_fru_BeamWidth,   &ParamIds::rlu_rru_BeamWidth };
} // namespace

//==============================================================================
// The tables

TEST_F (Views, TablesDescribeTheInstalledBeams)
{
    ASSERT_EQ (top->numBeams, 2);
    EXPECT_EQ (top->polars.size(), 2);
    EXPECT_NEAR (top->beamAzimuths[0], -45.0f, 1.0e-4f);
    EXPECT_NEAR (top->beamAzimuths[1], 45.0f, 1.0e-4f);

    set (ParamIds::globalRotation, 0.25f);
    EXPECT_NEAR (top->beamAzimuths[0], 45.0f, 1.0e-4f);
    EXPECT_NEAR (top->beamAzimuths[1], 135.0f, 1.0e-4f);
    set (ParamIds::globalRotation, 1.0f);

    setFormat (BaseAudioProcessor::Out5_1);
    set (ParamIds::ls_rs_Width, 140.0f / 180.0f);
    ASSERT_EQ (top->numBeams, 5);
    EXPECT_NEAR (top->beamAzimuths[3], -110.0f, 1.0e-3f);
    EXPECT_NEAR (top->beamAzimuths[4], 110.0f, 1.0e-3f);

    setFormat (BaseAudioProcessor::Out7_1_4);
    ASSERT_EQ (top->numBeams, 11);
    EXPECT_EQ (top->polars.size(), 11);
    for (int b = 0; b < 11; ++b)
    {
        EXPECT_NEAR (top->responseX[b][0], top->responseX[b][360], 1.0e-6f) << b;
        EXPECT_NEAR (top->responseY[b][0], top->responseY[b][360], 1.0e-6f) << b;
        EXPECT_EQ (top->polars[b].beam, b);
    }

    // A smaller format rewrites only its own rows.
    auto before = std::make_unique<float[]> (3 * 9 * SoundFieldView::responsePoints + 9);
    std::memcpy (before.get(), &top->beamAzimuths[2], 9 * sizeof (float));
    std::memcpy (before.get() + 9, top->responseX[2], 9 * sizeof top->responseX[0]);
    setFormat (BaseAudioProcessor::OutStereo);
    EXPECT_EQ (top->numBeams, 2);
    EXPECT_EQ (top->polars.size(), 2);
    EXPECT_EQ (std::memcmp (before.get(), &top->beamAzimuths[2], 9 * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (before.get() + 9, top->responseX[2], 9 * sizeof top->responseX[0]), 0);
}

//==============================================================================
// Each format as painted

// Per format: the beams the engine reports, their roles in the tables, and
// per beam its colour, line length and dash and its outline's colour, read
// from a recorded paint; the horizon and the front arrow from Mono on.
TEST_F (Views, EveryFormatPaintsItsBeams)
{
    // Distinct patterns per pair make every line length tell its pair.
    const float patterns[] = { 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.1f };
    for (int k = 0; k < 6; ++k)
    {
        set (*polarIds[k], patterns[k]);
        set (*beamWidthIds[k], 1.0f - patterns[k]);
    }

    const float h = (float) viewSize;

    for (const bool beamForming : { false, true })
        for (int format = 0; format < 10; ++format)
        {
            SCOPED_TRACE (std::string (formatName (format)) + (beamForming ? ", beamforming" : ""));
            setFormat (format);
            set (ParamIds::beamFormingOn, beamForming ? 1.0f : 0.0f);
            ASSERT_EQ (processor->beamFormingActive.load(), beamForming);

            const auto roles = engineRoles (format);
            ASSERT_EQ (top->numBeams, (int) roles.size());
            ASSERT_EQ (top->polars.size(), (int) roles.size());
            for (size_t b = 0; b < roles.size(); ++b)
                EXPECT_EQ (top->beamRoles[b], roles[b]) << b;

            const auto recorder = recordPaint (*top);
            const auto& fills = recorder->fills;
            const bool bFormat = format < BaseAudioProcessor::OutMono;
            const int n = (int) roles.size();
            size_t next = 0;

            for (int b = 0; b < n; ++b)
            {
                SCOPED_TRACE ("beam " + std::to_string (b));
                const Pair pair = pairOfRole (roles[(size_t) b]);
                const auto look = lookOf (pair);

                if (bFormat)
                {
                    ASSERT_LT (next, fills.size());
                    EXPECT_EQ (fills[next].colour(), QuonColourScheme::Quon_Gold);
                    // The figure's outer circle, 2 d = 216.875 across, stroked 1 px.
                    EXPECT_NEAR (fills[next].bounds.getWidth(), 2.0f * 0.625f * h / 2.0f + 1.0f, 0.01f);
                    EXPECT_EQ (fills[next].bounds.getCentre(), top->circleCentre);
                    ++next;
                    continue;
                }

                const float p = proctest::valueOf (*processor, beamForming ? *look.beamWidth : *look.polar);
                const float r = 1.0f - p;
                float length = beamForming                               ? (0.14f * r + 0.41f) * h / 2.0f
                               : format <= BaseAudioProcessor::OutStereo ? 0.27f * h - std::abs (r - 0.5f) * 0.22f * h
                                                                         : 0.222f * h + 0.055f * h * r;
                if (isUpper (pair))
                    length *= 0.88f;
                if (isWide (pair))
                    length *= 1.09f;

                ASSERT_LT (next + 1, fills.size());
                const auto& line = fills[next];
                const auto& outline = fills[next + 1];
                next += 2;

                EXPECT_EQ (line.colour(), look.colour.darker (0.4f));
                EXPECT_EQ (outline.colour(), look.colour);

                const auto axis = direction (top->beamAzimuths[b]);
                float reach = 0.0f, lateral = 0.0f;
                for (auto point : pathPoints (line.path, line.transform))
                {
                    reach = juce::jmax (reach, alongAxis (point, top->circleCentre, axis));
                    lateral = juce::jmax (lateral, std::abs (offAxis (point, top->circleCentre, axis)));
                }

                const bool dashed = isUpper (pair);
                EXPECT_EQ (subPathCount (line.path) > 1, dashed);
                EXPECT_NEAR (lateral, 0.75f, 0.01f);
                if (dashed)
                {
                    EXPECT_LE (reach, length + 0.01f);
                    EXPECT_GE (reach, length - 3.01f);
                }
                else
                {
                    EXPECT_NEAR (reach, length, 0.01f);
                }
            }

            // The horizon, then the fills, then the arrow, from Mono on.
            const auto horizon = QuonColourScheme::Col_Graticules.withAlpha ((juce::uint8) 0x7f);
            const bool hasHorizon =
                std::any_of (fills.begin(), fills.end(), [&] (auto& f) { return f.colour() == horizon; });
            EXPECT_EQ (hasHorizon, ! bFormat);
            EXPECT_EQ (top->frontArrowPath.isEmpty(), bFormat);

            if (! bFormat)
            {
                ASSERT_LT (next + (size_t) n + 1, fills.size());
                EXPECT_EQ (fills[next].colour(), horizon);
                for (int b = 0; b < n; ++b)
                {
                    const auto& fill = fills[next + 1 + (size_t) b];
                    EXPECT_EQ (fill.colour(),
                               lookOf (pairOfRole (roles[(size_t) b])).colour.withAlpha ((juce::uint8) 0x19))
                        << b;
                    EXPECT_EQ (fill.bounds, top->polars[b].path.getBounds()) << b;
                }
                next += (size_t) n + 1;
                const auto arrowColour = format == BaseAudioProcessor::OutStereo ? QuonColourScheme::Col_LRPolar
                                                                                 : QuonColourScheme::Col_CentrePolar;
                EXPECT_EQ (fills[next].colour(), arrowColour);
                ++next;
            }

            // Last the head picture, and nothing else.
            ASSERT_EQ (next + 1, fills.size());
            EXPECT_TRUE (fills[next].isImage);
        }
}

TEST_F (Views, EngineRolesOfSomeFormats)
{
    EXPECT_EQ (engineRoles (BaseAudioProcessor::Out5_1), (std::vector<int> { 0x4, 0x4, 0x2, 0x8, 0x8 }));
    EXPECT_EQ (engineRoles (BaseAudioProcessor::Out7_1_4),
               (std::vector<int> { 0x4, 0x4, 0x2, 0x8, 0x8, 0x10, 0x10, 0x24, 0x24, 0x28, 0x28 }));
    EXPECT_EQ (engineRoles (BaseAudioProcessor::OutBFormatFuMa), (std::vector<int> { 0x80, 0x100, 0x200, 0x400 }));

    setFormat (BaseAudioProcessor::Out7_1_4);
    EXPECT_EQ (std::vector<int> (top->beamRoles, top->beamRoles + 11), engineRoles (BaseAudioProcessor::Out7_1_4));
}

//==============================================================================
// Outline geometry

// Each outline is the beam's response curve, scaled and moved out along the
// beam's axis: solving for the scale and the moved centre from two of its
// points, every point fits; the moved centre lies on the axis, at the
// distance and scale its pair's rules give; the outline is its own mirror
// image about the axis; and its farthest point from the moved centre lies
// on the axis.
TEST_F (Views, OutlinesAreTheResponsesMovedAlongTheirAxes)
{
    const float half = viewSize / 2.0f;
    const float patterns[] = { 0.2f, 0.4f, 0.6f, 0.8f, 1.0f, 0.1f };
    for (int k = 0; k < 6; ++k)
        set (*beamWidthIds[k], patterns[k]);

    for (const bool beamForming : { false, true })
        for (const int format : { 0, 2, 3, 4, 6, 8, 9 })
            for (const float rotation : { 1.0f, 0.125f, 0.6f })
            {
                SCOPED_TRACE (std::string (formatName (format)) + (beamForming ? ", beamforming" : "") + ", rotation "
                              + std::to_string (rotation));
                setFormat (format);
                set (ParamIds::beamFormingOn, beamForming ? 1.0f : 0.0f);
                set (ParamIds::globalRotation, rotation);
                const auto roles = engineRoles (format);
                ASSERT_EQ (top->polars.size(), (int) roles.size());

                for (int b = 0; b < top->polars.size(); ++b)
                {
                    SCOPED_TRACE ("beam " + std::to_string (b));
                    const auto points = pathPoints (top->polars[b].path);
                    ASSERT_EQ (points.size(), 361u);

                    const auto unit = [&] (int j)
                    { return juce::Point<float> (top->responseY[b][j], -top->responseX[b][j]); };
                    const float scale = points[0].getDistanceFrom (points[90]) / unit (0).getDistanceFrom (unit (90));
                    const auto moved = points[0] - unit (0) * scale;

                    for (int j = 0; j < 361; ++j)
                        ASSERT_LT (points[(size_t) j].getDistanceFrom (moved + unit (j) * scale), 0.01f) << j;

                    const Pair pair = pairOfRole (roles[(size_t) b]);
                    float k1 = 0.55f, k2 = 0.225f;
                    if (pair == Pair::bformat)
                    {
                        k1 = 0.0f;
                        k2 = 0.62f;
                    }
                    else
                    {
                        if (isUpper (pair))
                        {
                            k1 = 0.5f;
                            k2 = 0.21f;
                        }
                        if (isWide (pair) || format == BaseAudioProcessor::OutMono)
                            k1 = 0.6f;
                        if (beamForming)
                        {
                            const float q = 0.15f * proctest::valueOf (*processor, *lookOf (pair).beamWidth);
                            k1 -= q;
                            k2 += q;
                        }
                    }

                    const auto axis = direction (top->beamAzimuths[b]);
                    EXPECT_NEAR (scale / half, k2, 1.0e-4f);
                    EXPECT_NEAR (alongAxis (moved, top->circleCentre, axis) / half, k1, 1.0e-4f);
                    EXPECT_NEAR (offAxis (moved, top->circleCentre, axis), 0.0f, 0.01f);

                    // B-format's outlines are the four channels' own
                    // patterns, centred, with no beam axis to mirror about.
                    if (pair == Pair::bformat)
                        continue;

                    float farthest = 0.0f;
                    juce::Point<float> tip;
                    for (auto point : points)
                    {
                        const auto v = point - moved;
                        const auto mirrored =
                            point - juce::Point<float> (axis.y, -axis.x) * (2.0f * offAxis (point, moved, axis));
                        ASSERT_LT (distanceToOutline (mirrored, points), 0.5f) << point.toString();
                        if (v.getDistanceFromOrigin() > farthest)
                        {
                            farthest = v.getDistanceFromOrigin();
                            tip = point;
                        }
                    }
                    EXPECT_LT (std::abs (offAxis (tip, moved, axis)), 0.5f);
                }
            }
}

// Stereo beams lie at the rotation plus and minus half the pair's width,
// and so do their outlines.
TEST_F (Views, StereoBeamsFollowWidthAndRotation)
{
    for (const float width : { 0.0f, 0.25f, 0.5f, 1.0f })
        for (const float rotation : { 1.0f, 0.25f, 0.5f, 0.75f, 0.1f })
        {
            SCOPED_TRACE ("width " + std::to_string (width) + ", rotation " + std::to_string (rotation));
            set (ParamIds::leftRight_Width, width);
            set (ParamIds::globalRotation, rotation);
            ASSERT_EQ (top->polars.size(), 2);

            for (int b = 0; b < 2; ++b)
            {
                const double expected = 360.0 * rotation + (b == 0 ? -90.0 : 90.0) * width;
                EXPECT_NEAR (angleBetween (top->beamAzimuths[b], expected), 0.0, 1.0e-3) << b;

                const auto points = pathPoints (top->polars[b].path);
                const auto unit = juce::Point<float> (top->responseY[b][0], -top->responseX[b][0]);
                const float scale = points[0].getDistanceFrom (points[90])
                                    / unit.getDistanceFrom ({ top->responseY[b][90], -top->responseX[b][90] });
                const auto moved = points[0] - unit * scale;
                EXPECT_NEAR (angleBetween (screenAngle (top->circleCentre, moved), expected), 0.0, 0.01) << b;
            }
        }
}

//==============================================================================
// Beams a format does not have, and table bounds

TEST_F (Views, HelpersKnowNoBeamOutsideTheFormat)
{
    for (int k = 0; k < 6; ++k)
        set (*polarIds[k], 0.2f);

    for (const int format :
         { BaseAudioProcessor::Out5_1_2, BaseAudioProcessor::Out5_1_4, BaseAudioProcessor::Out7_1_4 })
    {
        SCOPED_TRACE (formatName (format));
        setFormat (format);
        const int n = top->numBeams;

        for (const int beam : { -1, n, 11, 20, -1000 })
        {
            SCOPED_TRACE ("beam " + std::to_string (beam));
            EXPECT_EQ (top->speakerGroup (beam), View::noGroup);
            EXPECT_EQ (top->widthParamForBeam (beam), juce::String());
            EXPECT_EQ (top->polarParamForBeam (beam), juce::String());
            EXPECT_EQ (top->polarValueForBeam (beam), 1.0f);
            EXPECT_EQ (top->partnerBeam (beam), -1);

            // A pop-up on such a beam draws nothing.
            top->popupBeam = beam;
            top->fadeAlpha = 1.0f;
            top->fadeState = View::Shown;
            const auto recorder = recordPaint (*top);
            EXPECT_TRUE (recorder->runs.empty());
        }

        // Inside the format every beam has its pair's pattern.
        for (int beam = 0; beam < n; ++beam)
            EXPECT_FLOAT_EQ (top->polarValueForBeam (beam), 0.2f) << beam;
    }
}

TEST_F (Views, NoMoreThanTwentyRowsAreRead)
{
    setFormat (BaseAudioProcessor::Out7_1_4);

    top->numBeams = 25;
    top->createPolars();
    EXPECT_EQ (top->polars.size(), maxBeams);
    recordPaint (*top);

    top->numBeams = -3;
    top->createPolars();
    EXPECT_TRUE (top->polars.isEmpty());
    top->numBeams = 1 << 30;
    const auto recorder = recordPaint (*top);

    // Beyond the horizon, arrow and head nothing is drawn: no beams.
    EXPECT_EQ (recorder->fills.size(), 3u);
}

// An engine without beams for the view leaves no outline and no beam drawn.
TEST_F (Views, WithoutBeamsNothingIsDrawnPerBeam)
{
    const int real = processor->engineSetup.nbeams;
    processor->engineSetup.nbeams = maxBeams + 5;
    processor->updateBeams();
    processor->engineSetup.nbeams = real;

    EXPECT_EQ (top->numBeams, 0);
    EXPECT_TRUE (top->polars.isEmpty());
    const auto recorder = recordPaint (*top);
    EXPECT_EQ (recorder->fills.size(), 3u);
}

//==============================================================================
// The ring sectors against the engine's direction bins

// A plane wave from a direction lands in the engine's bin for it; the
// plan-view sector of that bin is centred at the source's clockwise azimuth
// on screen, the side-view sector of its circle bin at 90 degrees minus its
// elevation (front at 3 o'clock, up at 12, behind at 9).
TEST_F (Views, SectorsShowTheEnginesBinsWhereTheSoundComesFrom)
{
    set (ParamIds::inputFormat, (float) BaseAudioProcessor::InBFormatFuMa);
    processor->prepareToPlay (48000.0, 480);
    processor->applyPendingChangesNow();

    struct Source
    {
        double azimuth;   // counter-clockwise, left positive
        double elevation; // up positive
        bool checkAzimuth;
    };

    const Source sources[] = { { 0, 0, true },   { 45, 0, true },  { 90, 0, true },
                               { -90, 0, true }, { 135, 0, true }, { 180, 0, true },
                               { 0, 45, false }, { 0, 90, false }, { 180, 45, false } };

    for (const auto& source : sources)
    {
        SCOPED_TRACE ("source " + std::to_string (source.azimuth) + "/" + std::to_string (source.elevation));
        processor->prepareToPlay (48000.0, 480);

        const double phi = source.azimuth * pi / 180.0, eps = source.elevation * pi / 180.0;
        juce::Random random (17);
        juce::AudioBuffer<float> buffer (12, 480);

        for (int block = 0; block < 100; ++block)
        {
            buffer.clear();
            for (int i = 0; i < 480; ++i)
            {
                const float s = 0.1f * (2.0f * random.nextFloat() - 1.0f);
                buffer.setSample (0, i, (float) (s / std::sqrt (2.0)));
                buffer.setSample (1, i, (float) (s * std::cos (phi) * std::cos (eps)));
                buffer.setSample (2, i, (float) (s * std::sin (phi) * std::cos (eps)));
                buffer.setSample (3, i, (float) (s * std::sin (eps)));
            }
            proctest::processBlock (*processor, buffer);
        }

        vz_abdec_diagnostics d {};
        {
            const juce::ScopedLock lock (processor->getCallbackLock());
            vz_abdec_getdiagnostics (processor->engine, &d);
        }
        ASSERT_EQ (processor->engineSetup.nbins, 72);

        const auto argmax = [] (const float* h) { return (int) (std::max_element (h, h + 72) - h); };
        const auto sectorCentre = [] (const View& view, int sector)
        {
            const auto edge = view.visualisation.sectorEdges[sector];
            return screenAngle (view.visualisation.ringCentre, (edge.getStart() + edge.getEnd()) / 2.0f);
        };

        if (source.checkAzimuth)
        {
            EXPECT_NEAR (angleBetween (sectorCentre (*top, argmax (d.azimuthhist)), -source.azimuth), 0.0, 5.01);
        }

        // Front-up-back angle on the circle, then its screen angle; a source
        // straight to a side has none.
        if (std::abs (source.azimuth) == 90.0)
            continue;
        const double onCircle = std::abs (source.azimuth) > 90.0 ? 180.0 - source.elevation : source.elevation;
        EXPECT_NEAR (angleBetween (sectorCentre (*side, argmax (d.circlehist)), 90.0 - onCircle), 0.0, 5.01);
    }
}

//==============================================================================
// Without a plan view

// Once the plan view is gone the processor's beam refresh returns at once,
// even while another thread holds both processor locks: it takes neither
// and asks the engine nothing. (Only a broken refresh would wait, and then
// for the helper's bounded hold.)
TEST_F (Views, WithoutThePlanViewTheBeamRefreshReturnsAtOnce)
{
    top.reset();
    ASSERT_EQ (processor->topViewComponent, nullptr);

    std::atomic<bool> held { false }, release { false };
    std::thread holder (
        [&]
        {
            const juce::ScopedLock records (processor->recordsLock);
            const juce::ScopedLock callback (processor->getCallbackLock());
            held = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
            while (! release.load() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            held = false;
        });

    while (! held.load())
        std::this_thread::yield();

    processor->updateBeams();
    side->setSize (200, 200); // its layout asks for a refresh too
    const bool returnedWhileHeld = held.load();
    release = true;
    holder.join();

    EXPECT_TRUE (returnedWhileHeld);
}
