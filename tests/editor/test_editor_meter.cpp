// The level meter and the panel base.
//
// The meter draws only in the render pass, inside a MeterCanvas, at the
// place it publishes for the render thread: bar heights against the 50 dB
// scale (read back as the summed coverage of a pixel column), colours and
// the half opacity of an inactive meter, nothing outside a canvas, nothing
// from its component painting, and a placement that follows every move and
// re-parenting. PanelComponent paints exactly its frame.
#include "editor/LevelMeter.h"
#include "editor/PanelComponent.h"
#include "editor_fixture.h"

#include <cmath>
#include <limits>

namespace
{
using edtest::Canvas;

const juce::Colour background (0xff222222);
const juce::Colour bar (0xff3ecd0c);

class LevelMeter : public ::testing::Test
{
protected:
    LevelMeter()
    {
        canvas.setBounds (0, 0, 20, 100);
        canvas.addAndMakeVisible (meter);
        meter.setBounds (5, 10, 3, 76);
    }

    void setLevel (float level) { processor.meterLevels[(size_t) LsOutputMeter].store (level); }

    juce::Image render()
    {
        auto image = guitest::sentinelImage (20, 100);
        juce::Graphics g (image);
        meter.renderOpenGLGraphics (g);
        return image;
    }

    // How much of column x the bar covers, in pixels: each pixel's share of
    // bar colour over the background, summed.
    static double coveredHeight (const juce::Image& image, int x)
    {
        double sum = 0.0;
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto p = image.getPixelAt (x, y);
            if (p == juce::Colour (0xff123456))
                continue;
            sum += (double) (p.getGreen() - background.getGreen()) / (double) (bar.getGreen() - background.getGreen());
        }
        return sum;
    }

    TovProcessor processor;
    Canvas canvas;
    BarGraphComponentValue meter { processor, LsOutputMeter };
};
} // namespace

TEST_F (LevelMeter, BarHeightFollowsTheFiftyDecibelScale)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        float level;
        double height;
    };
    // 76 x (1 + 20 log10 (L) / 50) between -50 and 0 dB.
    const Row rows[] = { { 2.0f, 76.0 },    { 1.0f, 76.0 }, { 0.5f, 66.85 }, { 0.1f, 45.6 }, { 0.01f, 15.2 },
                         { 0.00316f, 0.0 }, { 0.0f, 0.0 },  { -0.5f, 0.0 },  { nan, 0.0 },   { inf, 76.0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("level " + std::to_string (row.level));
        setLevel (row.level);
        const auto image = render();

        for (int x = 5; x < 8; ++x)
            EXPECT_NEAR (coveredHeight (image, x), row.height, 0.02) << "column " << x;

        // The background is drawn whatever the level, and only the meter's
        // rectangle is touched.
        GUITEST_EXPECT_PIXEL (image, 6, 10, row.height == 76.0 ? bar : background, 0);
        GUITEST_EXPECT_PIXEL (image, 6, 85, row.height > 0.0 ? bar : background, 0);
        for (auto p :
             { juce::Point<int> (4, 50), juce::Point<int> (8, 50), juce::Point<int> (6, 9), juce::Point<int> (6, 86) })
            GUITEST_EXPECT_PIXEL (image, p.x, p.y, juce::Colour (0xff123456), 0);
    }

    EXPECT_FLOAT_EQ (BarGraphComponentValue::barHeightFor (0.5f, 76.0f),
                     76.0f * (1.0f + 20.0f * std::log10 (0.5f) / 50.0f));
}

TEST_F (LevelMeter, AnInactiveMeterDrawsBothFillsAtHalfOpacity)
{
    setLevel (0.1f);

    for (const bool active : { true, false })
    {
        meter.active = active;
        guitest::RecordingContext recorder ({ 0, 0, 20, 100 });
        juce::Graphics g (recorder);
        meter.renderOpenGLGraphics (g);

        ASSERT_EQ (recorder.fills.size(), 2u);
        const juce::uint8 alpha = active ? 255 : 127;
        EXPECT_EQ (recorder.fills[0].colour(), background.withAlpha (alpha));
        EXPECT_EQ (recorder.fills[1].colour(), bar.withAlpha (alpha));
        EXPECT_EQ (recorder.fills[0].bounds, juce::Rectangle<float> (5.0f, 10.0f, 3.0f, 76.0f));
        EXPECT_NEAR (recorder.fills[1].bounds.getHeight(), 45.6f, 1e-4f);
        EXPECT_NEAR (recorder.fills[1].bounds.getBottom(), 86.0f, 1e-4f);
    }
}

TEST_F (LevelMeter, DrawsNothingOutsideACanvas)
{
    setLevel (1.0f);

    // Never added to anything, as the second meter of a single-meter strip.
    BarGraphComponentValue loose (processor, RightOutputMeter);
    loose.setBounds (5, 10, 3, 76);

    // Inside components none of which is a canvas.
    juce::Component plain, inner;
    plain.addAndMakeVisible (inner);
    inner.addAndMakeVisible (meter);

    for (auto* m : { &loose, &meter })
    {
        guitest::RecordingContext recorder ({ 0, 0, 20, 100 });
        juce::Graphics g (recorder);
        m->renderOpenGLGraphics (g);
        EXPECT_TRUE (recorder.fills.empty());
        EXPECT_FALSE (m->getPublishedPlacement().insideCanvas);
    }
}

TEST_F (LevelMeter, ComponentPaintingLeavesItsAreaUntouched)
{
    setLevel (1.0f);
    EXPECT_TRUE (meter.isOpaque());

    auto image = guitest::sentinelImage (3, 76);
    {
        juce::Graphics g (image);
        meter.paint (g);
        meter.paintEntireComponent (g, false);
    }
    for (int y = 0; y < 76; ++y)
        for (int x = 0; x < 3; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colour (0xff123456)) << x << ", " << y;
}

TEST_F (LevelMeter, SharesTheProcessorsMeterValue)
{
    processor.meterValues.getReference (LsOutputMeter).setValue (0.25);
    EXPECT_EQ ((double) meter.value.getValue(), 0.25);
    EXPECT_TRUE (meter.value.refersToSameSourceAs (processor.meterValues.getReference (LsOutputMeter)));
}

// The render thread sees the meter's place in the nearest canvas, kept up to
// date by the message thread whatever moves.
TEST_F (LevelMeter, PublishedPlacementFollowsTheTree)
{
    using R = juce::Rectangle<int>;
    auto placed = [this] { return meter.getPublishedPlacement(); };
    ASSERT_TRUE (placed().insideCanvas);
    EXPECT_EQ (placed().area, R (5, 10, 3, 76));

    // The meter moves; then a parent between it and the canvas.
    meter.setBounds (7, 12, 4, 80);
    EXPECT_EQ (placed().area, R (7, 12, 4, 80));

    juce::Component strip;
    strip.setBounds (100, 20, 65, 160);
    strip.addAndMakeVisible (meter);
    EXPECT_FALSE (placed().insideCanvas);
    canvas.addAndMakeVisible (strip);
    EXPECT_EQ (placed().area, R (107, 32, 4, 80));
    strip.setTopLeftPosition (200, 0);
    EXPECT_EQ (placed().area, R (207, 12, 4, 80));

    // The canvas itself moving changes nothing inside it.
    canvas.setTopLeftPosition (50, 50);
    EXPECT_EQ (placed().area, R (207, 12, 4, 80));

    // Re-parented under another canvas at the same place on the top level,
    // which the movement watcher alone would not report.
    juce::Component top;
    top.setBounds (0, 0, 1000, 1000);
    Canvas other;
    other.setBounds (0, 0, 1000, 1000);
    top.addAndMakeVisible (canvas);
    top.addAndMakeVisible (other);
    canvas.setTopLeftPosition (0, 0);
    other.addAndMakeVisible (strip);
    EXPECT_EQ (placed().area, R (207, 12, 4, 80));
    top.removeChildComponent (&other);
    juce::Component plain;
    plain.setBounds (0, 0, 1000, 1000);
    plain.addAndMakeVisible (strip);
    EXPECT_FALSE (placed().insideCanvas);

    // Nested canvases: the nearest one counts.
    Canvas outer;
    outer.addAndMakeVisible (other);
    other.setTopLeftPosition (300, 300);
    other.addAndMakeVisible (strip);
    EXPECT_EQ (placed().area, R (207, 12, 4, 80));

    // Hiding and showing republish but move nothing.
    strip.setVisible (false);
    EXPECT_EQ (placed().area, R (207, 12, 4, 80));
    strip.setVisible (true);
}

TEST_F (LevelMeter, APlacementTheFieldsCannotHoldDrawsNothing)
{
    setLevel (1.0f);
    struct Row
    {
        juce::Rectangle<int> bounds;
        bool fits;
    };
    const Row rows[] = {
        { { 32767, 0, 3, 76 }, true },    { { 32768, 0, 3, 76 }, false }, { { -32768, 10, 3, 76 }, true },
        { { -32769, 10, 3, 76 }, false }, { { 0, 40000, 3, 76 }, false }, { { 0, 0, 3, 40000 }, false },
        { { 0, 0, 40000, 3 }, false },
    };

    for (const auto& row : rows)
    {
        meter.setBounds (row.bounds);
        const auto placed = meter.getPublishedPlacement();
        EXPECT_EQ (placed.insideCanvas, row.fits) << row.bounds.toString();
        if (row.fits)
        {
            EXPECT_EQ (placed.area, row.bounds);
        }

        guitest::RecordingContext recorder ({ -40000, -40000, 80000, 80000 });
        juce::Graphics g (recorder);
        meter.renderOpenGLGraphics (g);
        EXPECT_EQ (recorder.fills.empty(), ! row.fits) << row.bounds.toString();
    }
}

//==============================================================================
TEST (PanelBase, PaintsExactlyItsFrame)
{
    struct Row
    {
        int top, left, bottom, right;
    };
    const Row rows[] = { { 0, 8, 0, 4 }, { 0, 4, 0, 8 }, { 8, 8, 8, 8 }, { 0, 8, 8, 8 } };

    PanelComponent defaults;
    EXPECT_EQ (defaults.border, juce::BorderSize<int> (8, 8, 0, 8));
    EXPECT_TRUE (defaults.isOpaque());

    auto check = [] (PanelComponent& panel)
    {
        panel.setBounds (0, 0, 60, 40);
        auto image = guitest::sentinelImage (60, 40);
        {
            juce::Graphics g (image);
            panel.paint (g);
        }
        const auto interior = juce::Rectangle<int> (0, 0, 60, 40)
                                  .withTrimmedTop (panel.border.getTop())
                                  .withTrimmedLeft (panel.border.getLeft())
                                  .withTrimmedBottom (panel.border.getBottom())
                                  .withTrimmedRight (panel.border.getRight());
        int wrong = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
            {
                const auto expected = interior.contains (x, y) ? juce::Colour (0xff123456) : juce::Colour (0xff1a1a1a);
                wrong += image.getPixelAt (x, y) == expected ? 0 : 1;
            }
        EXPECT_EQ (wrong, 0) << "border " << panel.border.getTop() << "/" << panel.border.getLeft() << "/"
                             << panel.border.getBottom() << "/" << panel.border.getRight();
    };

    check (defaults);
    for (const auto& row : rows)
    {
        PanelComponent panel;
        panel.border = juce::BorderSize<int> (row.top, row.left, row.bottom, row.right);
        check (panel);
    }
}
