// The sound-field views on a live OpenGL context: Xvfb with Mesa's llvmpipe
// (tools/with-xvfb.sh starts it), a real processor, engine and context, and
// raw OpenGL through juce::gl. Each test builds its own scene (see
// display_scene.h) and steps it deterministically.
//
//   DisplayGui.Context      the renderer is llvmpipe
//   DisplayGui.Lifecycle    context creation, hiding and showing, closing
//   DisplayGui.GlLayer      the OpenGL layer before any audio
//   DisplayGui.PlaneWaves   the ring's peak follows a source's direction
//   DisplayGui.Decay        the ring dies away once the audio stops
//   DisplayGui.Screenshots  the layer and the composited screen, per format
//   DisplayGui.Smoke        open, render with audio and drags, close; thrice
#include "tests/gui/display_scene.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace displaygui;
using PlaneWave = guitest::AudioFeeder::PlaneWave;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

std::string hex (juce::Colour c)
{
    return c.toDisplayString (false).toStdString();
}

// A pixel of the layer, in a view's coordinates.
juce::Colour layerPixel (const guitest::FrameLayer& layer, juce::Rectangle<int> view, int x, int y)
{
    return layer.pixelAt (view.getX() + x, view.getY() + y);
}

bool sameRgb (juce::Colour a, juce::Colour b, int tolerance = 1)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// The clockwise screen angle of a view's sector centre, degrees.
double sectorAngle (const View& view, int sector)
{
    return view.viewMode == View::TopView ? 5.0 * sector - 180.0 : 270.0 - 5.0 * sector;
}

// Where a sector's centre lies at 0.99 of the ring's radius, in the view.
juce::Point<int> sectorPixel (const View& view, int sector)
{
    const double a = sectorAngle (view, sector) * pi / 180.0;
    const auto& v = view.visualisation;
    const double r = 0.99 * v.ringRadius;
    return { (int) std::lround (v.ringCentre.x + r * std::sin (a)),
             (int) std::lround (v.ringCentre.y - r * std::cos (a)) };
}

// Per sector, the colour-table entry nearest to the ring image's colour at
// its centre pixel.
std::vector<int> sectorEntries (const View& view, const juce::Image& ring)
{
    const auto& table = view.visualisation.colourTable;
    std::vector<int> entries;

    for (int e = 0; e < Visualisation::numSectors; ++e)
    {
        const auto p = sectorPixel (view, e);
        const auto c = ring.getPixelAt (p.x, p.y);
        int best = 0;
        long bestDistance = std::numeric_limits<long>::max();

        for (int i = 0; i < table.size(); ++i)
        {
            const long dr = c.getRed() - table[i].getRed(), dg = c.getGreen() - table[i].getGreen(),
                       db = c.getBlue() - table[i].getBlue();
            const long distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = i;
            }
        }
        entries.push_back (best);
    }
    return entries;
}

int circularDistance (int a, int b)
{
    const int d = std::abs (a - b) % Visualisation::numSectors;
    return std::min (d, Visualisation::numSectors - d);
}

std::string describe (const std::vector<int>& entries)
{
    std::ostringstream out;
    for (size_t e = 0; e < entries.size(); ++e)
        out << (e % 12 == 0 ? "\n  " : " ") << e << ":" << entries[e];
    return out.str();
}

// Every sector showing the highest entry lies within one of `expected`.
void expectPeakAt (const View& view, const juce::Image& ring, int expected, const char* which)
{
    const auto entries = sectorEntries (view, ring);
    const int highest = *std::max_element (entries.begin(), entries.end());
    EXPECT_GT (highest, 50) << which << ": the ring is not lit" << describe (entries);

    for (int e = 0; e < (int) entries.size(); ++e)
    {
        if (entries[(size_t) e] == highest)
        {
            EXPECT_LE (circularDistance (e, expected), 1) << which << ": entry " << highest << " in sector " << e
                                                          << ", expected " << expected << " +-1" << describe (entries);
        }
    }
}

// A mouse event for a view, from the desktop's main mouse source.
juce::MouseEvent mouseEvent (View& view, juce::Point<int> at, int flags)
{
    const auto when = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(),
                             juce::ModifierKeys (flags), juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f,
                             0.0f, &view, &view, when, at.toFloat(), when, 1, false);
}
} // namespace

//==============================================================================
TEST (DisplayGui, Context)
{
    DisplayScene scene;
    scene.show();
    EXPECT_NE (scene.host->renderer.find ("llvmpipe"), std::string::npos) << "the renderer is " << scene.host->renderer;
}

TEST (DisplayGui, Lifecycle)
{
    // A context created after the views registered, with images of their size.
    {
        DisplayScene scene;
        scene.show();
        EXPECT_EQ (scene.log.count ("top created 347x347"), 1);
        EXPECT_EQ (scene.log.count ("side created 347x347"), 1);

        // Hidden, the component loses its context; shown, it gets a new one.
        scene.host->setVisible (false);
        guitest::pumpUntilOrGiveUp ([&] { return scene.log.count ("side closing") == 1; }, waitMs,
                                    "no context closing within 10 s");
        {
            const juce::ScopedLock sl (scene.host->top->lock);
            EXPECT_FALSE (scene.host->top->visualisation.ringImages[0].isValid());
        }
        scene.host->setVisible (true);
        guitest::pumpUntilOrGiveUp ([&] { return scene.host->contextsCreated.load() == 2; }, waitMs,
                                    "no OpenGL context within 10 s");
        EXPECT_EQ (scene.log.count ("top created 347x347"), 2);
        EXPECT_EQ (scene.log.count ("side created 347x347"), 2);
        scene.steps (2);

        // Closing reaches both views before either goes.
        const auto* log = &scene.log;
        scene.host.reset();
        const auto lines = log->get();
        const auto at = [&] (const std::string& line)
        { return std::find (lines.rbegin(), lines.rend(), line).base() - lines.begin(); };
        ASSERT_EQ (log->count ("top closing"), 2);
        EXPECT_LT (at ("top closing"), at ("top destroyed"));
        EXPECT_LT (at ("top closing"), at ("side destroyed"));
        EXPECT_LT (at ("side closing"), at ("top destroyed"));
        EXPECT_LT (at ("side closing"), at ("side destroyed"));
    }

    // A context that arrives before the first layout makes no images; the
    // first update after the layout makes them at the view's size.
    {
        DisplayScene scene (false);
        scene.show();
        EXPECT_EQ (scene.log.count ("top created 0x0"), 1);
        scene.host->layOutViews();
        scene.step();
        for (auto* view : { scene.host->top.get(), scene.host->side.get() })
        {
            const juce::ScopedLock sl (view->lock);
            for (auto& image : view->visualisation.ringImages)
                EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (viewSize, viewSize));
        }
    }
}

TEST (DisplayGui, GlLayer)
{
    DisplayScene scene;
    scene.show();
    scene.captureNow (true, false);

    const auto check = [&] (const char* when)
    {
        const auto& layer = scene.host->layer;
        ASSERT_EQ (layer.width, hostWidth) << "rendering scale other than 1";

        for (auto* view : { scene.host->top.get(), scene.host->side.get() })
        {
            const auto bounds = view->getBounds();
            const auto name = std::string (view == scene.host->top.get() ? "plan view " : "side view ") + when;
            // The circle's background, the panel outside the clip ellipse, the
            // long tick at 12 o'clock.
            EXPECT_PRED3 (sameRgb, layerPixel (layer, bounds, 173, 173), juce::Colour (0xff121212), 0)
                << name << ": " << hex (layerPixel (layer, bounds, 173, 173));
            EXPECT_PRED3 (sameRgb, layerPixel (layer, bounds, 2, 2), juce::Colour (0xff323232), 0)
                << name << ": " << hex (layerPixel (layer, bounds, 2, 2));
            EXPECT_PRED3 (sameRgb, layerPixel (layer, bounds, 173, 9), juce::Colour (0xff645432), 1)
                << name << ": " << hex (layerPixel (layer, bounds, 173, 9));

            // All diagnostics are 0: the ring is the background.
            for (int e = 0; e < Visualisation::numSectors; ++e)
            {
                const auto p = sectorPixel (*view, e);
                EXPECT_PRED3 (sameRgb, layerPixel (layer, bounds, p.x, p.y), juce::Colour (0xff121212), 0)
                    << name << ", sector " << e << ": " << hex (layerPixel (layer, bounds, p.x, p.y));
            }
        }
    };

    check ("before any audio");

    // A disabled ring still shows the background, the ticks and its image.
    for (auto* view : { scene.host->top.get(), scene.host->side.get() })
    {
        const juce::ScopedLock sl (view->lock);
        view->visualisation.ringEnabled = 0.0f;
    }
    scene.captureLayerNext();
    scene.step (false);
    scene.awaitCaptures();
    check ("with the ring disabled");
}

// A plane wave of white noise from each direction, with the engine's own
// analysis; after 2 s the ring's highest entry is where the source is. The
// encoding here is independent of the engine's.
TEST (DisplayGui, PlaneWaves)
{
    struct Case
    {
        double azimuth, elevation;  // degrees, azimuth counter-clockwise
        int planSector, sideSector; // expected peaks, -1 unchecked
    };

    const Case cases[] = {
        { 0.0, 0.0, 36, 36 },  { 45.0, 0.0, 27, -1 }, { 90.0, 0.0, 18, -1 }, { -90.0, 0.0, 54, -1 },
        { 135.0, 0.0, 9, -1 }, { 180.0, 0.0, 0, 0 },  { 0.0, 45.0, -1, 45 }, { 0.0, 90.0, -1, 54 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("azimuth " + std::to_string (c.azimuth) + ", elevation " + std::to_string (c.elevation));
        DisplayScene scene;
        scene.show();
        PlaneWave wave;
        wave.azimuthDegrees = c.azimuth;
        wave.elevationDegrees = c.elevation;
        scene.setSource (wave);

        scene.steps (49);
        scene.captureRingsNext();
        scene.step();
        scene.awaitCaptures();

        if (c.planSector >= 0)
            expectPeakAt (*scene.host->top, scene.host->rings[0], c.planSector, "plan view");
        if (c.sideSector >= 0)
            expectPeakAt (*scene.host->side, scene.host->rings[1], c.sideSector, "side view");

        EXPECT_EQ (scene.feeder->allocations(), 0);
        EXPECT_EQ (scene.feeder->blocksProcessed(), 200);

        if (&c == &cases[0])
            scene.logTimings ("plane wave");
    }
}

TEST (DisplayGui, Decay)
{
    DisplayScene scene;
    scene.show();
    scene.setSource (PlaneWave());
    scene.steps (25);

    const auto& top = *scene.host->top;
    std::vector<int> peak;

    for (int n = 0; n <= 30; ++n)
    {
        scene.captureRingsNext();
        scene.step (false);
        scene.awaitCaptures();
        peak.push_back (sectorEntries (top, scene.host->rings[0])[36]);
    }

    // The held level decays by 4 % per update once nothing feeds it.
    EXPECT_GT (peak.front(), 60) << describe (peak);
    for (size_t n = 1; n < peak.size(); ++n)
        EXPECT_LE (peak[n], peak[n - 1] + 1) << "step " << n << describe (peak);
    EXPECT_LE (peak.back(), (int) (peak.front() * std::pow (0.96, 30.0)) + 5) << describe (peak);
}

// The OpenGL layer alone (glReadPixels) and the screen with the painted
// components over it (ImageMagick's import), for four output formats.
TEST (DisplayGui, Screenshots)
{
    const std::pair<const char*, int> formats[] = { { "stereo", BaseAudioProcessor::OutStereo },
                                                    { "5.1", BaseAudioProcessor::Out5_1 },
                                                    { "7.1.4", BaseAudioProcessor::Out7_1_4 },
                                                    { "fuma", BaseAudioProcessor::OutBFormatFuMa } };
    const auto folder = guitest::artefactsFolder();

    // A pixel of the plan view inside the opaque part of the head picture,
    // off the centre lines.
    const auto head = juce::ImageCache::getFromMemory (BinaryData::temp6_png, BinaryData::temp6_pngSize);
    juce::Point<int> inHead;
    for (int dy = 4; dy < 40 && inHead.isOrigin(); ++dy)
    {
        const juce::Point<int> p (173 - 7, 173 + dy);
        const float scale = 279.0f / 1250.0f;
        const auto source =
            ((p.toFloat() + juce::Point<float> (0.5f, 0.5f) - juce::Point<float> (173.5f, 173.5f)) / scale
             + juce::Point<float> (240.0f, 286.0f))
                .toInt();
        if (head.getPixelAt (source.x, source.y).getAlpha() == 255)
            inHead = p;
    }
    ASSERT_FALSE (inHead.isOrigin());

    for (auto [name, format] : formats)
    {
        SCOPED_TRACE (name);
        DisplayScene scene;
        scene.set (ParamIds::outputFormat, (float) format);
        scene.show();
        PlaneWave wave;
        wave.azimuthDegrees = 30.0;
        scene.setSource (wave);
        scene.steps (24);
        scene.captureLayerNext();
        scene.step();
        scene.awaitCaptures();

        // One more frame: the captured one is then on the screen.
        scene.nextFrame();

        const auto& layer = scene.host->layer;
        const auto prefix = juce::String ("display-") + name;
        EXPECT_TRUE (guitest::writePng (layer.toImage(), folder.getChildFile (prefix + "-gl.png")));
        const auto composite =
            guitest::screenshot (folder.getChildFile (prefix + "-composite.png"), hostWidth, hostHeight);
        ASSERT_EQ (composite.getBounds(), juce::Rectangle<int> (hostWidth, hostHeight));

        const auto headAt = topBounds.getPosition() + inHead;
        EXPECT_PRED3 (sameRgb, layer.pixelAt (headAt.x, headAt.y), juce::Colour (0xff121212), 0);
        EXPECT_FALSE (sameRgb (composite.getPixelAt (headAt.x, headAt.y), juce::Colour (0xff121212), 2))
            << "the head picture is missing at " << headAt.toString();
        EXPECT_PRED3 (sameRgb, layer.pixelAt (27, 39), juce::Colour (0xff323232), 0);
        EXPECT_PRED3 (sameRgb, composite.getPixelAt (27, 39), juce::Colour (0xff323232), 1)
            << hex (composite.getPixelAt (27, 39));
    }
}

// Open, render 100 triggered frames while the mouse edits the plan view
// (every fourth frame a step, with audio and a ring update), close; three
// times.
TEST (DisplayGui, Smoke)
{
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        DisplayScene scene;
        scene.set (ParamIds::outputFormat, (float) BaseAudioProcessor::Out7_1_4);
        scene.show();
        PlaneWave wave;
        wave.azimuthDegrees = 60.0 * round;
        scene.setSource (wave);

        auto& top = *scene.host->top;
        const int ctrlDown = juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::leftButtonModifier;
        const juce::Point<int> at (173, 240);
        top.mouseDown (mouseEvent (top, at, ctrlDown));
        const int framesBefore = scene.host->framesRendered.load();

        for (int n = 0; n < 100; ++n)
        {
            // Up and down by 4 pixels: the pattern moves by 0.02 and back.
            top.mouseDrag (mouseEvent (top, { 173, n % 2 == 0 ? 236 : 240 }, ctrlDown));
            scene.settle();

            if (n % 4 == 0)
                scene.step();
            else
                scene.nextFrame();
        }

        top.mouseUp (mouseEvent (top, at, 0));
        EXPECT_EQ (scene.feeder->allocations(), 0);
        EXPECT_EQ (scene.feeder->blocksProcessed(), 100);
        EXPECT_GE (scene.host->framesRendered.load() - framesBefore, 100);
    }
}
