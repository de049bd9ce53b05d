/*
 * Turns presses, drags and releases on a disc into one of three orientation values, and draws the
 * disc, arc, icon and handle for the current angle. Dragging the handle sets the angle from the
 * pointer and writes at once. A release only picks targetAngle and starts the timer, whose
 * callbacks walk the angle there and then store the value. Painting feeds back into input, since
 * each paint rebuilds the handlePath that the next press is tested against. The dragging flag must
 * be cleared before the turn arrives, because setValue ignores calls while it is set.
 */
#include "editor/MicOrientationControl.h"

#include "editor/StateWrites.h"
#include "processor/ParamIds.h"
#include "processor/ParameterValues.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
using namespace QuonColourScheme;

constexpr float degreesPerRadian = 57.295776f;
constexpr float dotDiameter = 8.0f;
constexpr float iconInset = 18.0f;

float detentOf (int v)
{
    return 90.0f * (float) v;
}

bool isOrientation (int v)
{
    return v >= Upright && v <= Inverted;
}

std::unique_ptr<juce::Drawable> loadIcon (const char* data, int size)
{
    return juce::Drawable::createFromImageData (data, (size_t) size);
}

// The point at angle a (degrees, clockwise from 12 o'clock) and radius r.
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float degrees)
{
    const auto a = degrees / degreesPerRadian;
    // Screen y grows downwards, hence the minus sign. With centre (50, 50) and radius 42, 0
    // degrees gives (50, 8) and 90 gives (92, 50).
    return centre + juce::Point<float> (radius * std::sin (a), -radius * std::cos (a));
}

juce::Rectangle<float> dotAt (juce::Point<float> centre)
{
    return juce::Rectangle<float> (dotDiameter, dotDiameter).withCentre (centre);
}
} // namespace

MicOrientationControl::MicOrientationControl (juce::AudioProcessorValueTreeState& state) : valueTreeState (state)
{
    // The array takes ownership. A drawing that failed to load still takes up its slot as null, so
    // the side view stays at index 1.
    icons.add (loadIcon (BinaryData::mic_front_svg, BinaryData::mic_front_svgSize).release());
    icons.add (loadIcon (BinaryData::mic_side_svg, BinaryData::mic_side_svgSize).release());
}

MicOrientationControl::~MicOrientationControl()
{
    stopTimer();
}

//==============================================================================
float MicOrientationControl::foldAngle (float a) noexcept
{
    if (a >= 0.0f)
        return a;

    return a > -90.0f ? 0.0f : 180.0f;
}

int MicOrientationControl::orientationForDragAngle (float a) noexcept
{
    // Exactly 45 is Upright, as in the release rule.
    if (a <= 45.0f)
        return Upright;

    return a < 135.0f ? Horizontal : Inverted;
}

float MicOrientationControl::detentForReleaseAngle (float a) noexcept
{
    if (a <= 45.0f)
        return 0.0f;

    return a < 135.0f ? 90.0f : 180.0f;
}

float MicOrientationControl::pointerAngle (juce::Point<float> p) const noexcept
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // Passing the x offset first and the upward offset second makes atan2 count clockwise from 12
    // o'clock. In a 100 by 100 control, (100, 50) gives 90, while (20, 80) gives -135, which folds
    // to 180.
    return foldAngle (std::atan2 (p.x - w / 2.0f, h / 2.0f - p.y) * degreesPerRadian);
}

juce::Point<float> MicOrientationControl::getCentre() const noexcept
{
    // The insets cancel out, so this is the same midpoint that pointerAngle measures from. The two
    // must agree, or the handle would drift away from the pointer.
    return { iconInset + ((float) getWidth() - 2.0f * iconInset) / 2.0f,
             iconInset + ((float) getHeight() - 2.0f * iconInset) / 2.0f };
}

float MicOrientationControl::getArcRadius() const noexcept
{
    // Only the width counts. At 100 px the radius is 42, and the 8 px dots reach 46, just inside
    // the edge at 50.
    return 0.42f * (float) getWidth();
}

//==============================================================================
void MicOrientationControl::mouseDown (const juce::MouseEvent& e)
{
    // Until the first paint the path is empty, so no press can grab the handle.
    handleGrabbed = handlePath.contains (e.position);

    // A new grab takes over from a turn still running, or the timer and the
    // drag would both move the angle.
    if (handleGrabbed && isTimerRunning())
    {
        stopTimer();
        targetAngle = noTarget;
    }
}

void MicOrientationControl::mouseDrag (const juce::MouseEvent& e)
{
    dragging = true;

    if (handleGrabbed)
    {
        angle = pointerAngle (e.position);
        setValueDuringDrag (angle);
    }

    repaint();
}

void MicOrientationControl::mouseUp (const juce::MouseEvent& e)
{
    dragging = false;

    // Releasing a grabbed handle counts however far it moved. Otherwise a distance of 3.4 px
    // rounds to 3 and is a click, while 3.6 px rounds to 4 and is ignored.
    if (! handleGrabbed && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > clickSlopPixels)
        return;

    targetAngle = detentForReleaseAngle (pointerAngle (e.position));
    storesOnArrival = true;

    if (targetAngle != angle)
        startTimer (timerIntervalMs);
}

void MicOrientationControl::timerCallback()
{
    if (targetAngle == noTarget)
    {
        stopTimer();
        return;
    }

    // Dropping the fraction puts the steps on whole degrees. From 52.7 toward 90 the angle goes
    // 57, 62, 67, 72, 77, 82, and the next step, 87, snaps to 90.
    const auto whole = std::trunc (angle);
    angle = targetAngle > whole ? whole + stepDegrees : whole - stepDegrees;

    // The snap distance is larger than one step, so a turn cannot jump over its target and swing
    // back and forth.
    if (std::abs (angle - targetAngle) < snapDegrees)
    {
        angle = targetAngle;

        for (int v = Upright; v <= Inverted; ++v)
        {
            // Exact comparison works because multiples of 90 are exact in a float.
            if (targetAngle == detentOf (v))
            {
                if (storesOnArrival)
                    setValue (v);
                else
                    orientation = v;
                stopTimer();
            }
        }

        // If the target was no detent, the loop has not stopped the timer; the next callback finds
        // noTarget and stops it.
        targetAngle = noTarget;
    }

    repaint();
}

//==============================================================================
void MicOrientationControl::setValue (int v)
{
    if (dragging || ! isOrientation (v))
        return;

    orientation = v;
    angle = detentOf (v);
    write (v);
}

void MicOrientationControl::setValueDuringDrag (float a)
{
    // The orientation member is left alone here; it follows through setValue when the turn after
    // the release arrives.
    write (orientationForDragAngle (a));
}

void MicOrientationControl::write (int v)
{
    StateWrites::writeValue (valueTreeState, ParamIds::microphoneOrientation, (float) v, valueTreeState.undoManager);
}

//==============================================================================
void MicOrientationControl::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto m = getCentre();
    const auto r = getArcRadius();

    g.setColour (Col_PanelBackground.brighter (0.4f));
    g.fillEllipse (16.0f, 16.0f, w - 32.0f, h - 32.0f);

    drawIcons (g);

    juce::Path arc;
    arc.addCentredArc (m.x, m.y, r, r, 0.0f, 0.0f, juce::MathConstants<float>::pi, true);
    g.setColour (Quon_Gold);
    g.strokePath (arc, juce::PathStrokeType (1.0f));

    for (int v = Upright; v <= Inverted; ++v)
    {
        const auto dot = dotAt (onCircle (m, r, detentOf (v)));
        g.setColour (Col_PanelBackground);
        g.fillEllipse (dot);
        g.setColour (Quon_Gold);
        g.drawEllipse (dot, 1.0f);
    }

    handlePath.clear();
    handlePath.addEllipse (dotAt (onCircle (m, r, angle)));
    g.setColour (Quon_Gold);
    g.fillPath (handlePath);
}

void MicOrientationControl::drawIcons (juce::Graphics& g) const
{
    // Without both icons the control still shows its disc, arc and handle and can be used.
    if (icons.size() < 2 || icons[0] == nullptr || icons[1] == nullptr)
        return;

    const juce::Rectangle<float> area (iconInset, iconInset, (float) getWidth() - 2.0f * iconInset,
                                       (float) getHeight() - 2.0f * iconInset);
    if (area.isEmpty())
        return;

    // Both icons have the front icon's size and take its placement.
    const auto m = getCentre();
    // The rotation comes after the fit because its pivot is given in the control's coordinates,
    // not the drawing's.
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                               .getTransformToFit (icons[0]->getDrawableBounds(), area)
                               .followedBy (juce::AffineTransform::rotation (angle / degreesPerRadian, m.x, m.y));

    auto& front = *icons[0];
    auto& side = *icons[1];

    if (angle == 0.0f || angle == 180.0f)
    {
        front.draw (g, 1.0f, transform);
        return;
    }

    if (angle == 90.0f)
    {
        side.draw (g, 1.0f, transform);
        return;
    }

    // The next detent's icon fades in over the icon of the angle's half.
    const auto fadeIn = juce::jlimit (0.0f, 1.0f, (float) ((int) std::trunc (angle) % 90) / 90.0f);
    // At 30 degrees the side view lies over the front view at a third of full opacity; at 120 the
    // front view lies over the side view at a third.
    auto& base = angle < 90.0f ? front : side;
    auto& other = angle < 90.0f ? side : front;
    base.draw (g, 1.0f, transform);
    other.draw (g, fadeIn, transform);
}
