// The energy ring without a display: both views on software ring images with
// a clock of the test's own. The drawing of an update is recorded with the
// GUI kit's recording context (gradient stops, trail draws); whole-image
// facts are probed on the images themselves, since every ring pixel lies
// under two half-overlapping sectors.
//
// Expected stops follow the ring's own float arithmetic in its loop order:
// a neighbour later in the loop already holds this update's level, an
// earlier one the previous update's. The table indices quoted (49 for a
// level of 1 beside silence, 95, 92, 88 ... for a decay) are what that
// arithmetic gives, not what exact decimals would.
#include "tests/display/display_fixture.h"

#include <array>

using namespace displaytest;

namespace
{
using Levels = std::array<float, Visualisation::numSectors>;

constexpr double startMs = 1000.0;

Levels silence()
{
    Levels levels {};
    levels.fill (0.0f);
    return levels;
}

Levels single (int sector, float level)
{
    auto levels = silence();
    levels[(size_t) sector] = level;
    return levels;
}

// The stops of one sector's gradient.
struct Stops
{
    juce::Colour start, centre, end;
};

class Ring : public Views
{
protected:
    void SetUp() override
    {
        Views::SetUp();
        for (auto* view : { top.get(), side.get() })
        {
            const juce::ScopedLock sl (view->lock);
            view->visualisation.createImages (std::make_unique<juce::SoftwareImageType>());
            view->setRingClock ([this] { return now; });
        }
    }

    // One update of a view's ring at the next step of the clock, recorded.
    std::unique_ptr<guitest::RecordingContext> record (View& view, const Levels& levels)
    {
        now += 40.0;
        auto recorder = std::make_unique<guitest::RecordingContext> (view.getLocalBounds());
        juce::Graphics g (*recorder);
        const juce::ScopedLock sl (view.lock);
        EXPECT_TRUE (view.visualisation.update (now, levels.data(), &g));
        return recorder;
    }

    // One update into the view's images at the next step of the clock.
    void draw (View& view, const Levels& levels)
    {
        now += 40.0;
        const juce::ScopedLock sl (view.lock);
        EXPECT_TRUE (view.visualisation.update (now, levels.data()));
    }

    // The image the last update drew into.
    static const juce::Image& lastDrawn (const View& view)
    {
        return view.visualisation.ringImages[1 - view.visualisation.bufferIndex];
    }

    // Sector e's gradient in a recording: the fills after the trails.
    static Stops stopsOf (const guitest::RecordingContext& r, int e)
    {
        const auto& fill = r.fills.at ((size_t) (1 + e));
        EXPECT_TRUE (fill.isGradient());
        const auto& gradient = *fill.fill.gradient;
        EXPECT_EQ (gradient.getNumColours(), 3);
        EXPECT_EQ (gradient.getColourPosition (0), 0.0);
        EXPECT_EQ (gradient.getColourPosition (1), 0.5);
        EXPECT_EQ (gradient.getColourPosition (2), 1.0);
        return { gradient.getColour (0), gradient.getColour (1), gradient.getColour (2) };
    }

    juce::Colour entry (const View& view, int index, juce::uint8 alpha) const
    {
        return view.visualisation.colourTable[index].withAlpha (alpha);
    }

    juce::Colour entry (const View& view, int index) const { return view.visualisation.colourTable[index]; }

    // Index of the table entry a held level shows: trunc(level x 100).
    static int shownIndex (float level) { return (int) (level * 100.0f); }

    double now = startMs;
};

// The largest alpha in an image.
int maxAlpha (const juce::Image& image)
{
    int most = 0;
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            most = juce::jmax (most, (int) data.getPixelColour (x, y).getAlpha());
    return most;
}
} // namespace

//==============================================================================
// Stops

TEST_F (Ring, AFullLevelBesideSilenceLightsItsSectorAndHalfOfEachNeighbour)
{
    const int k = 10;
    const auto r = record (*top, single (k, 1.0f));
    const auto& v = top->visualisation;
    EXPECT_EQ (v.easing[99], 0.99999994f);

    // (0 + 0.99999994) / 2 x 100 = 49.999996: entry 49, at half alpha.
    const auto sector = stopsOf (*r, k);
    EXPECT_EQ (sector.start, entry (*top, 49, 0x80));
    EXPECT_EQ (sector.centre, entry (*top, 99));
    EXPECT_EQ (sector.end, entry (*top, 49, 0x80));

    // k + 1 is drawn after k and sees its new hold; k - 1 before, still
    // seeing k's old hold of 0.
    EXPECT_EQ (stopsOf (*r, k + 1).start, entry (*top, 49, 0x80));
    EXPECT_EQ (stopsOf (*r, k + 1).centre, entry (*top, 0));
    EXPECT_EQ (stopsOf (*r, k - 1).end, entry (*top, 0, 0));
    EXPECT_EQ (stopsOf (*r, k - 1).end.getARGB(), 0u);

    // The gradient runs across the sector's outer edge.
    const auto& gradient = *r->fills[(size_t) (1 + k)].fill.gradient;
    EXPECT_EQ (gradient.point1, v.sectorEdges[k].getStart());
    EXPECT_EQ (gradient.point2, v.sectorEdges[k].getEnd());
    EXPECT_EQ (r->fills[(size_t) (1 + k)].path, v.sectorPaths[k]);
}

TEST_F (Ring, HeldLevelsStaySteadyDecayAndEase)
{
    const int k = 10;
    record (*top, single (k, 1.0f));

    // A steady level keeps its hold on every update: no 4 % shimmer.
    for (int n = 0; n < 4; ++n)
    {
        const auto r = record (*top, single (k, 1.0f));
        EXPECT_EQ (top->visualisation.peakHold[k], top->visualisation.easing[99]) << "update " << n;
        EXPECT_EQ (stopsOf (*r, k).centre, entry (*top, 99)) << "update " << n;
    }

    // Falling to silence: the hold decays by 0.96f per update.
    const int decayed[] = { 95, 92, 88, 84, 81 };
    float hold = top->visualisation.easing[99];

    for (int expected : decayed)
    {
        const auto r = record (*top, silence());
        hold = hold * 0.96f;
        EXPECT_EQ (shownIndex (hold), expected);
        EXPECT_EQ (top->visualisation.peakHold[k], hold);
        EXPECT_EQ (stopsOf (*r, k).centre, entry (*top, expected));
    }
}

TEST_F (Ring, AHalfLevelIsEased)
{
    // trunc(99 x 0.5) = 49, and easing[49] = 0.5 x 0.98^4.
    const auto r = record (*top, single (10, 0.5f));
    EXPECT_FLOAT_EQ (top->visualisation.peakHold[10], 0.461184f);
    EXPECT_EQ (stopsOf (*r, 10).centre, entry (*top, 46));
}

// Sector 0 wraps to 71 in both views; both of its neighbours still hold
// the previous update's values when it is drawn.
TEST_F (Ring, SectorZeroBlendsAcrossTheWrap)
{
    struct Case
    {
        const char* name;
        View* view;
        int startNeighbour, endNeighbour;
    };

    const Case cases[] = { { "plan view", top.get(), 71, 1 }, { "side view", side.get(), 1, 71 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto levels = silence();
        levels[(size_t) c.startNeighbour] = 1.0f;
        levels[(size_t) c.endNeighbour] = 1.0f;

        const auto first = record (*c.view, levels);
        EXPECT_EQ (stopsOf (*first, 0).start, entry (*c.view, 0, 0));
        EXPECT_EQ (stopsOf (*first, 0).end, entry (*c.view, 0, 0));

        const auto second = record (*c.view, levels);
        EXPECT_EQ (stopsOf (*second, 0).start, entry (*c.view, 49, 0x80));
        EXPECT_EQ (stopsOf (*second, 0).end, entry (*c.view, 49, 0x80));
    }
}

TEST_F (Ring, EdgeAlphasAreHalvedToEven)
{
    const std::pair<juce::uint8, juce::uint8> cases[] = {
        { 0x00, 0x00 }, { 0x2a, 0x15 }, { 0x55, 0x2a }, { 0x7f, 0x40 }, { 0xaa, 0x55 }, { 0xd5, 0x6a }, { 0xff, 0x80 },
    };

    for (auto [alpha, half] : cases)
        EXPECT_EQ (Visualisation::halvedAlpha (alpha), half) << "alpha 0x" << juce::String::toHexString (alpha);

    // Through the drawing: two neighbours held low blend with a silent
    // sector into entries 1 and 2, whose ramp alphas 0x2a and 0x55 are
    // halved. Sector 9 has decayed by this update, 11 not yet.
    auto& v = top->visualisation;
    {
        const juce::ScopedLock sl (top->lock);
        v.peakHold[9] = 0.025f;
        v.peakHold[11] = 0.05f;
    }
    const auto r = record (*top, silence());
    EXPECT_EQ (stopsOf (*r, 10).start, entry (*top, 1, 0x15));
    EXPECT_EQ (stopsOf (*r, 10).end, entry (*top, 2, 0x2a));
}

//==============================================================================
// Pacing, double buffering, trails and resizing

TEST_F (Ring, UpdatesAreSpacedAndShowTheImageFinishedAnUpdateEarlier)
{
    processor->diagnostics[10].store (1.0f);
    auto& v = top->visualisation;
    const auto* image0 = &v.ringImages[0];

    now = startMs;
    top->renderOpenGL();
    {
        const juce::ScopedLock sl (top->lock);
        EXPECT_EQ (v.bufferIndex, 1);
        EXPECT_EQ (v.lastRingUpdateMs, startMs);
        EXPECT_GT (maxAlpha (*image0), 0);
        EXPECT_EQ (maxAlpha (v.shownImage()), 0) << "the cleared image until the second update";
    }

    // 20 ms later: no drawing.
    now = startMs + 20.0;
    const auto before = v.ringImages[0].createCopy();
    top->renderOpenGL();
    {
        const juce::ScopedLock sl (top->lock);
        EXPECT_EQ (v.bufferIndex, 1);
        EXPECT_EQ (v.lastRingUpdateMs, startMs);
        EXPECT_EQ (maxAlpha (v.shownImage()), 0);
    }

    // 35 ms after the first: the second update, and the first image shows.
    now = startMs + 35.0;
    top->renderOpenGL();
    {
        const juce::ScopedLock sl (top->lock);
        EXPECT_EQ (v.bufferIndex, 0);
        EXPECT_EQ (&v.shownImage(), image0);
        for (int y = 0; y < before.getHeight(); y += 7)
            for (int x = 0; x < before.getWidth(); x += 7)
                ASSERT_EQ (v.shownImage().getPixelAt (x, y), before.getPixelAt (x, y)) << x << ", " << y;
    }
}

TEST_F (Ring, TrailsAreTheOtherImageFadedAndShrunkAboutTheCentre)
{
    const auto r = record (*top, silence());
    const auto& trail = r->fills.at (0);
    ASSERT_TRUE (trail.isImage);
    EXPECT_EQ (trail.opacity, 0.96f);
    const auto& v = top->visualisation;
    EXPECT_EQ (trail.transform, juce::AffineTransform::scale (0.9925f, 0.9925f, v.ringCentre.x, v.ringCentre.y));
    EXPECT_NEAR (trail.bounds.getWidth(), 0.9925f * (float) viewSize, 1.0e-3f);
    EXPECT_EQ (r->fills.size(), 1u + (size_t) Visualisation::numSectors);

    // On the images, with holds that drop at once: once the level is gone
    // only the trails are left, and they fade at least by the trail
    // opacity per update (resampling blurs them further). An all-silent
    // ring is transparent.
    {
        const juce::ScopedLock sl (top->lock);
        top->visualisation.peakDecay = 0.0f;
    }
    for (int n = 0; n < 3; ++n)
        draw (*top, single (20, 1.0f));
    EXPECT_EQ (maxAlpha (lastDrawn (*top)), 255);

    // The first silent update still draws the neighbours' edges.
    draw (*top, silence());
    int last = maxAlpha (lastDrawn (*top));
    for (int n = 0; n < 8; ++n)
    {
        draw (*top, silence());
        const int alpha = maxAlpha (lastDrawn (*top));
        EXPECT_GT (alpha, 0) << "update " << n;
        EXPECT_LE (alpha, (int) std::ceil (0.96 * last)) << "update " << n;
        last = alpha;
    }

    auto& w = side->visualisation;
    for (int n = 0; n < 3; ++n)
        draw (*side, silence());
    EXPECT_EQ (maxAlpha (w.ringImages[0]), 0);
    EXPECT_EQ (maxAlpha (w.ringImages[1]), 0);
}

TEST_F (Ring, AResizeChangesTheGeometryAtOnceAndTheImagesAtTheNextUpdate)
{
    auto& v = top->visualisation;
    draw (*top, single (36, 1.0f));
    draw (*top, single (36, 1.0f));

    top->setSize (300, 300);
    {
        const juce::ScopedLock sl (top->lock);
        EXPECT_EQ (v.ringCentre, juce::Point<float> (150.0f, 150.0f));
        EXPECT_NEAR (v.ringRadius, 0.5f * (300.0f - 2.0f * 0.07f * 300.0f), 1.0e-4f);
        EXPECT_EQ (v.ringImages[0].getWidth(), viewSize);
        EXPECT_EQ (v.pendingResize, juce::Rectangle<float> (0.0f, 0.0f, 300.0f, 300.0f));
    }

    draw (*top, silence());
    {
        const juce::ScopedLock sl (top->lock);
        EXPECT_TRUE (v.pendingResize.isEmpty());
        for (auto& image : v.ringImages)
            EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (300, 300));
        // The image drawn before the resize, rescaled, still shows the lit
        // sector at 12 o'clock of the new size.
        EXPECT_GT (v.shownImage().getPixelAt (150, (int) (150.0f - 0.99f * v.ringRadius)).getAlpha(), 0);
    }
}

//==============================================================================
// What the ring does without its inputs

TEST_F (Ring, ADisabledRingChangesNothing)
{
    draw (*top, single (10, 1.0f));
    draw (*top, single (10, 1.0f));
    auto& v = top->visualisation;
    const auto shown = v.shownImage().createCopy();
    const float hold = v.peakHold[10];
    const double last = v.lastRingUpdateMs;
    const int index = v.bufferIndex;

    {
        const juce::ScopedLock sl (top->lock);
        v.ringEnabled = 0.0f;
    }

    processor->diagnostics[10].store (0.0f);
    for (int n = 0; n < 3; ++n)
    {
        now += 40.0;
        top->renderOpenGL();
    }

    const juce::ScopedLock sl (top->lock);
    EXPECT_EQ (v.lastRingUpdateMs, last);
    EXPECT_EQ (v.bufferIndex, index);
    EXPECT_EQ (v.peakHold[10], hold);
    for (int y = 0; y < shown.getHeight(); y += 5)
        for (int x = 0; x < shown.getWidth(); x += 5)
            ASSERT_EQ (v.shownImage().getPixelAt (x, y), shown.getPixelAt (x, y)) << x << ", " << y;
}

TEST_F (Ring, LevelsThatAreNotFiniteCountAsSilenceAndOthersAreClamped)
{
    struct Case
    {
        float level;
        float expectedHold;
    };

    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = { { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                           { inf, 0.0f },
                           { -inf, 0.0f },
                           { -3.0f, 0.0f },
                           { 7.0f, 0.99999994f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        {
            const juce::ScopedLock sl (top->lock);
            std::fill (std::begin (top->visualisation.peakHold), std::end (top->visualisation.peakHold), 0.0f);
        }
        const auto r = record (*top, single (30, c.level));
        EXPECT_EQ (top->visualisation.peakHold[30], c.expectedHold);
        EXPECT_EQ (stopsOf (*r, 30).centre, entry (*top, shownIndex (c.expectedHold)));
    }
}

TEST_F (Ring, WithoutColoursOrImagesNothingIsDrawn)
{
    {
        const juce::ScopedLock sl (top->lock);
        top->visualisation.colourTable.clear();
    }
    const auto r = record (*top, single (10, 1.0f));
    ASSERT_EQ (r->fills.size(), 1u);
    EXPECT_TRUE (r->fills[0].isImage);

    // Without images an update only advances the timing and the index.
    auto& w = side->visualisation;
    {
        const juce::ScopedLock sl (side->lock);
        w.releaseImages();
    }
    const int index = w.bufferIndex;
    const auto s = record (*side, single (10, 1.0f));
    EXPECT_TRUE (s->fills.empty());
    EXPECT_EQ (w.bufferIndex, 1 - index);
    EXPECT_EQ (w.lastRingUpdateMs, now);
    EXPECT_EQ (w.peakHold[10], 0.0f);
}

// Images asked for before the first layout are made by the first update
// after it, at the laid-out size.
TEST (RingImages, AreMadeOnlyAtAPositiveSize)
{
    QuonLookAndFeel lookAndFeel;
    const guitest::ScopedDefaultLookAndFeel defaultLookAndFeel (lookAndFeel);
    TovProcessor processor;
    OpenGLComponent gl;
    View view (processor, View::TopView, gl);
    auto& v = view.visualisation;
    double now = startMs;
    view.setRingClock ([&] { return now; });

    {
        const juce::ScopedLock sl (view.lock);
        v.createImages (std::make_unique<juce::SoftwareImageType>());
        EXPECT_FALSE (v.ringImages[0].isValid());
        EXPECT_FALSE (v.ringImages[1].isValid());
    }

    view.renderOpenGL();
    EXPECT_FALSE (v.ringImages[0].isValid());

    view.setSize (viewSize, 200);
    now += 40.0;
    view.renderOpenGL();

    const juce::ScopedLock sl (view.lock);
    for (auto& image : v.ringImages)
    {
        EXPECT_EQ (image.getBounds(), juce::Rectangle<int> (viewSize, 200));
        EXPECT_TRUE (image.getFormat() == juce::Image::ARGB);
    }

    v.releaseImages();
    EXPECT_FALSE (v.ringImages[0].isValid());
    EXPECT_FALSE (v.ringImages[1].isValid());
}

//==============================================================================
// The diagnostics fetch

TEST_F (Ring, OnlyThePlanViewFetchesAndOnlyWhileAudioRuns)
{
    processor->prepareToPlay (48000.0, 480);
    processor->applyPendingChangesNow();
    const auto noise = proctest::noise (480 * 20, 0.1f);

    const auto diagnosticsNow = [this]
    {
        std::vector<float> values;
        for (auto& d : processor->diagnostics)
            values.push_back (d.load());
        return values;
    };

    // No audio yet: an injected value stays.
    processor->diagnostics[5].store (0.625f);
    top->renderOpenGL();
    EXPECT_EQ (processor->diagnostics[5].load(), 0.625f);

    proctest::render (*processor, noise, 12, 480);
    ASSERT_NE (processor->audioActive.load(), 0);

    // The side view never fetches.
    const auto before = diagnosticsNow();
    side->renderOpenGL();
    EXPECT_EQ (diagnosticsNow(), before);

    top->renderOpenGL();
    const auto fetched = diagnosticsNow();
    EXPECT_NE (fetched, before);
    EXPECT_GT (*std::max_element (fetched.begin(), fetched.begin() + 72), 0.0f);

    // After the meter tick no audio has run: nothing is fetched.
    processor->updateMeters();
    processor->diagnostics[5].store (0.625f);
    top->renderOpenGL();
    EXPECT_EQ (processor->diagnostics[5].load(), 0.625f);
}
