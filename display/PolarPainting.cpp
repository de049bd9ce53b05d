// What the sound-field views paint over their energy ring: the plan view's
// beams, outlines, B-format figure, horizon, front arrow, head and the width
// and rotation pop-ups; the side view's tilt handles, arrow, head and the
// tilt and elevation pop-ups. Also the beam outlines built after each beam
// update, and the per-beam helpers both use.
//
// Beams are grouped by speaker: 0 L, 1 R, 2 C, 3 Ls, 4 Rs, 5 Rls, 6 Rrs,
// 7 Flu, 8 Fru, 9 Rlu, 10 Rru; 7..10 are the height groups. 5.1.2 and 5.1.4
// list their height beams where 7.1 has its rear pair, hence their tables.
#include "display/PolarComponent.h"

#include <cmath>

namespace
{
using View = SurroundDisplayComponent;
using namespace QuonColourScheme;

// Size of the tables indexed by beam. Code that indexes them checks the beam against this first; a
// valid beam beyond it counts as group 2 and has no partner.
constexpr int numGroupedBeams = 11;

bool isHeightGroup (int group)
{
    return group >= 7 && group <= 10;
}

// C, Ls and Rs: their outlines sit further out and their lines are longer.
bool isWideGroup (int group)
{
    return group == 2 || group == 3 || group == 4;
}

// A range test, so it relies on the enum keeping the formats with left and right pairs in one
// unbroken run from OutStereo to Out7_1_4.
bool hasPairs (int format)
{
    return format >= BaseAudioProcessor::OutStereo && format <= BaseAudioProcessor::Out7_1_4;
}

// Angle 0 points up the screen and grows clockwise, because y runs downward: pi / 2 gives the
// offset (1, 0) times the radius, which is to the right.
juce::Point<float> atAngle (juce::Point<float> centre, float radians, float radius)
{
    return centre + juce::Point<float> (std::sin (radians), -std::cos (radians)) * radius;
}

// The pattern parameter of a group's pair: the beam width while the
// beamformer is on, the polar pattern otherwise.
const juce::String& patternParamOfGroup (int group, bool beamForming)
{
    // The default serves groups 0 and 1. It would also take noGroup, so the callers deal with that
    // before they get here.
    switch (group)
    {
        case 2:
            return beamForming ? ParamIds::centre_BeamWidth : ParamIds::centre_Polar;
        case 3:
        case 4:
            return beamForming ? ParamIds::ls_rs_BeamWidth : ParamIds::ls_rs_Polar;
        case 5:
        case 6:
            return beamForming ? ParamIds::rls_rrs_BeamWidth : ParamIds::rls_rrs_Polar;
        case 7:
        case 8:
            return beamForming ? ParamIds::flu_fru_BeamWidth : ParamIds::flu_fru_Polar;
        case 9:
        case 10:
            return beamForming ? ParamIds::rlu_rru_BeamWidth : ParamIds::rlu_rru_Polar;
        default:
            return beamForming ? ParamIds::leftRight_BeamWidth : ParamIds::leftRight_Polar;
    }
}

void strokeLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, const juce::PathStrokeType& stroke,
                 bool dashed)
{
    juce::Path line;
    line.startNewSubPath (from);
    line.lineTo (to);

    if (! dashed)
    {
        g.strokePath (line, stroke);
        return;
    }

    static const float dashes[] = { 3.0f, 3.0f };
    juce::Path dashedLine;
    // The dashed stroke comes back as an outline that already has the line's thickness, three
    // units on and three off. It is therefore filled; stroking it would draw the edges of the
    // dashes.
    stroke.createDashedStroke (dashedLine, line, dashes, 2);
    g.fillPath (dashedLine);
}

// Built through CharPointer_UTF8 because a plain char literal passed to juce::String is expected
// to be ASCII.
const juce::String degreeSign = juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
} // namespace

//==============================================================================
// Beam helpers

int SurroundDisplayComponent::beamCount() const noexcept
{
    // Clamped because this count is the loop bound and the range check for the per-beam arrays
    // such as beamAzimuths.
    return juce::jlimit (0, maxBeams, numBeams);
}

int SurroundDisplayComponent::outFormat() const noexcept
{
    return processor.installedOutFormat.load (std::memory_order_relaxed);
}

bool SurroundDisplayComponent::beamFormingOn() const noexcept
{
    return processor.beamFormingActive.load (std::memory_order_relaxed);
}

// Turns a beam's index into its speaker group. In 5.1.2 beam 5 is group 7, while in 7.1 beam 5 is
// group 5; in 5.1.4 beam 7 is group 9. A beam outside the current count gives noGroup, which
// callers must test before they use the result as an index.
int SurroundDisplayComponent::speakerGroup (int beam) const
{
    if (beam < 0 || beam >= beamCount())
        return noGroup;

    static const int groups512[numGroupedBeams] = { 0, 1, 2, 3, 4, 7, 8, 7, 8, 9, 10 };
    static const int groups514[numGroupedBeams] = { 0, 1, 2, 3, 4, 7, 8, 9, 10, 9, 10 };

    switch (outFormat())
    {
        case BaseAudioProcessor::Out5_1_2:
            return beam < numGroupedBeams ? groups512[beam] : 2;
        case BaseAudioProcessor::Out5_1_4:
            return beam < numGroupedBeams ? groups514[beam] : 2;
        case BaseAudioProcessor::OutStereo:
        case BaseAudioProcessor::Out5_1:
        case BaseAudioProcessor::Out7_1:
        case BaseAudioProcessor::Out7_1_2:
        case BaseAudioProcessor::Out7_1_4:
            return beam < numGroupedBeams ? beam : 2;
        default:
            // Mono and B-format have no pairs, so a valid beam there is treated as the centre. The
            // offsets in createPolars count on this.
            return 2;
    }
}

// The format decides first and the group only after that, since B-format beams also report group 2
// and would otherwise take the centre's colour. White is left for a beam without a group.
juce::Colour SurroundDisplayComponent::beamColour (int beam) const
{
    const int f = outFormat();

    if (f < BaseAudioProcessor::OutMono)
        return Quon_Gold;

    if (f == BaseAudioProcessor::OutMono || f > BaseAudioProcessor::Out7_1_4)
        return Col_CentrePolar;

    switch (speakerGroup (beam))
    {
        case 0:
        case 1:
            return Col_LRPolar;
        case 2:
            return Col_CentrePolar;
        case 3:
        case 4:
            return Col_LsRsPolar;
        case 5:
        case 6:
            return Col_RLsRRsPolar;
        case 7:
        case 8:
            return Col_flu_fru_Polar;
        case 9:
        case 10:
            return Col_rlu_rru_Polar;
        default:
            return juce::Colours::white;
    }
}

// Indexed by beam, not by group. That works for 5.1.2 and 5.1.4 too, because the two halves of a
// pair are neighbours there as well: beams 5 and 6 are groups 7 and 8, and partners[5] is 6. The
// centre has no partner and gives -1.
int SurroundDisplayComponent::partnerBeam (int beam) const
{
    static const int partners[numGroupedBeams] = { 1, 0, -1, 4, 3, 6, 5, 8, 7, 10, 9 };

    // speakerGroup rejects negative beams and those beyond the count; the last test keeps larger
    // valid beams from reading past the table.
    if (outFormat() < BaseAudioProcessor::OutStereo || speakerGroup (beam) == noGroup || beam >= numGroupedBeams)
        return -1;

    return partners[beam];
}

// The limits differ by one degree so that a pair exactly 180 apart has a defined side. Facing
// forward, group 0 has limit 180 and 180 > 180 fails, so its arc stays in front; group 3 has limit
// 179 and goes around the back. Facing backwards swaps the two.
float SurroundDisplayComponent::widthArcLimit (int group) const
{
    // Which side of 180 a pair's arc may span before it goes around the
    // back depends on whether the sound field faces backwards.
    static const float normal[] = { 180, 180, 180, 179, 179, 179, 179, 180, 180 };
    static const float turned[] = { 179, 179, 179, 180, 180, 180, 180, 179, 179 };
    constexpr int rows = (int) std::size (normal);

    // Rounded to whole degrees so that tiny float errors at 90 or 270 do not flip the result; both
    // of those count as facing forward.
    const float rotationDegrees = std::round (juce::radiansToDegrees (rotation));
    const bool facingBack = rotationDegrees > 90.0f && rotationDegrees < 270.0f;
    // A negative group must not index the tables, so it borrows the centre's row.
    const int row = group < 0 ? 2 : group;

    // The tables end at group 8. Groups 9 and 10 are handled here with the same limits as the rows
    // for groups 3 to 6.
    if (row >= rows)
        return facingBack ? 180.0f : 179.0f;

    return facingBack ? turned[row] : normal[row];
}

// Falls back to 1 where there is no pattern to look up: in B-format, or for a beam without a
// group.
float SurroundDisplayComponent::polarValueForBeam (int beam) const
{
    const int group = speakerGroup (beam);

    if (outFormat() < BaseAudioProcessor::OutMono || group == noGroup)
        return 1.0f;

    return currentValue (patternParamOfGroup (group, beamFormingOn()));
}

// An empty string means there is no width to show or change, as for the centre or a format without
// pairs. Test for it before looking up the parameter.
juce::String SurroundDisplayComponent::widthParamForBeam (int beam) const
{
    if (! hasPairs (outFormat()))
        return {};

    switch (speakerGroup (beam))
    {
        case 0:
        case 1:
            return ParamIds::leftRight_Width;
        case 3:
        case 4:
            return ParamIds::ls_rs_Width;
        case 5:
        case 6:
            return ParamIds::rls_rrs_Width;
        case 7:
        case 8:
            return ParamIds::flu_fru_Width;
        case 9:
        case 10:
            return ParamIds::rlu_rru_Width;
        default:
            return {};
    }
}

// The answer follows the beamformer's state at the moment of the call, so the same beam can name
// two different parameters over time. Don't hold on to the ID across a switch.
juce::String SurroundDisplayComponent::polarParamForBeam (int beam) const
{
    const int group = speakerGroup (beam);

    if (group == noGroup)
        return {};

    return patternParamOfGroup (group, beamFormingOn());
}

// Compares addresses, not shapes: the pointer must be to an element of tiltHandlePaths itself, and
// a copy of a handle is not found. Null gives -1.
int SurroundDisplayComponent::handleIndexOf (const juce::Path* handle) const noexcept
{
    for (int i = 0; i < numHandles; ++i)
        if (handle == &tiltHandlePaths[i])
            return i;

    return -1;
}

juce::Colour SurroundDisplayComponent::handleColour (int handle)
{
    switch (handle)
    {
        case handleLR:
            return Col_LRPolar;
        case handleLsRs:
            return Col_LsRsPolar;
        case handleRlsRrs:
            return Col_RLsRRsPolar;
        case handleFluFru:
            return Col_flu_fru_Polar;
        case handleRluRru:
            return Col_rlu_rru_Polar;
        default:
            return juce::Colours::white;
    }
}

const juce::String& SurroundDisplayComponent::tiltParamOfHandle (int handle)
{
    // The function returns a reference, so the empty result needs storage that outlives the call.
    static const juce::String none;

    switch (handle)
    {
        case handleLR:
            return ParamIds::leftRight_Tilt;
        case handleLsRs:
            return ParamIds::ls_rs_Tilt;
        case handleRlsRrs:
            return ParamIds::rls_rrs_Tilt;
        case handleFluFru:
            return ParamIds::flu_fru_Tilt;
        case handleRluRru:
            return ParamIds::rlu_rru_Tilt;
        default:
            return none;
    }
}

juce::uint8 SurroundDisplayComponent::alphaByte (float alpha) noexcept
{
    // Written as a negated comparison so that NaN also ends up as 0 and never reaches the cast
    // below, where converting it to int would be undefined.
    if (! (alpha > 0.0f))
        return 0;

    if (alpha >= 1.0f)
        return 255;

    // The factor just under 256 gives the byte values nearly equal shares of the range and cannot
    // overflow: 0.5 gives 127.998 and so 127, and an alpha just below 1 gives 255.
    return (juce::uint8) (int) (255.996f * alpha);
}

juce::String SurroundDisplayComponent::degreesText (const juce::String& paramID) const
{
    if (auto* parameter = processor.valueTreeState.getParameter (paramID))
        return parameter->getCurrentValueAsText() + degreeSign;

    return {};
}

//==============================================================================
// Outlines

void SurroundDisplayComponent::createPolars()
{
    polars.clear();

    const int n = beamCount();
    polars.ensureStorageAllocated (n);

    // One entry per beam is added first, with an empty path, so that the loop below can fill each
    // path in place through a reference.
    for (int b = 0; b < n; ++b)
        polars.add ({ juce::Path(), b });

    const int f = outFormat();
    const bool bFormat = f < BaseAudioProcessor::OutMono;
    const bool beamForming = beamFormingOn();
    const float halfWidth = (float) getWidth() / 2.0f;
    const float halfHeight = (float) getHeight() / 2.0f;

    for (int i = 0; i < n; ++i)
    {
        // k1 moves the outline out toward its beam, k2 scales the response
        // (both in units of the half size).
        float k1 = bFormat ? 0.14f : 0.55f;
        float k2 = bFormat ? 0.57f : 0.225f;
        const int group = speakerGroup (i);

        if (isHeightGroup (group))
        {
            k1 -= 0.05f;
            k2 -= 0.015f;
        }

        if (isWideGroup (group))
            k1 += 0.05f;

        // B-format beams have already gained 0.05 as group 2, so k1 comes to about 0.14 + 0.05 -
        // 0.19 = 0 and the outline sits on the centre, while k2 grows to 0.62.
        if (bFormat)
        {
            k1 -= 0.19f;
            k2 += 0.05f;
        }
        else if (beamForming)
        {
            // What k1 loses k2 gains, so a response of 1 straight along the beam reaches equally
            // far at any width. For L at width 0 that is 0.55 + 0.225, at width 1 it is 0.40 +
            // 0.375, and both make 0.775; only the body gets fatter.
            const float q = 0.15f * polarValueForBeam (i);
            k1 -= q;
            k2 += q;
        }

        const float theta = juce::degreesToRadians (beamAzimuths[i]);
        const float shiftX = std::sin (theta) * k1 * halfWidth;
        const float shiftY = std::cos (theta) * k1 * halfHeight;
        auto& path = polars.getReference (i).path;
        // juce::Path stores a marker and two coordinates per point, hence the three; the extra
        // point leaves room for the start and the close.
        path.preallocateSpace (3 * (responsePoints + 1));

        for (int j = 0; j < responsePoints; ++j)
        {
            // The response's X axis points up the screen and its Y axis to the right, so the two
            // swap places here, and y is subtracted because the screen's y runs downward.
            const float x = halfWidth + responseY[i][j] * k2 * halfWidth + shiftX;
            const float y = halfHeight - responseX[i][j] * k2 * halfHeight - shiftY;

            if (j == 0)
                path.startNewSubPath (x, y);
            else
                path.lineTo (x, y);
        }

        path.closeSubPath();
    }

    // The paint code only reads the finished outlines, so a redraw has to be requested once they
    // have been rebuilt.
    repaint();
}

//==============================================================================
// Painting

void SurroundDisplayComponent::paint (juce::Graphics& g)
{
    if (viewMode == TopView)
        paintTopView (g);
    else
        paintSideView (g);
}

void SurroundDisplayComponent::paintTopView (juce::Graphics& g)
{
    const int f = outFormat();
    const bool beamForming = beamFormingOn();
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    // The outlines were built for the beam count of that moment, and the count may have changed
    // since. Taking the smaller one keeps both polars and beamAzimuths in range.
    const int n = juce::jmin (polars.size(), beamCount());
    const juce::PathStrokeType beamStroke (1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    for (int i = 0; i < n; ++i)
    {
        const float azimuth = juce::degreesToRadians (beamAzimuths[i]);
        const float pattern = polarValueForBeam (i);

        if (f < BaseAudioProcessor::OutMono)
        {
            // At height 400, d is 125: the four small circles have their centres 62.5 from the
            // middle, so they all pass through it, and the large one, 250 across, touches their
            // outer edges.
            const float d = 0.625f * height / 2.0f;
            const auto circle = [this] (float diameter, float dx, float dy)
            { return juce::Rectangle<float> (diameter, diameter).withCentre (circleCentre.translated (dx, dy)); };
            juce::Path figure;
            figure.addEllipse (circle (d, 0.0f, -d / 2.0f));
            figure.addEllipse (circle (d, 0.0f, d / 2.0f));
            figure.addEllipse (circle (d, -d / 2.0f, 0.0f));
            figure.addEllipse (circle (d, d / 2.0f, 0.0f));
            figure.addEllipse (circle (2.0f * d, 0.0f, 0.0f));
            g.setColour (Quon_Gold);
            g.strokePath (figure, juce::PathStrokeType (1.0f));
            continue;
        }

        const float r = 1.0f - pattern;
        float length = 0.0f;

        // With the beamformer on, the line shrinks from 0.55 to 0.41 of the half height as the
        // pattern value goes from 0 to 1. Otherwise mono and stereo are longest at 0.5, with 0.27
        // of the height against 0.16 at either end, and the other formats go from 0.277 down to
        // 0.222.
        if (beamForming)
            length = (0.14f * r + 0.41f) * height / 2.0f;
        else if (f == BaseAudioProcessor::OutMono || f == BaseAudioProcessor::OutStereo)
            length = 0.27f * height - std::abs (r - 0.5f) * 0.22f * height;
        else
            length = 0.222f * height + 0.055f * height * r;

        const int group = speakerGroup (i);

        if (isHeightGroup (group))
            length *= 0.88f;

        if (isWideGroup (group))
            length *= 1.09f;

        const auto colour = beamColour (i);
        g.setColour (colour.darker (0.4f));
        strokeLine (g, circleCentre, atAngle (circleCentre, azimuth, length), beamStroke,
                    isHeightGroup (group) && hasPairs (f));

        g.setColour (colour);
        g.strokePath (polars.getReference (i).path, juce::PathStrokeType (1.0f));
    }

    drawHorizon (g, 0.0f);

    // A second loop, so that the faint fills lie over the horizon and all the strokes; in one loop
    // a later beam's line would cover an earlier beam's fill. B-format is left out because its
    // fixed figure replaces the outlines.
    if (f >= BaseAudioProcessor::OutMono)
        for (int i = 0; i < n; ++i)
        {
            // The cast selects the byte version of withAlpha; a bare int would be ambiguous
            // between that and the float one. 0x19 is 25 of 255, about a tenth opaque.
            g.setColour (beamColour (i).withAlpha ((juce::uint8) 0x19));
            g.fillPath (polars.getReference (i).path);
        }

    drawFrontArrow (g, rotation);
    drawHead (g, rotation);

    if (fadeAlpha > 0.0f)
    {
        drawWidthPopup (g);

        // The offsets are half of the box's width and height, which centres it on the component.
        if (popupArrow)
            drawPopupTextBox (g, { width / 2.0f - 33.25f, height / 2.0f - 11.875f, 66.5f, 23.75f },
                              degreesText (ParamIds::globalRotation), fadeAlpha);
    }
}

void SurroundDisplayComponent::paintSideView (juce::Graphics& g)
{
    const int f = outFormat();
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    const int popupIndex = handleIndexOf (popupHandle);
    // In this view the front is on the right. The front handles start from 90 degrees, which
    // points right, and the others from 270, which points left.
    const bool frontPopup = popupIndex == handleLR || popupIndex == handleFluFru;

    drawHorizon (g, 0.0f);

    // Draws the untilted direction of the handle as a fading reference line. The elevation is
    // added because the whole field turns with it; the tilt pop-up measures its arc from this same
    // line.
    if (popupHandle != nullptr)
    {
        const float angle = juce::degreesToRadians (frontPopup ? 90.0f : 270.0f) + elevation;
        g.setColour (handleColour (popupIndex).darker (0.4f).withAlpha (alphaByte (fadeAlpha)));
        strokeLine (g, circleCentre, atAngle (circleCentre, angle, 0.96f * height / 2.0f), juce::PathStrokeType (1.0f),
                    false);
    }

    // drawFrontArrow puts angle 0 at the top, so a quarter turn is added to place the front on the
    // right when the elevation is 0.
    drawFrontArrow (g, elevation + juce::MathConstants<float>::halfPi);

    for (auto& handle : tiltHandlePaths)
        renderElevationPath (g, handle);

    if (f < BaseAudioProcessor::OutMono)
    {
        const float d = 0.625f * height / 2.0f;
        juce::Path figure;
        figure.addEllipse (juce::Rectangle<float> (d, d).withCentre (circleCentre.translated (0.0f, -d / 2.0f)));
        figure.addEllipse (juce::Rectangle<float> (d, d).withCentre (circleCentre.translated (0.0f, d / 2.0f)));
        g.setColour (Quon_Gold);
        g.strokePath (figure, juce::PathStrokeType (1.0f));
    }

    // The handle with the pop-up is drawn a second time so that it ends up above the other handles
    // and the B-format figure.
    if (popupHandle != nullptr)
        renderElevationPath (g, *popupHandle);

    // Comes after the handles because their lines all start at the centre, where the head has to
    // lie over them.
    drawHead (g, elevation);

    if (fadeAlpha > 0.0f)
    {
        drawTiltPopup (g);

        if (popupArrow)
            drawPopupTextBox (g, { width / 2.0f - 33.25f, height / 2.0f - 11.875f, 66.5f, 23.75f },
                              degreesText (ParamIds::globalElevation), fadeAlpha);
    }
}

void SurroundDisplayComponent::drawHead (juce::Graphics& g, float angle)
{
    if (! headImage.isValid())
        return;

    // The scale depends on the circle alone, 0.4 for a circle 500 high, so an image with other
    // pixel dimensions would change the size of the head on screen.
    const float scale = circleBounds.getHeight() / 1250.0f;
    g.setOpacity (0.85f);
    // The order matters: the image's middle is moved to the origin first, so that scaling and
    // turning happen about it, and only then is it moved to the circle's centre. Turning first
    // would swing the head around its corner.
    g.drawImageTransformed (headImage, juce::AffineTransform::translation (-(float) headImage.getWidth() / 2.0f,
                                                                           -(float) headImage.getHeight() / 2.0f)
                                           .scaled (scale)
                                           .rotated (angle)
                                           .translated (circleCentre));
}

void SurroundDisplayComponent::drawWidthPopup (juce::Graphics& g)
{
    const int beam = popupBeam;
    const int group = speakerGroup (beam);

    // Pairs only: the centre (2) has no width, and a beam the format lacks
    // has no group.
    if (! hasPairs (outFormat()) || group == noGroup || beam == 2 || beam >= numGroupedBeams)
        return;

    // partnerBeam may answer -1, so the index is checked here and a missing beam counts as azimuth
    // 0.
    const auto azimuthOf = [this] (int b) { return b >= 0 && b < beamCount() ? beamAzimuths[b] : 0.0f; };
    const float a1 = azimuthOf (beam);
    const float a2 = azimuthOf (partnerBeam (beam));
    float hi = juce::jmax (a1, a2);
    float lo = juce::jmin (a1, a2);
    // A pair at -110 and 110 is 220 apart, over the limit of 179. The lower angle then becomes
    // 250, and the arc runs between 250 and 110 through 180, behind the head, instead of across
    // the front.
    const bool aroundTheBack = hi - lo > widthArcLimit (group);

    if (aroundTheBack)
    {
        if (lo < 0.0f)
            lo += 360.0f;
        if (hi < 0.0f)
            hi += 360.0f;
    }

    const float height = (float) getHeight();
    const float width = (float) getWidth();
    // After the wrap lo can be the larger angle, as with 250 and 110, so the flag tells the arc
    // code to exchange the arrowheads.
    drawArcWithArrowheads (g, 0.17f * height, lo, hi, aroundTheBack, 0.0f,
                           beamColour (beam).withAlpha (alphaByte (fadeAlpha)));

    const auto widthId = widthParamForBeam (beam);

    // Two boxes of 19 units meet at the middle of the component, the name above and the value
    // below.
    if (widthId.isNotEmpty() && processor.valueTreeState.getParameter (widthId) != nullptr)
    {
        drawPopupTextBox (g, { width / 2.0f - 33.25f, height / 2.0f - 19.0f, 66.5f, 19.0f },
                          BaseAudioProcessor::labelForParameter (widthId), fadeAlpha);
        drawPopupTextBox (g, { width / 2.0f - 33.25f, height / 2.0f, 66.5f, 19.0f }, degreesText (widthId), fadeAlpha);
    }
}

void SurroundDisplayComponent::drawTiltPopup (juce::Graphics& g)
{
    const int handle = handleIndexOf (popupHandle);

    if (handle < 0)
        return;

    const auto& tiltId = tiltParamOfHandle (handle);
    const float tilt = currentValue (tiltId);
    const bool front = handle == handleLR || handle == handleFluFru;
    // Both formulas give the neutral angle at tilt 0.5 and point down at 0 and up at 1. The front
    // goes 180, 90, 0 and the rear 180, 270, 360; ending at 360 rather than 0 keeps the arc from
    // 270 on the rear side.
    const float angle = front ? 180.0f - 180.0f * tilt : 180.0f * tilt + 180.0f;
    const float neutral = front ? 90.0f : 270.0f;
    const float height = (float) getHeight();
    const float width = (float) getWidth();

    // Within 0.1 radians of neutral, about 5.7 degrees, the arc is too short for its two
    // arrowheads and is left out; the name and value still appear.
    if (juce::degreesToRadians (std::abs (angle - neutral)) > 0.1f)
        drawArcWithArrowheads (g, 0.25f * height, juce::jmin (angle, neutral), juce::jmax (angle, neutral), false,
                               elevation, handleColour (handle).withAlpha (alphaByte (fadeAlpha)));

    drawPopupTextBox (g, { width / 2.0f - 33.25f, height / 2.0f - 19.0f, 66.5f, 19.0f },
                      BaseAudioProcessor::labelForParameter (tiltId), fadeAlpha);
    drawPopupTextBox (g, { width / 2.0f - 33.25f, height / 2.0f, 66.5f, 19.0f }, degreesText (tiltId), fadeAlpha);
}

// Angles are in degrees clockwise from the top, while turn is in radians and rotates the finished
// arc and heads together. With swapArrowheads set, fromDegrees is taken as the larger angle, so
// that head A still lands at the smaller one: for 250 to 110, A goes to 110 and B to 250.
void SurroundDisplayComponent::drawArcWithArrowheads (juce::Graphics& g, float radius, float fromDegrees,
                                                      float toDegrees, bool swapArrowheads, float turn,
                                                      juce::Colour colour)
{
    const float arcX = (float) getWidth() / 2.0f;
    const float arcY = (float) getHeight() / 2.0f;
    const auto turning = juce::AffineTransform::rotation (turn, arcX, arcY);

    juce::Path arc;
    arc.addCentredArc (arcX, arcY, radius, radius, 0.0f, juce::degreesToRadians (fromDegrees),
                       juce::degreesToRadians (toDegrees), true);
    arc.applyTransform (turning);
    g.setColour (colour);
    g.strokePath (arc, juce::PathStrokeType (1.0f));

    // Both heads have their tip at the centre: A opens to the right, B to
    // the left, so each points away from the arc at its end.
    const float k = 0.024f * circleBounds.getHeight();
    // The heads are placed about circleCentre but the arc about the component's middle, so they
    // sit on its ends only while the two points coincide.
    const float cx = circleCentre.x;
    const float cy = circleCentre.y;
    juce::Path headA, headB;
    headA.addTriangle (cx, cy, cx + k, cy - 0.75f * k, cx + k, cy + 0.75f * k);
    headB.addTriangle (cx, cy, cx - k, cy - 0.75f * k, cx - k, cy + 0.75f * k);

    const float angleA = swapArrowheads ? toDegrees : fromDegrees;
    const float angleB = swapArrowheads ? fromDegrees : toDegrees;
    const auto place = [&] (float degrees)
    {
        // The head is first lifted by the radius to the top of the arc and then swung to its
        // angle, which also turns its tip along the arc. Rotating before lifting would leave it at
        // the top.
        return juce::AffineTransform::translation (0.0f, -radius)
            .rotated (juce::degreesToRadians (degrees), cx, cy)
            .followedBy (juce::AffineTransform::rotation (turn, cx, cy));
    };
    headA.applyTransform (place (angleA));
    headB.applyTransform (place (angleB));
    g.fillPath (headA);
    g.fillPath (headB);
}

void SurroundDisplayComponent::drawHorizon (juce::Graphics& g, float)
{
    if (outFormat() < BaseAudioProcessor::OutMono)
        return;

    const float reach = 0.93f * (float) getHeight() / 2.0f;
    const float cx = circleCentre.x;
    const float cy = circleCentre.y;
    // Both lines share one path, so their half-transparent colour is laid down once where they
    // cross; two separate strokes would make the crossing stand out.
    juce::Path cross;
    cross.startNewSubPath (cx - reach, cy);
    cross.lineTo (cx + reach, cy);
    cross.startNewSubPath (cx, cy - reach);
    cross.lineTo (cx, cy + reach);
    g.setColour (Col_Graticules.withAlpha ((juce::uint8) 0x7f));
    g.strokePath (cross, juce::PathStrokeType (1.0f));
}

void SurroundDisplayComponent::drawFrontArrow (juce::Graphics& g, float angle)
{
    // Cleared before the format test, so that B-format leaves the member empty instead of keeping
    // the last arrow. After a normal call it holds the arrow as drawn, already moved and turned.
    frontArrowPath.clear();
    const int f = outFormat();

    if (f < BaseAudioProcessor::OutMono)
        return;

    const float b = 0.03f * circleBounds.getHeight();
    const float cx = circleCentre.x;
    const float cy = circleCentre.y;
    frontArrowPath.addTriangle (cx, cy - 1.25f * b, cx - b, cy, cx + b, cy);
    // Lifted first and rotated second, so the arrow travels around the circle and its tip keeps
    // pointing outward. The half width is an integer division: 401 gives 200.
    frontArrowPath.applyTransform (
        juce::AffineTransform::translation (0.0f, -0.89f * (float) (getWidth() / 2)).rotated (angle, cx, cy));

    auto colour = f == BaseAudioProcessor::OutStereo ? Col_LRPolar : Col_CentrePolar;

    if (arrowHover)
        colour = colour.brighter (0.4f);

    g.setColour (colour);
    g.fillPath (frontArrowPath);
}

void SurroundDisplayComponent::renderElevationPath (juce::Graphics& g, juce::Path& handle)
{
    if (handle.isEmpty())
        return;

    // Found by address, so the argument must be one of the tiltHandlePaths elements to get its own
    // colour and dashes; anything else is drawn white with a solid line.
    const int index = handleIndexOf (&handle);
    g.setColour (handleColour (index));
    // The height pairs' lines are dashed.
    strokeLine (g, circleCentre, handle.getBounds().getCentre(), juce::PathStrokeType (1.0f),
                index == handleFluFru || index == handleRluRru);
    // Filled after the line, which ends at the middle of the handle's bounds, so the handle covers
    // that end.
    g.fillPath (handle);
}

void SurroundDisplayComponent::drawPopupTextBox (juce::Graphics& g, juce::Rectangle<float> box, juce::String text,
                                                 float alpha)
{
    const float fontHeight = 0.95f * box.getHeight();
    juce::Font font (getLookAndFeel().getTypefaceForFont (juce::Font (fontHeight)));
    // A Font made from a typeface starts with a default height, so the size has to be set again:
    // 18.05 for a box 19 high.
    font.setHeight (fontHeight);

    g.setColour (juce::Colours::white.withAlpha (alphaByte (alpha)));
    g.setFont (font);
    // The last argument turns off the ellipsis, so text that is too long is not shortened with
    // dots.
    g.drawText (text, box, juce::Justification::centred, false);
}
