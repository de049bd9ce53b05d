// Mouse editing of the sound field. The plan view: the front arrow turns the
// rotation, a beam's outline its pair's width, with Ctrl its pattern (the
// beam width while the beamformer is on), Alt-click resets the rotation. The
// side view: the arrow sets the elevation, a handle its pair's tilt,
// Alt-click resets the elevation. Hovering fades in the value pop-up of what
// is under the mouse.
//
// Every write goes into the parameter's state value through the undo
// manager, so each drag step is an undoable action. Each press records the
// parameters whose change gesture it begins, and a drag that edits another
// one begins that one too; the release ends exactly those, once each, so
// hosts always see balanced gestures.
//
// Positions are whole pixels of this view; angles are clockwise screen
// angles from 12 o'clock. Ctrl and Shift come from the event, Alt from the
// current modifier keys.
#include "display/PolarComponent.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

bool isAltHeld()
{
    return juce::ModifierKeys::currentModifiers.isAltDown();
}

bool hasPairs (int format)
{
    return format >= BaseAudioProcessor::OutStereo && format <= BaseAudioProcessor::Out7_1_4;
}

// The rear groups measure a width from the rear axis.
bool isRearGroup (int group)
{
    return (group >= 3 && group <= 6) || group == 9 || group == 10;
}

bool isFrontGroup (int group)
{
    return group == 0 || group == 1 || group == 7 || group == 8;
}
} // namespace

//==============================================================================
// Helpers

juce::Point<float> SurroundDisplayComponent::positionOf (const juce::MouseEvent& e)
{
    return e.getEventRelativeTo (this).getPosition().toFloat();
}

float SurroundDisplayComponent::mouseAngle (juce::Point<float> position) const
{
    float angle = std::atan2 (position.x - circleCentre.x, -(position.y - circleCentre.y));

    if (angle < 0.0f)
        angle += twoPi;

    return angle;
}

bool SurroundDisplayComponent::isOverFrontArrow (juce::Point<float> position) const
{
    // In B-format no arrow is drawn: the empty path's grown bounds are the
    // square around the top-left corner, which then acts as the arrow.
    return frontArrowPath.getBounds().expanded (5.0f).contains (position);
}

float SurroundDisplayComponent::snappedDegrees (float radians)
{
    const int d = (int) juce::radiansToDegrees (radians);
    return (float) (d % 5 > 2 ? 5 * (d / 5) + 5 : 5 * (d / 5));
}

float SurroundDisplayComponent::roundedHalfToEven (float value)
{
    const float whole = std::floor (value);
    const float fraction = value - whole;

    if (fraction > 0.5f)
        return whole + 1.0f;

    if (fraction < 0.5f)
        return whole;

    return std::fmod (whole, 2.0f) == 0.0f ? whole : whole + 1.0f;
}

void SurroundDisplayComponent::setParameter (const juce::String& paramID, float value)
{
    if (processor.valueTreeState.getParameter (paramID) == nullptr)
        return;

    writeStateValue (paramID, (double) juce::jlimit (0.0f, 1.0f, value));
}

void SurroundDisplayComponent::incrementParameter (const juce::String& paramID, float delta)
{
    auto* parameter = processor.valueTreeState.getParameter (paramID);

    if (parameter == nullptr)
        return;

    // The parameter, not the state tree: the tree follows host and
    // attachment changes only at the state object's next flush.
    const auto& range = parameter->getNormalisableRange();
    const float sum = currentValue (paramID) + delta;
    writeStateValue (paramID, (double) juce::jlimit (range.start, range.end, sum));
}

void SurroundDisplayComponent::beginGesture (const juce::String& paramID)
{
    if (paramID.isEmpty())
        return;

    auto* parameter = processor.valueTreeState.getParameter (paramID);

    if (parameter == nullptr || openGestures.contains (parameter))
        return;

    openGestures.add (parameter);
    parameter->beginChangeGesture();
}

void SurroundDisplayComponent::endGestures()
{
    // Ended in the order they were begun; the list is empty afterwards, so
    // a second release ends nothing.
    const auto begun = std::move (openGestures);
    openGestures = {};

    for (auto* parameter : begun)
        parameter->endChangeGesture();
}

//==============================================================================
// Hover

void SurroundDisplayComponent::mouseMove (const juce::MouseEvent& e)
{
    updateHover (positionOf (e), e.mods.isCtrlDown());
}

void SurroundDisplayComponent::updateHover (juce::Point<float> position, bool ctrlHeld)
{
    arrowHover = false;

    if (viewMode == TopView)
    {
        hoverBeam = -1;
        ctrlDrag = ctrlHeld;

        for (int i = polars.size(); --i >= 0;)
            if (polars.getReference (i).path.contains (position))
            {
                hoverBeam = polars.getReference (i).beam;
                break;
            }
    }
    else
    {
        // The last match is the handle drawn on top.
        hoverHandle = nullptr;

        for (auto* handle : tiltHandles)
            if (handle->contains (position))
                hoverHandle = handle;
    }

    if (hoverHandle == nullptr)
        arrowHover = isOverFrontArrow (position);

    if (hoverBeam == -1 && hoverHandle == nullptr && ! arrowHover)
    {
        if (fadeState == FadingIn || fadeState == Shown)
            fadeState = FadingOut;

        return;
    }

    const bool showing = fadeState == FadingIn || fadeState == Shown;

    if (showing && popupHandle == hoverHandle && popupBeam == hoverBeam && popupArrow == arrowHover)
        return;

    fadeState = FadingIn;
    fadeAlpha = 0.0f;
    popupBeam = hoverBeam;
    popupHandle = hoverHandle;
    popupArrow = arrowHover;
}

//==============================================================================
// Press

void SurroundDisplayComponent::mouseDown (const juce::MouseEvent& e)
{
    // A press whose release never came still has its gestures open.
    endGestures();

    const auto position = positionOf (e);

    // Every press finds its own targets: what an earlier move or press left
    // behind is stale.
    hoverBeam = -1;
    hoverHandle = nullptr;
    arrowHover = false;
    dragOffset = 0.0f;

    if (isAltHeld())
    {
        // Alt-click resets and begins nothing; the drag that may follow
        // edits nothing either.
        if (viewMode == TopView)
            setGlobalRotation (0.0f, true);
        else
            setGlobalElevation (0.0f, true);

        lastMousePos = position;
        return;
    }

    if (viewMode == TopView)
        pressTopView (e, position);
    else
        pressSideView (position);

    lastMousePos = position;
}

void SurroundDisplayComponent::pressTopView (const juce::MouseEvent& e, juce::Point<float> position)
{
    ctrlDrag = e.mods.isCtrlDown();

    for (int i = polars.size(); --i >= 0;)
        if (polars.getReference (i).path.contains (position))
        {
            hoverBeam = polars.getReference (i).beam;
            break;
        }

    if (isOverFrontArrow (position))
    {
        // The arrow wins over an outline under it: only the rotation is
        // edited, so only its gesture begins.
        hoverBeam = -1;
        arrowHover = true;
        beginGesture (ParamIds::globalRotation);
        dragOffset = mouseAngle (position) - rotation;
        return;
    }

    if (hoverBeam != -1 && hoverBeam != 2)
        beginGesture (ctrlDrag ? polarParamForBeam (hoverBeam) : widthParamForBeam (hoverBeam));
}

void SurroundDisplayComponent::pressSideView (juce::Point<float> position)
{
    for (auto* handle : tiltHandles)
        if (handle->contains (position))
            hoverHandle = handle;

    if (hoverHandle != nullptr)
    {
        beginGesture (tiltParamOfHandle (handleIndexOf (hoverHandle)));
        return;
    }

    if (isOverFrontArrow (position))
    {
        arrowHover = true;
        beginGesture (ParamIds::globalElevation);
        dragOffset = mouseAngle (position) - elevation;
    }
}

//==============================================================================
// Drag

void SurroundDisplayComponent::mouseDrag (const juce::MouseEvent& e)
{
    const auto position = positionOf (e);

    if (viewMode == TopView)
        dragTopView (e, position);
    else
        dragSideView (e, position);

    lastMousePos = position;
}

void SurroundDisplayComponent::dragTopView (const juce::MouseEvent& e, juce::Point<float> position)
{
    const float m = mouseAngle (position);

    if (arrowHover)
    {
        const float a = m - dragOffset;
        const float degrees = e.mods.isShiftDown() ? snappedDegrees (a) : juce::radiansToDegrees (a);
        beginGesture (ParamIds::globalRotation);
        setGlobalRotation (roundedHalfToEven (degrees), true);
        return;
    }

    if (e.mods.isCtrlDown())
    {
        // Dragging left or up raises the value.
        const float moved = (position.x - lastMousePos.x) + (position.y - lastMousePos.y);
        const float delta = juce::jlimit (-0.05f, 0.05f, moved * -0.005f);

        // Without a beam under the press it is the centre's pattern, in
        // every format.
        const auto id = speakerGroup (hoverBeam) != noGroup
                            ? polarParamForBeam (hoverBeam)
                            : (beamFormingOn() ? ParamIds::centre_BeamWidth : ParamIds::centre_Polar);
        beginGesture (id);
        incrementParameter (id, delta);
        return;
    }

    if (! hasPairs (outFormat()))
        return;

    const int group = speakerGroup (hoverBeam);

    if (! isFrontGroup (group) && ! isRearGroup (group))
        return;

    // The unsigned angle between the mouse direction and the pair's axis,
    // 0..pi.
    const float axis = isRearGroup (group) ? rotation + pi : rotation;
    float offAxis = std::fmod (m - axis, twoPi);

    if (offAxis < 0.0f)
        offAxis += twoPi;

    if (offAxis > pi)
        offAxis -= twoPi;

    offAxis = std::abs (offAxis);
    const float degrees = e.mods.isShiftDown() ? snappedDegrees (offAxis) : juce::radiansToDegrees (offAxis);
    const auto id = widthParamForBeam (hoverBeam);
    beginGesture (id);
    setParameter (id, 2.0f * degrees / 180.0f);
}

void SurroundDisplayComponent::dragSideView (const juce::MouseEvent& e, juce::Point<float> position)
{
    const bool shift = e.mods.isShiftDown();

    if (arrowHover)
    {
        const float a = mouseAngle (position) - dragOffset;
        const float degrees = shift ? snappedDegrees (a) : juce::radiansToDegrees (a);
        beginGesture (ParamIds::globalElevation);
        setGlobalElevation (roundedHalfToEven (degrees), true);
    }

    const int handle = handleIndexOf (hoverHandle);

    if (handle < 0)
        return;

    // The handle's angle from the tipped profile's up direction, -pi..pi.
    float a = std::atan2 (position.x - circleCentre.x, circleCentre.y - position.y) + twoPi - elevation;

    if (a > pi)
        a -= twoPi;

    if (shift)
        a = juce::degreesToRadians (snappedDegrees (a));

    float t = juce::jlimit (0.0f, 1.0f, 1.0f - std::abs (a) / pi);

    // The height pairs never tilt below the horizon.
    if (handle == handleFluFru || handle == handleRluRru)
        t = juce::jmax (0.5f, t);

    const bool front = handle == handleLR || handle == handleFluFru;

    if (front)
    {
        if (a < -pi / 2.0f)
            t = 0.0f;
        else if (a < 0.0f)
            t = 1.0f;
    }
    else
    {
        if (a > pi / 2.0f)
            t = 0.0f;
        else if (a > 0.0f)
            t = 1.0f;
    }

    const auto& id = tiltParamOfHandle (handle);
    beginGesture (id);
    setParameter (id, t);
}

//==============================================================================
// Release

void SurroundDisplayComponent::mouseUp (const juce::MouseEvent& e)
{
    endGestures();
    hoverBeam = -1;
    updateHover (positionOf (e), e.mods.isCtrlDown());
}
