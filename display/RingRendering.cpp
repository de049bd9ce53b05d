// The energy ring: the ring images and their updates (Visualisation), and
// the view's side of the OpenGL render loop: the diagnostics fetch, the
// paced ring update and the display of the ring under the view's circle.
//
// An update draws into one of two images and then toggles the index; the
// display always shows the image the index names, which is the one finished
// an update earlier. Each update redraws the other image at trailOpacity and
// trailScale about ringCentre under the new sectors, so old states fade and
// move inward.
#include "display/PolarComponent.h"

#include <cmath>

namespace
{
// A level as the ring uses it: 0..1, anything not finite counts as 0.
float usableLevel (float level) noexcept
{
    return std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
}
} // namespace

//==============================================================================
juce::uint8 Visualisation::halvedAlpha (juce::uint8 alpha) noexcept
{
    const int half = alpha >> 1;
    return (juce::uint8) ((alpha & 1) != 0 && (half & 1) != 0 ? half + 1 : half);
}

void Visualisation::createImages (std::unique_ptr<juce::ImageType> type)
{
    imageType = std::move (type);

    const int width = (int) imageBounds.getWidth();
    const int height = (int) imageBounds.getHeight();

    // Before the first layout there is no size: Image::rescaled would later
    // scale by the new size over 0. The first update after a layout makes
    // them instead.
    if (imageType == nullptr || width <= 0 || height <= 0)
        return;

    for (auto& image : ringImages)
        image = juce::Image (imageType->create (juce::Image::ARGB, width, height, true));
}

void Visualisation::releaseImages()
{
    ringImages[0] = {};
    ringImages[1] = {};
    imageType.reset();
}

juce::Colour Visualisation::tableColour (float level) const noexcept
{
    const int n = colourTable.size();
    return colourTable.getUnchecked (juce::jlimit (0, n - 1, (int) (level * (float) n)));
}

bool Visualisation::update (double nowMs, const float* levels, juce::Graphics* canvas)
{
    if (! (ringEnabled > 0.0f) || nowMs - lastRingUpdateMs < updateIntervalMs)
        return false;

    lastRingUpdateMs = nowMs;

    if (pendingResize.getWidth() > 0.0f && pendingResize.getHeight() > 0.0f)
    {
        const int width = (int) imageBounds.getWidth();
        const int height = (int) imageBounds.getHeight();

        // Trails survive a resize; images that could not be made before the
        // first layout are made now.
        for (auto& image : ringImages)
        {
            if (image.isValid())
                image = image.rescaled (width, height);
            else if (imageType != nullptr && width > 0 && height > 0)
                image = juce::Image (imageType->create (juce::Image::ARGB, width, height, true));
        }

        pendingResize = {};
    }

    const int i = bufferIndex;
    const int j = 1 - i;

    if (ringImages[i].isValid() && ringImages[j].isValid())
    {
        auto& target = ringImages[i];
        target.clear (target.getBounds());

        if (canvas != nullptr)
        {
            drawRing (*canvas, ringImages[j], levels);
        }
        else
        {
            juce::Graphics g (target);
            drawRing (g, ringImages[j], levels);
        }
    }

    bufferIndex = 1 - bufferIndex;
    return true;
}

void Visualisation::drawRing (juce::Graphics& g, const juce::Image& trails, const float* levels)
{
    g.setOpacity (trailOpacity);
    g.drawImageTransformed (trails, juce::AffineTransform::scale (trailScale, trailScale, ringCentre.x, ringCentre.y));

    const bool topView = mode == 1;
    const bool hasColours = ! colourTable.isEmpty();

    // Neighbours later in the loop see this update's hold, earlier ones the
    // previous update's: the order is part of the picture.
    for (int e = 0; e < numSectors; ++e)
    {
        const int k = juce::jlimit (0, easingSteps - 1, (int) (99.0f * usableLevel (levels[e])));
        const float h = easing[k];
        // An equal level keeps its hold: decaying it would make a steady
        // level flicker between h and h x peakDecay on every update.
        peakHold[e] = h >= peakHold[e] ? h : peakHold[e] * peakDecay;
        const float p = peakHold[e];

        // b is always the neighbour on the side of the sector's start edge.
        int b = topView ? e - 1 : e + 1;
        int a = topView ? e + 1 : e - 1;
        if (b > numSectors - 1)
            b = 0;
        if (b < 0)
            b += numSectors;
        if (a > numSectors - 1)
            a = 0;
        if (a < 0)
            a += numSectors;

        if (! hasColours)
            continue;

        const auto centreColour = tableColour (p);
        auto startColour = tableColour ((peakHold[b] + p) / 2.0f);
        auto endColour = tableColour ((peakHold[a] + p) / 2.0f);
        startColour = startColour.withAlpha (halvedAlpha (startColour.getAlpha()));
        endColour = endColour.withAlpha (halvedAlpha (endColour.getAlpha()));

        const auto edge = e < sectorEdges.size() ? sectorEdges.getReference (e) : juce::Line<float>();
        juce::ColourGradient gradient (startColour, edge.getStart(), endColour, edge.getEnd(), false);
        gradient.addColour (0.5, centreColour);
        g.setGradientFill (gradient);

        if (e < sectorPaths.size())
            g.fillPath (sectorPaths.getReference (e));
    }
}

//==============================================================================
void SurroundDisplayComponent::setRingClock (Clock clock)
{
    const juce::ScopedLock sl (lock);
    ringClock = std::move (clock);
}

void SurroundDisplayComponent::fetchDiagnostics()
{
    if (viewMode != TopView || processor.audioActive.load (std::memory_order_relaxed) == 0)
        return;

    constexpr int bins = VZ_ABDEC_HISTBINS_MAX;
    static_assert (2 * bins + 1 == BaseAudioProcessor::numDiagnostics);
    auto& shared = processor.diagnostics;

    // The engine writes only its own number of bins: the rest keep their
    // values.
    vz_abdec_diagnostics fetched;

    for (int n = 0; n < bins; ++n)
    {
        fetched.azimuthhist[n] = shared[(size_t) n].load (std::memory_order_relaxed);
        fetched.circlehist[n] = shared[(size_t) (bins + n)].load (std::memory_order_relaxed);
    }

    fetched.diffuse = shared[(size_t) (2 * bins)].load (std::memory_order_relaxed);
    bool got = false;

    {
        const juce::ScopedLock callback (processor.getCallbackLock());

        if (processor.audioActive.load (std::memory_order_relaxed) != 0 && processor.engine != nullptr)
            got = vz_abdec_getdiagnostics (processor.engine, &fetched) == 0;
    }

    if (! got)
        return;

    for (int n = 0; n < bins; ++n)
    {
        shared[(size_t) n].store (fetched.azimuthhist[n], std::memory_order_relaxed);
        shared[(size_t) (bins + n)].store (fetched.circlehist[n], std::memory_order_relaxed);
    }

    shared[(size_t) (2 * bins)].store (fetched.diffuse, std::memory_order_relaxed);
}

void SurroundDisplayComponent::renderOpenGL()
{
    const juce::ScopedLock sl (lock);

    fetchDiagnostics();

    {
        float levels[Visualisation::numSectors];
        const int first = viewMode == TopView ? 0 : Visualisation::numSectors;

        for (int e = 0; e < Visualisation::numSectors; ++e)
            levels[e] = processor.diagnostics[(size_t) (first + e)].load (std::memory_order_relaxed);

        visualisation.update (ringClock ? ringClock() : juce::Time::getMillisecondCounterHiRes(), levels);
    }

    auto* host = findParentComponentOfClass<OpenGLComponent>();

    if (host == nullptr)
        return;

    auto& context = host->openGLContext;
    const double scale = context.getRenderingScale();
    auto glGraphics = juce::createOpenGLGraphicsContext (context, (int) (scale * host->getWidth()),
                                                         (int) (scale * host->getHeight()));

    if (glGraphics == nullptr)
        return;

    juce::Graphics g (*glGraphics);

    if (scale != 1.0)
        g.addTransform (juce::AffineTransform::scale ((float) scale));

    g.setOrigin (host->getLocalPoint (this, juce::Point<int>()));

    juce::Path clip;
    clip.addEllipse (circleBounds.expanded (0.1f * circleBounds.getHeight()));
    g.reduceClipRegion (clip);
    g.setColour (QuonColourScheme::Col_VisualisationBackground);
    g.fillAll();
    g.setColour (QuonColourScheme::Col_Graticules);
    g.fillPath (graticulePath);
    g.setOpacity (1.0f);

    const auto& image = visualisation.shownImage();

    if (image.isValid())
        g.drawImageAt (image, 0, 0);
}

void SurroundDisplayComponent::newOpenGLContextCreated()
{
    const juce::ScopedLock sl (lock);
    visualisation.createImages (std::make_unique<juce::OpenGLImageType>());
}

void SurroundDisplayComponent::openGLContextClosing()
{
    const juce::ScopedLock sl (lock);
    visualisation.releaseImages();
}
