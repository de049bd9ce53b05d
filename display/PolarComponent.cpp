// The sound-field view's life cycle, layout, parameter reactions, tilt
// handles and timers, and the colour table of its energy ring.
#include "display/PolarComponent.h"

#include "display/ColourMaps.h"
#include "processor/ParamChangeMessage.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
using View = SurroundDisplayComponent;

// The position of an ID in this array is its queue index: parameterChanged pushes it and
// drainParameterChanges looks it up in the same array, so the array must not change while the view
// is registered. It holds pointers, so the ParamIds strings have to outlive the view.
juce::Array<const juce::String*> idsListenedBy (View::ViewMode mode)
{
    if (mode == View::TopView)
        return { &ParamIds::globalRotation, &ParamIds::leftRight_Width, &ParamIds::ls_rs_Width,
                 &ParamIds::rls_rrs_Width, &ParamIds::flu_fru_Width, &ParamIds::rlu_rru_Width,
                 &ParamIds::leftRight_Polar, &ParamIds::centre_Polar, &ParamIds::ls_rs_Polar, &ParamIds::rls_rrs_Polar,
                 &ParamIds::flu_fru_Polar, &ParamIds::rlu_rru_Polar,
                 // A format change must hide this view's pop-up as well.
                 &ParamIds::outputFormat };

    return { &ParamIds::globalElevation, &ParamIds::leftRight_Tilt, &ParamIds::ls_rs_Tilt,  &ParamIds::rls_rrs_Tilt,
             &ParamIds::flu_fru_Tilt,    &ParamIds::rlu_rru_Tilt,   &ParamIds::outputFormat };
}

// Elevation in degrees, wrapped once into 0..360, with the rear half folded
// onto the poles: (90, 180) gives 90, [180, 270) gives 270.
float foldedElevation (float degrees)
{
    // One turn is added or taken off, which covers inputs from -360 to 720: -90 becomes 270 and
    // 450 becomes 90. Exactly 360 stays 360.
    if (degrees < 0.0f)
        degrees += 360.0f;
    else if (degrees > 360.0f)
        degrees -= 360.0f;

    // For example, 135 becomes 90 and 200 becomes 270. The value 180 belongs to the second branch,
    // so a wrapped angle ends in 0..90 or 270..360.
    if (degrees > 90.0f && degrees < 180.0f)
        degrees = 90.0f;
    else if (degrees >= 180.0f && degrees < 270.0f)
        degrees = 270.0f;

    return degrees;
}

// The property names under which AudioProcessorValueTreeState keeps each parameter's ID and value
// in its state tree; writeStateValue finds its child through them.
const juce::Identifier parameterIdProperty { "id" };
const juce::Identifier parameterValueProperty { "value" };
} // namespace

//==============================================================================
Visualisation::Visualisation (juce::CriticalSection* viewLock) : lock (viewLock) {}

bool Visualisation::makeColourMap (int index)
{
    // Off the message thread the view may be going away, and a caller
    // holding the processor's callback lock would take the view's lock in
    // the reverse order of the ring rendering.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return false;

    // Built before the lock is taken, so a ring drawing that holds the lock is never kept waiting
    // for more than the swap.
    auto table = ColourMaps::makeColourMap (index);

    if (table.isEmpty())
        table = ColourMaps::makeColourMap (0);

    // Bounds the ramp by the table's length, so a table shorter than rampAlphas is not indexed
    // past its end.
    const int ramp = juce::jmin ((int) std::size (rampAlphas), table.size());

    for (int i = 0; i < ramp; ++i)
        table.getReference (i) = table.getReference (i).withAlpha (rampAlphas[i]);

    {
        // The swap exchanges the two arrays' storage without copying, after which `table` holds
        // the previous colours.
        const juce::ScopedLock sl (*lock);
        colourTable.swapWith (table);
    }

    // The old table goes here, outside the lock.
    return true;
}

//==============================================================================
SurroundDisplayComponent::SurroundDisplayComponent (BaseAudioProcessor& processorIn, ViewMode mode,
                                                    OpenGLComponent& glComponentIn)
    : juce::Component ("SurroundDisplay"), viewMode (mode), visualisation (&lock), processor (processorIn),
      glComponent (glComponentIn), listenedIds (idsListenedBy (mode)),
      parameterQueue (listenedIds.size(), parameterQueueCapacity)
{
    visualisation.mode = (int) viewMode;
    visualisation.makeColourMap (0);

    // A quartic ease-in and ease-out over b = 0..0.99. t rises to 1 at the middle and falls again,
    // and the second half mirrors the first: b = 0.25 gives t = 0.5 and 0.03125, b = 0.75 gives t
    // = 0.5 and 0.96875.
    for (int j = 0; j < Visualisation::easingSteps; ++j)
    {
        const float b = 0.01f * (float) j;
        const float t = b <= 0.5f ? 2.0f * b : 2.0f * (1.0f - b);
        const float t4 = (t * t) * (t * t);
        visualisation.easing[j] = b <= 0.5f ? 0.5f * t4 : 1.0f - 0.5f * t4;
    }

    if (viewMode == TopView)
    {
        // The processor has one slot for each kind of view, and the newest view takes it over; the
        // destructor allows for that.
        processor.topViewComponent = this;
        rotation = 0.0f;
        headImage = juce::ImageCache::getFromMemory (BinaryData::temp6_png, BinaryData::temp6_pngSize);
    }
    else
    {
        processor.sideViewComponent = this;
        elevation = 0.0f;
        makeElevationPaths();
        headImage = juce::ImageCache::getFromMemory (BinaryData::temp1_png, BinaryData::temp1_pngSize);
    }

    // `rotation` is already 0 here, so setGlobalRotation sees no change and writes nothing:
    // opening a view does not overwrite the stored rotation.
    if (viewMode == TopView)
        setGlobalRotation (0.0f, true);

    // Registration comes before the current values are read further down, so a change arriving in
    // between is queued and applied later instead of being lost.
    for (const auto* id : listenedIds)
        processor.valueTreeState.addParameterListener (*id, this);

    drainTimer.startTimer (parameterDrainIntervalMs);

    // These point into the member array. makeElevationPaths assigns new contents to the same Path
    // objects, so the pointers stay valid across every rebuild.
    if (viewMode == SideView)
        for (auto& handle : tiltHandlePaths)
            tiltHandles.add (&handle);

    // Brings the view into line with the current parameters. getValue is normalised, while
    // handleParameterChanged expects the plain value, hence the conversion. Parameters without a
    // reaction simply fall through, and no reaction writes a parameter back.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            handleParameterChanged (ranged->paramID, ranged->convertFrom0to1 (ranged->getValue()));

    glComponent.listeners.addIfNotAlreadyThere (this);

    // An opaque component promises JUCE that paint covers its whole area, since nothing behind it
    // is drawn.
    setOpaque (true);
    startTimer (timerIntervalMs);
}

SurroundDisplayComponent::~SurroundDisplayComponent()
{
    glComponent.listeners.removeFirstMatchingValue (this);
    glComponent.listeners.minimiseStorageOverheads();

    if (viewMode == TopView)
    {
        // Another view of the same kind may have taken the slot since. Clearing it without this
        // test would disconnect that view from the processor.
        if (processor.topViewComponent == this)
            processor.topViewComponent = nullptr;
    }
    else if (processor.sideViewComponent == this)
    {
        processor.sideViewComponent = nullptr;
    }

    // Once removed, no parameter callback runs into this view any more: the
    // state object calls its listeners under the same lock.
    for (const auto* id : listenedIds)
        processor.valueTreeState.removeParameterListener (*id, this);

    // Stopped once no callback can push any more; changes still in the queue are dropped with the
    // view.
    drainTimer.stopTimer();
    stopTimer();
}

//==============================================================================
void SurroundDisplayComponent::resized()
{
    const juce::ScopedLock sl (lock);

    const int width = getWidth();
    const int height = getHeight();
    // The margin comes from the height on both axes: a 600 x 400 view gets 40 on each side,
    // leaving a circleBounds of 520 x 320.
    const int margin = height / 10;
    circleBounds = { (float) margin, (float) margin, (float) juce::jmax (0, width - 2 * margin),
                     (float) juce::jmax (0, height - 2 * margin) };

    // An empty view keeps its previous ring geometry and requests no ring resize.
    if (width > 0 && height > 0)
    {
        auto& v = visualisation;
        const float w = (float) width;
        const float h = (float) height;
        v.imageBounds = { 0.0f, 0.0f, w, h };
        v.ringCentre = { w / 2.0f, h / 2.0f };
        // At a height of 400 the inset is 28, so the ring is 344 high and its radius 172.
        const float inset = 0.07f * h;
        v.ringBounds = { inset, inset, juce::jmax (0.0f, w - 2.0f * inset), juce::jmax (0.0f, h - 2.0f * inset) };
        v.ringRadius = v.ringBounds.getHeight() / 2.0f;

        v.sectorPaths.clear();
        v.sectorEdges.clear();
        v.sectorPaths.ensureStorageAllocated (Visualisation::numSectors);
        v.sectorEdges.ensureStorageAllocated (Visualisation::numSectors);

        // With the default trailScale this is about 0.978, so each sector is a thin band of
        // roughly the outer 2 percent of the radius rather than a full wedge.
        const float innerProportion = v.trailScale * 0.985f;
        // Sectors are 5 degrees apart but 10 degrees wide, so each overlaps half of either
        // neighbour.
        const float halfWidth = juce::degreesToRadians (5.0f);

        for (int i = 0; i < Visualisation::numSectors; ++i)
        {
            // The plan view runs clockwise from 6 o'clock, the side view
            // anticlockwise from 9 o'clock.
            const int n = viewMode == TopView ? i : Visualisation::numSectors - i;
            // In the plan view, i = 0 gives -180 (6 o'clock) and i = 18 gives -90 (9 o'clock). In
            // the side view, i = 0 means n = 72 and 270 (9 o'clock), and i = 18 means n = 54 and
            // 180 (6 o'clock).
            const float centreDegrees = viewMode == TopView ? 5.0f * (float) n - 180.0f : 5.0f * (float) n - 90.0f;
            const float a = juce::degreesToRadians (centreDegrees);

            juce::Path sector;
            sector.addPieSegment (v.ringBounds, a - halfWidth, a + halfWidth, innerProportion);
            v.sectorPaths.add (std::move (sector));

            const auto corner = [&v] (float angle)
            { return v.ringCentre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * v.ringRadius; };
            v.sectorEdges.add ({ corner (a - halfWidth), corner (a + halfWidth) });
        }

        v.pendingResize = v.imageBounds;
    }

    circleCentre = circleBounds.getCentre();

    // Has to follow the new circleBounds and circleCentre, because the handles are sized and
    // placed from both.
    if (viewMode == TopView)
        setGlobalRotation (juce::radiansToDegrees (rotation), false);
    else
        makeElevationPaths();

    graticulePath.clear();
    const float h = circleBounds.getHeight();
    const float unit = 0.0025f * h;
    const float outer = 0.5995f * h;

    // Each tick is built pointing down from the origin, then turned and moved to the centre, so d
    // = 0 lies at 6 o'clock. With h = 320 the ticks end at radius 191.84, outside the circle;
    // those at multiples of 15 degrees are 8 long, the others 4.
    for (int d = 0; d < 360; d += 5)
    {
        const float length = d % 15 == 0 ? 10.0f : 5.0f;
        juce::Path tick;
        tick.addLineSegment ({ 0.0f, outer - length * unit, 0.0f, outer }, 1.0f);
        graticulePath.addPath (
            tick, juce::AffineTransform::rotation (juce::degreesToRadians ((float) d)).translated (circleCentre));
    }

    processor.updateBeams();
}

//==============================================================================
void SurroundDisplayComponent::parameterChanged (const juce::String& paramID, float newValue)
{
    // Any thread, the audio thread included: nothing here allocates, locks
    // or touches the component.
    for (int i = 0; i < listenedIds.size(); ++i)
        if (*listenedIds.getUnchecked (i) == paramID)
        {
            // An ID that is not in the list never gets here and is ignored.
            parameterQueue.push (i, newValue);
            return;
        }
}

// A call from another thread returns 0 and leaves the queue as it is for the next timer tick.
int SurroundDisplayComponent::drainParameterChanges()
{
    // The queue has one consumer: the message thread.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return 0;

    return parameterQueue.drain ([this] (int index, float value)
                                 { handleParameterChanged (*listenedIds.getUnchecked (index), value); },
                                 parameterQueue.getCapacity());
}

void SurroundDisplayComponent::handleMessage (const juce::Message& message)
{
    // Such a message is applied at once, without passing through the queue; other message types
    // are ignored.
    if (const auto* change = dynamic_cast<const ParamChangeMessage*> (&message))
        handleParameterChanged (change->paramID, change->value);
}

void SurroundDisplayComponent::handleParameterChanged (const juce::String& paramID, float value)
{
    // Done before any branch, so the angle arithmetic below works on the sanitised value.
    value = processor.sanitisedValue (paramID, value);

    if (paramID == ParamIds::globalRotation)
    {
        // A reaction never writes a parameter, so no undo or redo step is
        // followed by a write from here.
        setGlobalRotation (360.0f * value, false);
    }
    else if (paramID == ParamIds::globalElevation)
    {
        // The value is a fraction of a turn: 0.25 gives 90 degrees, while 0.4 gives 144, which
        // folds to 90. Both kinds of view keep the angle, but only the side view has handles that
        // depend on it.
        elevation = juce::degreesToRadians (foldedElevation (360.0f * value));

        if (viewMode == SideView)
            makeElevationPaths();
    }
    else if (paramID == ParamIds::outputFormat)
    {
        // Hides the pop-up at once instead of fading it, as its beam or handle may not exist in
        // the new format. The next timer tick then clears popupBeam, popupHandle and popupArrow.
        fadeState = Hidden;
        fadeAlpha = 0.0f;
        makeElevationPaths();
    }
    else if (paramID.contains ("Tilt"))
    {
        // The rebuild reads all tilts afresh from the parameters rather than using `value`, so
        // several queued tilt changes end in the same handles whatever their order.
        makeElevationPaths();
    }
}

void SurroundDisplayComponent::setGlobalRotation (float degrees, bool writeParameter)
{
    // NaN would pass both range tests below, since comparisons with it are false, and would end up
    // in `rotation`.
    if (! std::isfinite (degrees))
        degrees = 360.0f * processor.sanitisedValue (ParamIds::globalRotation, degrees);

    if (degrees < 0.0f)
        degrees += 360.0f;
    else if (degrees > 360.0f)
        degrees -= 360.0f;

    // Compared before truncation: with 45 stored, 45.7 counts as a change. `rotation` then stays
    // at 45 degrees while the parameter receives 45.7 / 360. The fmod turns a full 360 into 0.
    const bool changed = juce::degreesToRadians (degrees) != rotation;
    rotation = juce::degreesToRadians (std::fmod (std::trunc (degrees), 360.0f));

    if (viewMode == TopView && changed && writeParameter)
        writeStateValue (ParamIds::globalRotation, (double) degrees / 360.0);
}

void SurroundDisplayComponent::setGlobalElevation (float degrees, bool)
{
    if (! std::isfinite (degrees))
        degrees = 360.0f * processor.sanitisedValue (ParamIds::globalElevation, degrees);

    degrees = foldedElevation (degrees);
    const float previous = elevation;
    // Set before the rebuild below, because makeElevationPath turns every handle by this angle.
    elevation = juce::degreesToRadians (degrees);

    if (viewMode == SideView)
    {
        makeElevationPaths();

        if (elevation != previous)
            writeStateValue (ParamIds::globalElevation, (double) degrees / 360.0);
    }
}

void SurroundDisplayComponent::writeStateValue (const juce::String& paramID, double value)
{
    auto child = processor.valueTreeState.state.getChildWithProperty (parameterIdProperty, paramID);

    // The Value is bound to the tree's property, so setting it changes the state as an undoable
    // step, and the state object carries it on to the parameter. An ID without a child in the
    // state writes nothing.
    if (child.isValid())
        child.getPropertyAsValue (parameterValueProperty, processor.valueTreeState.undoManager).setValue (value);
}

float SurroundDisplayComponent::currentValue (const juce::String& paramID) const
{
    // An unknown ID has no raw value and gives 0. Relaxed order is enough, as the number is read
    // on its own and guards no other data.
    if (const auto* raw = processor.valueTreeState.getRawParameterValue (paramID))
        return processor.sanitisedValue (paramID, raw->load (std::memory_order_relaxed));

    return 0.0f;
}

//==============================================================================
void SurroundDisplayComponent::makeElevationPaths()
{
    // A handle left empty is one the current format does not have, so all are cleared before the
    // format's own are filled in.
    for (auto& handle : tiltHandlePaths)
        handle.clear();

    const float lrTilt = currentValue (ParamIds::leftRight_Tilt);
    const float lsRsTilt = currentValue (ParamIds::ls_rs_Tilt);
    const float rlsRrsTilt = currentValue (ParamIds::rls_rrs_Tilt);
    const float fluFruTilt = currentValue (ParamIds::flu_fru_Tilt);
    const float rluRruTilt = currentValue (ParamIds::rlu_rru_Tilt);
    const int f = (int) currentValue (ParamIds::outputFormat);

    // The surround formats; B-format, Mono and Stereo have no handles.
    if (f >= BaseAudioProcessor::Out5_1 || f < 0)
    {
        // The angle is the handle's screen angle before elevation. Tilt 0 puts both pairs at 180
        // (6 o'clock); at 0.5 the front pair is at 90 (3 o'clock) and the rear pair at 270 (9
        // o'clock); at 1 both reach 12 o'clock.
        tiltHandlePaths[handleLR] = makeElevationPath (180.0f - 180.0f * lrTilt, 1.0f);
        tiltHandlePaths[handleLsRs] = makeElevationPath (180.0f * lsRsTilt + 180.0f, 1.0f);
    }

    // The scales keep pairs with equal tilts apart: a step of 0.1 moves a handle inwards by 0.0525
    // of the width, exactly one handle diameter.
    if (f == BaseAudioProcessor::Out7_1 || f == BaseAudioProcessor::Out7_1_2 || f == BaseAudioProcessor::Out7_1_4)
        tiltHandlePaths[handleRlsRrs] = makeElevationPath (180.0f * rlsRrsTilt + 180.0f, 0.8f);

    // A range test, so it depends on the order of the format enumerators between these two.
    if (f >= BaseAudioProcessor::Out5_1_2 && f <= BaseAudioProcessor::Out7_1_4)
        tiltHandlePaths[handleFluFru] = makeElevationPath (180.0f - 180.0f * fluFruTilt, 0.9f);

    if (f == BaseAudioProcessor::Out5_1_4 || f == BaseAudioProcessor::Out7_1_4)
        tiltHandlePaths[handleRluRru] = makeElevationPath (180.0f * rluRruTilt + 180.0f, 0.9f);

    repaint();
}

juce::Path SurroundDisplayComponent::makeElevationPath (float angleDegrees, float radiusScale) const
{
    const float radius = 0.525f * circleBounds.getWidth() * radiusScale;
    const float diameter = 0.0525f * circleBounds.getWidth();

    juce::Path handle;
    handle.addEllipse (-diameter / 2.0f, -5.0f - diameter, diameter, diameter);
    // The disc is first moved below the origin, its outer edge 5 pixels inside `radius`. That is
    // already 180 degrees, so adding 180 to the turn lands it at angleDegrees. The last step
    // swings it around the circle's centre by the elevation.
    handle.applyTransform (juce::AffineTransform::translation (0.0f, radius)
                               .rotated (juce::degreesToRadians (angleDegrees + 180.0f))
                               .translated (circleCentre)
                               .rotated (elevation, circleCentre.x, circleCentre.y));
    return handle;
}

//==============================================================================
void SurroundDisplayComponent::timerCallback()
{
    // The meters and diagnostics advance on this tick only while a plan
    // view exists.
    if (viewMode == TopView)
        processor.updateMeters();

    testFadeState();
}

void SurroundDisplayComponent::testFadeState()
{
    // The fade-out starts only from Shown, so a fade-in completes first. A held button keeps the
    // pop-up visible while a drag leaves the view.
    if (! isMouseOver() && ! juce::Component::isMouseButtonDownAnywhere() && fadeState == Shown)
        fadeState = FadingOut;

    switch (fadeState)
    {
        // The pop-up's subject is cleared one tick after the fade ends, so it stays known while
        // the pop-up is still visible. The last fading tick has already asked for the repaint.
        case Hidden:
            fadeAlpha = 0.0f;
            popupBeam = -1;
            popupHandle = nullptr;
            popupArrow = false;
            break;

        case FadingOut:
            // A full fade takes seven ticks, about 350 ms: 0.1 is left after six, and the seventh
            // goes below 0 and is clamped. Fading in steps the same fadeAlpha, so a reversed fade
            // continues from where it was.
            fadeAlpha -= fadeStep;
            if (fadeAlpha <= 0.0f)
            {
                fadeState = Hidden;
                fadeAlpha = 0.0f;
            }
            repaint();
            break;

        case FadingIn:
            fadeAlpha += fadeStep;
            if (fadeAlpha >= 1.0f)
            {
                fadeState = Shown;
                fadeAlpha = 1.0f;
            }
            repaint();
            break;

        case Shown:
            break;
    }
}

//==============================================================================
void SurroundDisplayComponent::rebuildColourMap (int index)
{
    visualisation.makeColourMap (index);
}

//==============================================================================
// The energy ring on the OpenGL thread, and the context's resources.

void SurroundDisplayComponent::renderOpenGL() {}

void SurroundDisplayComponent::newOpenGLContextCreated() {}

void SurroundDisplayComponent::openGLContextClosing() {}

//==============================================================================
// Mouse editing.

void SurroundDisplayComponent::mouseMove (const juce::MouseEvent&) {}

void SurroundDisplayComponent::mouseDown (const juce::MouseEvent&) {}

void SurroundDisplayComponent::mouseDrag (const juce::MouseEvent&) {}

void SurroundDisplayComponent::mouseUp (const juce::MouseEvent&) {}
