// What QuonLookAndFeel draws, recorded with the GUI kit's recording context
// and backed by pixel probes on sentinel-filled software images: buttons,
// sliders and knobs, combo boxes, popup menus, labels and text editors,
// with their degenerate sizes.
#include "editor/LookAndFeel.h"
#include "editor/Components.h"
#include "tests/laf/laf_fonts.h"
#include "tests/support/gui_kit.h"

#include <functional>
#include <optional>
#include <typeinfo>

using laftest::entryNameOf;

namespace
{
// Allows for float rounding in straight-edged shapes. Curved ones are compared through rectNear
// with a wider tolerance.
constexpr float tol = 1e-3f;

::testing::AssertionResult rectNear (juce::Rectangle<float> actual, juce::Rectangle<float> expected, float tolerance)
{
    // Position and size are compared one by one, with the tolerance itself still accepted. A NaN
    // in any of them makes its comparison false, so it ends as a failure.
    if (std::abs (actual.getX() - expected.getX()) <= tolerance && std::abs (actual.getY() - expected.getY()) <= tolerance
        && std::abs (actual.getWidth() - expected.getWidth()) <= tolerance
        && std::abs (actual.getHeight() - expected.getHeight()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.toString() << ") is not (" << expected.toString() << ")";
}

// A macro rather than a function, so that a failure is reported at the test's own line.
#define EXPECT_RECT(actual, expected) EXPECT_TRUE (rectNear ((actual), (expected), tol))

using Painter = std::function<void (juce::Graphics&)>;

// The paint function runs before record returns, so callers may capture locals by reference. The
// recorder is declared before the Graphics that draws into it and so outlives it.
guitest::RecordingContext record (int width, int height, const Painter& paint)
{
    guitest::RecordingContext recorder ({ 0, 0, width, height });
    juce::Graphics g (recorder);
    paint (g);
    return recorder;
}

// Keeps the drawing order. It serves the degenerate sizes, where a draw call may still record a
// shape that has no area.
std::vector<guitest::RecordedFill> visibleFills (const guitest::RecordingContext& r)
{
    std::vector<guitest::RecordedFill> v;
    for (auto& f : r.fills)
        if (f.isVisible())
            v.push_back (f);
    return v;
}

// Curve and close elements are skipped, so a closed triangle gives three points. They are in the
// path's own coordinates: a caller has to apply the fill's transform where there is one.
std::vector<juce::Point<float>> pathPoints (const juce::Path& p)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (p); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ it.x1, it.y1 });
    return points;
}

// Counts the distinct y origins over all runs, so two runs on the same line count once. The values
// are compared exactly, which relies on the glyphs of a line sharing one y.
int baselineCount (const std::vector<guitest::GlyphRun>& runs)
{
    std::vector<float> rows;
    for (auto& run : runs)
        for (auto& g : run.glyphs)
            if (std::find (rows.begin(), rows.end(), g.origin.y) == rows.end())
                rows.push_back (g.origin.y);
    return (int) rows.size();
}

int baselineCount (const guitest::GlyphRun& run)
{
    return baselineCount (std::vector<guitest::GlyphRun> { run });
}

// The look and feel must stay the first member: defaultScope holds on to it and has to be
// destroyed before it.
class LafDrawing : public ::testing::Test
{
protected:
    QuonLookAndFeel lf;
    guitest::ScopedDefaultLookAndFeel defaultScope { lf };
};

// --------------------------------------------------------------------------
// Buttons

TEST_F (LafDrawing, ButtonBackgroundIsFlatWithAnOutlineOnlyWhileOff)
{
    juce::TextButton button ("b");
    button.setLookAndFeel (&lf);
    button.setBounds (0, 0, 60, 24);
    // The two text colours differ from each other and from the fill, so the recorded outline tells
    // which of them was read.
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff112233));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff445566));
    const juce::Colour fill (0xff808000);

    struct Case
    {
        const char* what;
        const char* id;
        bool on, down, over;
        // Empty means that no outline may be drawn, which also sets the number of fills expected.
        std::optional<juce::uint32> outline;
    };
    // Holding an off button down gives the outline its on colour. Being on, or having the
    // component ID "MS", removes the outline, whatever the mouse does.
    const Case cases[] = {
        { "off, released", "", false, false, false, 0xff112233 },
        { "off, released, hovered", "", false, false, true, 0xff112233 },
        { "off, held down", "", false, true, false, 0xff445566 },
        { "on", "", true, false, false, std::nullopt },
        { "on, held down", "", true, true, true, std::nullopt },
        { "MS, off", "MS", false, false, false, std::nullopt },
        { "MS, off, held down", "MS", false, true, false, std::nullopt },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        button.setComponentID (c.id);
        button.setToggleState (c.on, juce::dontSendNotification);
        auto r = record (60, 24, [&] (juce::Graphics& g) { lf.drawButtonBackground (g, button, fill, c.over, c.down); });

        // An ASSERT, because the lines below index into fills. The background comes first and the
        // outline second.
        ASSERT_EQ (r.fills.size(), c.outline ? 2u : 1u);
        EXPECT_RECT (r.fills[0].bounds, juce::Rectangle<float> (0, 0, 60, 24));
        EXPECT_EQ (r.fills[0].colour(), fill);
        EXPECT_FALSE (r.fills[0].isGradient());

        if (c.outline)
        {
            // The bounds alone cannot tell a frame from a filled rectangle, as both span the whole
            // button. The two contains checks do: x 0.25 lies within the 0.5 px edge, the centre
            // does not.
            EXPECT_RECT (r.fills[1].bounds, juce::Rectangle<float> (0, 0, 60, 24));
            EXPECT_EQ (r.fills[1].colour(), juce::Colour (*c.outline));
            // A 0.5 px frame, not a fill: its inside is left out.
            EXPECT_FALSE (r.fills[1].path.contains (30.0f, 12.0f));
            EXPECT_TRUE (r.fills[1].path.contains (0.25f, 12.0f));
        }
    }
}

TEST_F (LafDrawing, ButtonTextHeightColourAndAlpha)
{
    juce::Component parent;
    juce::TextButton ms ("solo"), edit ("edit");
    for (auto* b : { &ms, &edit })
    {
        b->setLookAndFeel (&lf);
        parent.addAndMakeVisible (b);
        // Alpha in the colours must not leak into the text's alpha.
        b->setColour (juce::TextButton::textColourOnId, juce::Colour (0x40ff0000));
        b->setColour (juce::TextButton::textColourOffId, juce::Colour (0x4000ff00));
    }
    // This ID changes the text height: 15 px in a 15 px button, the full height, against 18 px in
    // the 24 px "Edit" button, three quarters of it.
    ms.setComponentID ("MS");
    ms.setButtonText ("S");
    ms.setBounds (0, 0, 15, 15);
    edit.setButtonText ("Edit");
    edit.setBounds (0, 0, 60, 24);

    struct Case
    {
        const char* what;
        juce::TextButton* button;
        bool on, enabled, parentEnabled;
        float height;
        juce::uint32 colour;
    };
    // The colours start with alpha 0x40 and come out as 0xff when enabled. Disabled ones come out
    // as 0x7f, which is 127, half of 255 rounded down.
    const Case cases[] = {
        { "MS on", &ms, true, true, true, 15.0f, 0xffff0000 },
        { "MS off", &ms, false, true, true, 15.0f, 0xff00ff00 },
        { "MS on, disabled", &ms, true, false, true, 15.0f, 0x7fff0000 },
        { "MS on, parent disabled", &ms, true, true, false, 15.0f, 0x7fff0000 },
        { "text button on", &edit, true, true, true, 18.0f, 0xffff0000 },
        { "text button off, disabled", &edit, false, false, true, 18.0f, 0x7f00ff00 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.button->setToggleState (c.on, juce::dontSendNotification);
        c.button->setEnabled (c.enabled);
        // JUCE counts a component as disabled when a parent is, so the "parent disabled" case dims
        // a button whose own flag is on. Both flags are set on every pass, or one case would carry
        // over into the next.
        parent.setEnabled (c.parentEnabled);

        const auto w = c.button->getWidth(), h = c.button->getHeight();
        auto r = record (w, h, [&] (juce::Graphics& g) { lf.drawButtonText (g, *c.button, false, false); });

        ASSERT_EQ (r.runs.size(), 1u);
        auto& run = r.runs[0];
        EXPECT_EQ (run.height(), c.height);
        EXPECT_EQ (entryNameOf (run.typeface), "Roboto Regular");
        EXPECT_EQ (run.colour().getARGB(), c.colour);
        EXPECT_EQ (baselineCount (run), 1);
        // Centred both ways.
        const auto b = run.bounds();
        // Half a pixel of slack, as glyph bounds need not be exactly symmetrical about the text's
        // centre.
        EXPECT_NEAR (b.getCentreX(), w * 0.5f, 0.5f);
        EXPECT_NEAR (b.getCentreY(), h * 0.5f, 0.5f);
    }
    parent.setEnabled (true);
}

TEST_F (LafDrawing, ADisabledMsLetterIsDrawnAtAlpha127)
{
    juce::TextButton ms ("solo");
    ms.setLookAndFeel (&lf);
    ms.setComponentID ("MS");
    ms.setButtonText ("M");
    ms.setBounds (0, 0, 30, 30);
    ms.setToggleState (true, juce::dontSendNotification);

    // Three alphas go in and one comes out, so the colour's alpha is replaced rather than scaled:
    // halving 0x80 would give 64, not 127.
    for (juce::uint32 colour : { 0xffffffffu, 0x80ffffffu, 0x10ffffffu })
    {
        ms.setColour (juce::TextButton::textColourOnId, juce::Colour (colour));
        ms.setEnabled (false);

        // The image starts fully transparent, so the highest alpha found is that of the text
        // itself. The letter is large enough to cover some pixels completely; at a small size
        // antialiasing could keep the maximum below 127.
        juce::Image image (juce::Image::ARGB, 30, 30, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            lf.drawButtonText (g, ms, false, false);
        }
        int maxAlpha = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                maxAlpha = juce::jmax (maxAlpha, (int) image.getPixelAt (x, y).getAlpha());
        EXPECT_EQ (maxAlpha, 127) << std::hex << colour;
    }
}

// --------------------------------------------------------------------------
// Sliders and knobs

struct VerticalSlider
{
    // The ID selects the text box position and the tick. The track colour is half transparent on
    // purpose of the checks: a part drawn with it as it is can be told from one that forces it
    // opaque.
    explicit VerticalSlider (QuonLookAndFeel& lf, const char* id = "")
    {
        slider.setLookAndFeel (&lf);
        slider.setSliderStyle (juce::Slider::LinearVertical);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 128, 14);
        slider.setComponentID (id);
        slider.setBounds (0, 0, 64, 118);
        slider.setColour (juce::Slider::trackColourId, juce::Colour (0x80a0b0c0));
    }
    ~VerticalSlider() { slider.setLookAndFeel (nullptr); }

    juce::Slider slider;
};

TEST_F (LafDrawing, VerticalSliderLayoutAndParts)
{
    struct Case
    {
        const char* id;
        int boxX;
        std::optional<int> tickRow;
    };
    // The track covers rows 12 to 92. The trim's tick sits a quarter of the way down, at 12 + 20 =
    // 32, and the gain's halfway, at 12 + 40 = 52. An empty ID gets no tick.
    const Case cases[] = { { "TrimSlider", 10, 12 + 80 / 4 }, { "ChannelGain", 2, 12 + 80 / 2 }, { "", 2, std::nullopt } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        VerticalSlider s (lf, c.id);
        const auto layout = lf.getSliderLayout (s.slider);
        EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 12, 64, 80));
        // The box comes out 44 x 16 although setTextBoxStyle asked for 128 x 14, so the layout
        // sets the size itself.
        EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (c.boxX, 101, 44, 16));

        // A pixel row, not a slider value. It is passed with 92 as the minimum's position and 12
        // as the maximum's, so a smaller number means a higher value.
        const float pos = 40.0f;
        auto r = record (64, 118, [&] (juce::Graphics& g)
                         { lf.drawLinearSlider (g, 0, 12, 64, 80, pos, 92.0f, 12.0f, juce::Slider::LinearVertical, s.slider); });

        // Steps through the fills in drawing order: the tick if there is one, the track, the
        // filled part, the thumb. Without a tick the others move up by one.
        size_t i = 0;
        ASSERT_EQ (r.fills.size(), c.tickRow ? 4u : 3u);
        if (c.tickRow)
        {
            EXPECT_RECT (r.fills[i].bounds, juce::Rectangle<float> (38, (float) *c.tickRow, 12, 1));
            EXPECT_EQ (r.fills[i].colour(), juce::Colour (0x80a0b0c0)); // the track colour as it is
            ++i;
        }
        // The track is centred on the 64 px slider: 29.5 + 2.5 = 32. The filled part shares its x
        // and width and runs from row 40 down to 92, which is 52 px.
        EXPECT_RECT (r.fills[i].bounds, juce::Rectangle<float> (29.5f, 12, 5, 80));
        EXPECT_EQ (r.fills[i].colour(), juce::Colour (0xff666666));
        ++i;
        EXPECT_RECT (r.fills[i].bounds, juce::Rectangle<float> (29.5f, pos, 5, 92 - pos));
        EXPECT_EQ (r.fills[i].colour(), juce::Colour (0xffa0b0c0)); // forced opaque
        ++i;
        // The thumb is centred on the track and on pos: 28 + 4 = 32 across, and rows 36 to 44
        // around 40.
        EXPECT_RECT (r.fills[i].bounds, juce::Rectangle<float> (28, pos - 4, 8, 8)); // diameter (12 - 2) x 0.8
        EXPECT_EQ (r.fills[i].colour(), juce::Colours::lightgrey);
    }
}

TEST_F (LafDrawing, LinearSliderEdgeCases)
{
    // The trim ID adds a tick, so below fill 0 is the tick, 1 the track, 2 the filled part and 3
    // the thumb.
    VerticalSlider trim (lf, "TrimSlider");

    // At its minimum: the filled part has no height, the thumb sits on the
    // track's bottom end.
    auto atMin = record (64, 118, [&] (juce::Graphics& g)
                         { lf.drawLinearSlider (g, 0, 12, 64, 80, 92.0f, 92.0f, 12.0f, juce::Slider::LinearVertical, trim.slider); });
    ASSERT_EQ (atMin.fills.size(), 4u);
    // The empty filled part is still recorded, which is why four fills are expected. It just has
    // nothing to show.
    EXPECT_EQ (atMin.fills[2].bounds.getHeight(), 0.0f);
    EXPECT_FALSE (atMin.fills[2].isVisible());
    EXPECT_NEAR (atMin.fills[3].bounds.getCentreY(), 92.0f, tol);

    // Every style but LinearVertical draws nothing at all.
    for (auto style : { juce::Slider::LinearHorizontal, juce::Slider::LinearBar, juce::Slider::LinearBarVertical,
                        juce::Slider::TwoValueVertical, juce::Slider::ThreeValueHorizontal })
    {
        auto r = record (64, 118, [&] (juce::Graphics& g)
                         { lf.drawLinearSlider (g, 0, 12, 64, 80, 40.0f, 92.0f, 12.0f, style, trim.slider); });
        EXPECT_TRUE (r.fills.empty()) << "style " << (int) style;
    }

    // A slider with no area lays out nothing.
    juce::Slider empty;
    // This slider never gets bounds, so it stays at 0 x 0.
    empty.setLookAndFeel (&lf);
    empty.setSliderStyle (juce::Slider::LinearVertical);
    empty.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 128, 14);
    const auto layout = lf.getSliderLayout (empty);
    EXPECT_TRUE (layout.sliderBounds.isEmpty());
    EXPECT_TRUE (layout.textBoxBounds.isEmpty());
    auto nothing = record (10, 10, [&] (juce::Graphics& g)
                           { lf.drawLinearSlider (g, 0, 0, 0, 0, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, empty); });
    // Checks visible fills rather than an empty list, because shapes without area may still be
    // recorded.
    EXPECT_TRUE (visibleFills (nothing).empty());
    empty.setLookAndFeel (nullptr);
}

struct Knob
{
    // The range decides where the arc starts: at the minimum for 0..1, at the middle for -1..1.
    Knob (QuonLookAndFeel& lf, double min, double max)
    {
        slider.setLookAndFeel (&lf);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 14);
        slider.setRange (min, max);
        slider.setBounds (0, 0, 40, 40);
    }
    ~Knob() { slider.setLookAndFeel (nullptr); }

    juce::Slider slider;
};

TEST_F (LafDrawing, KnobGeometryAndColours)
{
    Knob knob (lf, 0.0, 1.0);
    const auto pi = juce::MathConstants<float>::pi;

    const auto layout = lf.getSliderLayout (knob.slider);
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, 0, 40, 40));
    // The value box lies inside the knob's own bounds, around its centre: 6 + 14 = 20 across. The
    // knob still gets the full 40 x 40.
    EXPECT_EQ (layout.textBoxBounds, juce::Rectangle<int> (6, 15, 28, 11));

    // A factor of 1 / 2.8 takes 255 to 91 (0x5b) and 215 to 76 (0x4c). The disc expected below has
    // slightly more green and blue, so this step alone does not give its colour.
    EXPECT_EQ (juce::Colours::gold.darker (1.8f), juce::Colour (0xff5b4c00));

    // JUCE measures these angles clockwise from the top, so pi is the bottom and 3 pi the bottom
    // again after a full turn. Position 0.5 ends at 2 pi, the top.
    auto r = record (40, 40, [&] (juce::Graphics& g) { lf.drawRotarySlider (g, 0, 0, 40, 40, 0.5f, pi, 3 * pi, knob.slider); });
    ASSERT_EQ (r.fills.size(), 3u);
    // Fill 0 is the disc, 1 the grey ring, 2 the value arc, drawn last so that it covers the ring.
    EXPECT_RECT (r.fills[0].bounds, juce::Rectangle<float> (1, 1, 38, 38));
    EXPECT_EQ (r.fills[0].colour(), juce::Colour (0xff5b4e0e));
    // Curves approximate the circles: bounds within a hundredth of a pixel.
    EXPECT_TRUE (rectNear (r.fills[1].bounds, juce::Rectangle<float> (1.25f, 1.25f, 37.5f, 37.5f), 0.01f));
    EXPECT_EQ (r.fills[1].colour(), juce::Colour (0xff666666));
    // Half the range from the bottom, clockwise: the left half of the ring.
    EXPECT_TRUE (rectNear (r.fills[2].bounds, juce::Rectangle<float> (1, 1, 19, 38), 0.05f)) << r.fills[2].bounds.toString();
    EXPECT_EQ (r.fills[2].colour(), juce::Colour (0xffffd700));

    // The fill colour's alpha does not reach the arc; the disc keeps it.
    knob.slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0x80ffd700));
    auto translucent = record (40, 40, [&] (juce::Graphics& g) { lf.drawRotarySlider (g, 0, 0, 40, 40, 0.5f, pi, 3 * pi, knob.slider); });
    EXPECT_EQ (translucent.fills[2].colour(), juce::Colour (0xffffd700));
    EXPECT_EQ (translucent.fills[0].colour().getAlpha(), 0x80);

    // Pixels: the disc's centre, the ring at the bottom, the arc on the left.
    knob.slider.removeColour (juce::Slider::rotarySliderFillColourId);
    auto image = guitest::sentinelImage (40, 40);
    {
        juce::Graphics g (image);
        lf.drawRotarySlider (g, 0, 0, 40, 40, 0.5f, pi, 3 * pi, knob.slider);
    }
    // The second probe lies right of the centre, where the arc does not reach and the grey ring
    // shows. The third lies on the left half, which the arc covers. The corner is outside the
    // circle and keeps the sentinel.
    GUITEST_EXPECT_PIXEL (image, 20, 20, juce::Colour (0xff5b4e0e), 1);
    GUITEST_EXPECT_PIXEL (image, 26, 36, juce::Colour (0xff666666), 1);
    GUITEST_EXPECT_PIXEL (image, 3, 20, juce::Colour (0xffffd700), 1);
    GUITEST_EXPECT_PIXEL (image, 0, 0, juce::Colour (0xff123456), 0);
}

TEST_F (LafDrawing, KnobArcEdgeCases)
{
    const auto pi = juce::MathConstants<float>::pi;

    struct Case
    {
        const char* what;
        double min, max;
        // A proportion of the sweep from 0 to 1, not a value: in the range -1..1 the value 0 is at
        // 0.5.
        float pos;
        bool arc;
        juce::Rectangle<float> arcBounds;
    };
    // The arc runs from the value 0 to the current one. In -1..1 zero is at the top, so pos 1
    // sweeps 2 pi to 3 pi and fills x 20 to 39, while pos 0 fills the mirrored half, x 1 to 20.
    // Equal ends give no arc.
    const Case cases[] = {
        { "0..1 at 0: only the ring", 0.0, 1.0, 0.0f, false, {} },
        { "0..1 at 1: the whole ring in the fill colour", 0.0, 1.0, 1.0f, true, { 1, 1, 38, 38 } },
        { "-1..1 at 0: no arc", -1.0, 1.0, 0.5f, false, {} },
        { "-1..1 at -1: from the top, anticlockwise, half the sweep", -1.0, 1.0, 0.0f, true, { 1, 1, 19, 38 } },
        { "-1..1 at 1: from the top, clockwise", -1.0, 1.0, 1.0f, true, { 20, 1, 19, 38 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Knob knob (lf, c.min, c.max);
        auto r = record (40, 40, [&] (juce::Graphics& g) { lf.drawRotarySlider (g, 0, 0, 40, 40, c.pos, pi, 3 * pi, knob.slider); });
        // Disc and ring are drawn in every case, so the arc is the third fill or missing.
        ASSERT_EQ (r.fills.size(), c.arc ? 3u : 2u);
        if (c.arc)
        {
            EXPECT_TRUE (rectNear (r.fills[2].bounds, c.arcBounds, 0.05f)) << r.fills[2].bounds.toString();
        }
    }

    // The slider itself is 40 x 40. The zero width and height passed to the call are what stop the
    // drawing, and here not even an empty shape is recorded.
    Knob empty (lf, 0.0, 1.0);
    auto nothing = record (10, 10, [&] (juce::Graphics& g) { lf.drawRotarySlider (g, 0, 0, 0, 0, 0.5f, pi, 3 * pi, empty.slider); });
    EXPECT_TRUE (nothing.fills.empty());
}

TEST_F (LafDrawing, ValueBoxTextIsLightGreyWhateverTheSliderSays)
{
    Knob knob (lf, 0.0, 1.0);
    // Two colours are set on the slider with opposite outcomes: the red text colour is ignored,
    // while the translucent background reaches the box.
    knob.slider.setColour (juce::Slider::textBoxTextColourId, juce::Colours::red);
    knob.slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x20000000));
    // Makes the slider rebuild its text box with the colours set above; resized then gives the new
    // box its bounds.
    knob.slider.sendLookAndFeelChange();
    knob.slider.resized();

    // Fetched after the rebuild, as a pointer taken earlier would refer to a deleted label.
    auto* box = dynamic_cast<SliderLabel*> (knob.slider.getChildComponent (0));
    ASSERT_NE (box, nullptr);
    // Without notification the text stays a plain label text and is not passed on to the slider as
    // a new value.
    box->setText ("0.50", juce::dontSendNotification);

    auto r = record (box->getWidth(), box->getHeight(), [&] (juce::Graphics& g) { lf.drawLabel (g, *box); });
    ASSERT_EQ (r.runs.size(), 1u);
    EXPECT_EQ (r.runs[0].colour(), juce::Colour (0xffe6e6e6));
    EXPECT_EQ (r.runs[0].text(), "0.50");
    ASSERT_FALSE (r.fills.empty());
    EXPECT_EQ (r.fills[0].colour(), juce::Colour (0x20000000));
}

// --------------------------------------------------------------------------
// Combo boxes

TEST_F (LafDrawing, ComboBoxOutlineArrowAndText)
{
    // The parent is there so that the box can also be disabled from above.
    juce::Component parent;
    juce::ComboBox box;
    parent.addAndMakeVisible (box);
    box.setLookAndFeel (&lf);
    box.setBounds (0, 0, 120, 24);

    auto r = record (120, 24, [&] (juce::Graphics& g) { lf.drawComboBox (g, 120, 24, true, 90, 0, 30, 24, box); });
    ASSERT_EQ (r.fills.size(), 2u);
    EXPECT_RECT (r.fills[0].bounds, juce::Rectangle<float> (0, 0, 120, 24));
    EXPECT_EQ (r.fills[0].colour(), juce::Colour (0xb2808080));
    // Tells the frame from a filled rectangle, as both have the same bounds.
    EXPECT_FALSE (r.fills[0].path.contains (60.0f, 12.0f));
    EXPECT_RECT (r.fills[1].bounds, juce::Rectangle<float> (104, 8, 10.8f, 8.4f));
    EXPECT_EQ (r.fills[1].colour(), juce::Colour (0xffdddddd));
    // Pointing down: the tip is the bottom middle.
    const auto corners = pathPoints (r.fills[1].path);
    // The recorded path is in its own coordinates, so the tip is transformed before it is
    // compared. It lands at 104 + 5.4 = 109.4 across and 8 + 8.4 = 16.4 down, the bottom middle of
    // the bounds above.
    ASSERT_EQ (corners.size(), 3u);
    const auto tip = corners[2].transformedBy (r.fills[1].transform);
    EXPECT_NEAR (tip.x, 109.4f, tol);
    EXPECT_NEAR (tip.y, 16.4f, tol);

    juce::Label label;
    lf.positionComboBoxText (box, label);
    // The text ends at x 100, short of the arrow, which starts at 104.
    EXPECT_EQ (label.getBounds(), juce::Rectangle<int> (1, 1, 99, 22));
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 0.99f * 24);
    EXPECT_FLOAT_EQ (label.getFont().getExtraKerningFactor(), 0.05f);
    EXPECT_EQ (label.getFont().getTypefaceName(), "Roboto");

    std::unique_ptr<juce::Label> textBox (lf.createComboBoxTextBox (box));
    EXPECT_EQ (textBox->getJustificationType(), juce::Justification::centred);

    // Disabled, itself or through a parent: the outline, no arrow.
    for (auto* disabled : { (juce::Component*) &box, &parent })
    {
        // Either one must take the arrow away, since being enabled includes the parents. It is
        // switched back on at the end of the pass, so one is off at a time and the pixel probes
        // below find the arrow again.
        disabled->setEnabled (false);
        auto off = record (120, 24, [&] (juce::Graphics& g) { lf.drawComboBox (g, 120, 24, false, 90, 0, 30, 24, box); });
        EXPECT_EQ (off.fills.size(), 1u);
        disabled->setEnabled (true);
    }

    // Pixels: an outline pixel and an arrow pixel over the sentinel.
    auto image = guitest::sentinelImage (120, 24);
    {
        juce::Graphics g (image);
        lf.drawComboBox (g, 120, 24, false, 90, 0, 30, 24, box);
    }
    // The outline is translucent, so the expected pixel is the sentinel with the outline colour
    // laid over it. The tolerance of 1 absorbs rounding in the blend; an untouched pixel gets 0.
    GUITEST_EXPECT_PIXEL (image, 0, 12, juce::Colour (0xff123456).overlaidWith (juce::Colour (0xb2808080)), 1);
    GUITEST_EXPECT_PIXEL (image, 109, 10, juce::Colour (0xffdddddd), 1);
    GUITEST_EXPECT_PIXEL (image, 60, 12, juce::Colour (0xff123456), 0);

    // No area: an empty outline, no arrow, an empty label.
    juce::ComboBox tiny;
    auto nothing = record (10, 10, [&] (juce::Graphics& g) { lf.drawComboBox (g, 0, 0, false, 0, 0, 0, 0, tiny); });
    EXPECT_TRUE (visibleFills (nothing).empty());
    // The label still has the 99 x 22 bounds from above, so an empty result shows that they were
    // really replaced.
    lf.positionComboBoxText (tiny, label);
    EXPECT_TRUE (label.getBounds().isEmpty());
    box.setLookAndFeel (nullptr);
}

// --------------------------------------------------------------------------
// Popup menus

TEST_F (LafDrawing, EveryPopupItemIs22PxHigh)
{
    const auto font = lf.getPopupMenuFont();
    EXPECT_EQ (font.getHeight(), 17.0f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.05f);
    EXPECT_EQ (entryNameOf (font.getTypefacePtr()), "Roboto Regular");

    for (int standard : { 0, 10, 22, 40 })
        for (bool separator : { false, true })
            for (auto* text : { "", "Viridis", "A much longer colour map name" })
            {
                // Neither value can be a real size, so a result that was not written would show
                // up.
                int w = -1, h = -1;
                lf.getIdealPopupMenuItemSize (text, separator, standard, w, h);
                EXPECT_EQ (h, 22) << standard << " " << separator << " " << text;
                if (separator)
                {
                    // A separator's width is fixed, whatever text is passed with it.
                    EXPECT_EQ (w, 50);
                }
            }

    int w = 0, h = 0;
    lf.getIdealPopupMenuItemSize ("Viridis", false, 0, w, h);
    // The extra 44 px are twice the 22 px item height.
    EXPECT_EQ (w, font.getStringWidth ("Viridis") + 44);
}

TEST_F (LafDrawing, PopupItemHighlightTextAndTickDot)
{
    const juce::Rectangle<int> area (0, 0, 200, 22);
    // Passed as the item's text colour. It matches none of the expected colours, so using it would
    // fail each case.
    const juce::Colour ignored (0xffff00ff);

    struct Case
    {
        const char* what;
        bool active, highlighted, ticked;
        bool bar;
        juce::uint32 text;
    };
    // Highlighting turns the text black and adds the bar. Being inactive lowers the text's alpha
    // to 0xbf, about three quarters, and keeps the bar: an item can be both.
    const Case cases[] = {
        { "plain", true, false, false, false, 0xffd3d3d3 },
        { "ticked", true, false, true, false, 0xffd3d3d3 },
        { "highlighted", true, true, false, true, 0xff000000 },
        { "inactive", false, false, false, false, 0xbfd3d3d3 },
        { "highlighted but inactive", false, true, true, true, 0xbf000000 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The flags after the area are, in order: separator, active, highlighted, ticked,
        // sub-menu. Then come text, shortcut, icon and text colour.
        auto r = record (200, 22, [&] (juce::Graphics& g)
                         { lf.drawPopupMenuItem (g, area, false, c.active, c.highlighted, c.ticked, false,
                                                 "Viridis", {}, nullptr, &ignored); });
        size_t i = 0;
        // From 0 fills for the plain item to 2 for the highlighted and ticked one. The bar comes
        // first, so the dot is drawn on top of it.
        ASSERT_EQ (r.fills.size(), (size_t) (c.bar ? 1 : 0) + (c.ticked ? 1 : 0));
        if (c.bar)
        {
            EXPECT_RECT (r.fills[i].bounds, juce::Rectangle<float> (1, 1, 198, 20));
            EXPECT_EQ (r.fills[i].colour(), juce::Colours::lightgrey); // full opacity
            ++i;
        }
        if (c.ticked)
        {
            // The dot is centred in the item's height, 8 + 3 = 11, and takes the text's colour
            // together with its alpha.
            EXPECT_RECT (r.fills[i].bounds, juce::Rectangle<float> (3, 8, 6, 6));
            EXPECT_EQ (r.fills[i].colour().getARGB(), c.text);
        }

        ASSERT_EQ (r.runs.size(), 1u);
        auto& run = r.runs[0];
        EXPECT_EQ (run.text(), "Viridis");
        // That is 0.65 x 22, so the text is drawn smaller than the 17 px font getPopupMenuFont
        // returns.
        EXPECT_FLOAT_EQ (run.height(), 14.3f);
        EXPECT_EQ (entryNameOf (run.typeface), "Roboto Regular");
        EXPECT_EQ (run.colour().getARGB(), c.text);
        EXPECT_NEAR (run.glyphs[0].origin.x, 20.0f, tol);
        EXPECT_NEAR (run.bounds().getCentreY(), 11.0f, 0.5f);
    }

    // Pixels of a highlighted item: the bar, and the sentinel in the 1 px
    // margin around it.
    auto image = guitest::sentinelImage (200, 22);
    {
        juce::Graphics g (image);
        // Drawn without text, so that no glyph can cover the probed pixels.
        lf.drawPopupMenuItem (g, area, false, true, true, false, false, "", {}, nullptr, nullptr);
    }
    GUITEST_EXPECT_PIXEL (image, 100, 3, juce::Colours::lightgrey, 1);
    GUITEST_EXPECT_PIXEL (image, 100, 0, juce::Colour (0xff123456), 0);
    GUITEST_EXPECT_PIXEL (image, 0, 11, juce::Colour (0xff123456), 0);
}

TEST_F (LafDrawing, PopupItemIconIsDrawnInsteadOfTheDot)
{
    juce::DrawableRectangle icon;
    icon.setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0, 0, 100, 100)));
    icon.setFill (juce::Colours::red);

    auto r = record (200, 22, [&] (juce::Graphics& g)
                     { lf.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, false, false, true, false, "x", {}, &icon, nullptr); });
    // The item is ticked, yet there is one fill: the icon takes the dot's place.
    ASSERT_EQ (r.fills.size(), 1u);
    // Reduced to fit the 6 x 6 icon area, at full opacity although inactive.
    EXPECT_TRUE (rectNear (r.fills[0].bounds, juce::Rectangle<float> (3, 8, 6, 6), 0.01f)) << r.fills[0].bounds.toString();
    EXPECT_EQ (r.fills[0].colour(), juce::Colours::red);
}

TEST_F (LafDrawing, PopupSubMenuArrow)
{
    const auto ascent = lf.getPopupMenuFont().getAscent();
    // 17 x 1900 / 2400 is about 13.458, and 0.6 of that gives 8.075, the arrow's height used
    // below.
    EXPECT_FLOAT_EQ (ascent, 17.0f * 1900.0f / 2400.0f);
    const auto a = 0.6f * ascent;
    EXPECT_NEAR (a, 8.075f, 1e-4f);

    auto r = record (200, 22, [&] (juce::Graphics& g)
                     { lf.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, true, false, false, true,
                                             "Maps", {}, nullptr, nullptr); });
    ASSERT_EQ (r.fills.size(), 1u);
    const auto points = pathPoints (r.fills[0].path);
    ASSERT_EQ (points.size(), 3u);
    // The arrow points right and is centred on row 11: its left corners are at 11 - 4.0375 and 11
    // + 4.0375, half of 8.075 each way. The tip is 0.6 x 8.075 = 4.845 further right, at 195.845.
    EXPECT_NEAR (points[0].x, 191.0f, tol);
    EXPECT_NEAR (points[0].y, 6.9625f, tol);
    EXPECT_NEAR (points[1].x, 191.0f, tol);
    EXPECT_NEAR (points[1].y, 15.0375f, tol);
    EXPECT_NEAR (points[2].x, 195.845f, tol);
    EXPECT_NEAR (points[2].y, 11.0f, tol);
    EXPECT_EQ (r.fills[0].colour(), juce::Colours::lightgrey);

    ASSERT_EQ (r.runs.size(), 1u);
    EXPECT_EQ (r.runs[0].text(), "Maps");

    // The text is still laid out up to the item's right edge, under the
    // arrow.
    auto longer = record (200, 22, [&] (juce::Graphics& g)
                          { lf.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, true, false, false, true,
                                                  "Perceptually uniform sequential maps", {}, nullptr, nullptr); });
    ASSERT_EQ (longer.runs.size(), 1u);
    // Past 191 the text runs under the arrow; the second limit keeps it within the item, with half
    // a pixel of slack.
    EXPECT_GT (longer.runs[0].bounds().getRight(), 191.0f);
    EXPECT_LE (longer.runs[0].bounds().getRight(), 200.5f);
}

TEST_F (LafDrawing, PopupShortcutText)
{
    struct Case
    {
        const char* what;
        const char* shortcut;
        bool subMenu;
        // The edge the shortcut is aligned to: 199 leaves a 1 px margin, and 191 is where the
        // sub-menu arrow starts.
        float right;
        bool ellipsis;
    };
    const Case cases[] = {
        { "Ctrl+Z", "Ctrl+Z", false, 199.0f, false },
        { "Ctrl+Z with a sub-menu", "Ctrl+Z", true, 191.0f, false },
        { "too long", "Ctrl+Shift+Alt+Command+Option+Function+Z+Y+X+W", false, 199.0f, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto r = record (200, 22, [&] (juce::Graphics& g)
                         { lf.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, true, false, false, c.subMenu,
                                                 "Undo", c.shortcut, nullptr, nullptr); });
        // The item's own text is drawn first, the shortcut second.
        ASSERT_EQ (r.runs.size(), 2u);
        auto& run = r.runs[1];
        // Three quarters of the item text's 14.3 px, and slightly narrowed as well.
        EXPECT_FLOAT_EQ (run.height(), 10.725f);
        EXPECT_FLOAT_EQ (run.horizontalScale(), 0.95f);
        EXPECT_EQ (entryNameOf (run.typeface), "Roboto Regular");
        EXPECT_EQ (run.colour(), juce::Colours::lightgrey);

        const auto b = run.bounds();
        EXPECT_NEAR (b.getCentreY(), 11.0f, 0.5f);
        if (c.ellipsis)
        {
            // A shortcut that does not fit is cut with an ellipsis rather than drawn past its
            // area, which spans about x 21 to 199.
            EXPECT_TRUE (run.text().endsWith ("...")) << run.text();
            EXPECT_LE (b.getRight(), c.right + 0.5f);
            EXPECT_GE (b.getX(), 21.0f - 0.5f);
        }
        else
        {
            EXPECT_EQ (run.text(), c.shortcut);
            EXPECT_NEAR (b.getRight(), c.right, 0.5f);
        }
    }

    auto none = record (200, 22, [&] (juce::Graphics& g)
                        { lf.drawPopupMenuItem (g, { 0, 0, 200, 22 }, false, true, false, false, false, "Undo", {}, nullptr, nullptr); });
    EXPECT_EQ (none.runs.size(), 1u);
}

TEST_F (LafDrawing, PopupSeparatorsHeadersAndBackground)
{
    // A separator: a 1 px line 5 px in from both ends, at half opacity.
    auto sep = record (200, 22, [&] (juce::Graphics& g)
                       { lf.drawPopupMenuItem (g, { 0, 0, 200, 22 }, true, true, false, false, false, {}, {}, nullptr, nullptr); });
    ASSERT_EQ (sep.fills.size(), 1u);
    // 200 less 5 at both ends leaves 190, and row 11 is half of 22.
    EXPECT_RECT (sep.fills[0].bounds, juce::Rectangle<float> (5, 11, 190, 1));
    EXPECT_EQ (sep.fills[0].colour(), juce::Colour (0x7f000000));
    EXPECT_TRUE (sep.runs.empty());

    // At 10 px the two 5 px insets leave nothing, and below that the width would be negative.
    // Neither may record a line.
    for (int width : { 10, 9, 0 })
    {
        auto narrow = record (200, 22, [&] (juce::Graphics& g)
                              { lf.drawPopupMenuItem (g, { 0, 0, width, 22 }, true, true, false, false, false, {}, {}, nullptr, nullptr); });
        EXPECT_TRUE (narrow.fills.empty()) << width;
    }

    // A 20 px header: the bar covers rows 0 to 14, the text is 10 px.
    auto header = record (100, 20, [&] (juce::Graphics& g) { lf.drawPopupMenuSectionHeader (g, { 0, 0, 100, 20 }, "Maps"); });
    ASSERT_EQ (header.fills.size(), 1u);
    // The bar is three quarters of the 20 px height and the text half of it.
    EXPECT_RECT (header.fills[0].bounds, juce::Rectangle<float> (0, 0, 100, 15));
    EXPECT_EQ (header.fills[0].colour(), juce::Colour (0x7f1a1a1a));
    ASSERT_EQ (header.runs.size(), 1u);
    EXPECT_EQ (header.runs[0].height(), 10.0f);
    EXPECT_EQ (header.runs[0].colour(), juce::Colour (0xff000000));
    EXPECT_NEAR (header.runs[0].bounds().getCentreX(), 50.0f, 0.5f);

    auto image = guitest::sentinelImage (100, 20);
    {
        juce::Graphics g (image);
        // Drawn without a title, since centred text would lie right at the probed column.
        lf.drawPopupMenuSectionHeader (g, { 0, 0, 100, 20 }, {});
    }
    const auto bar = juce::Colour (0xff123456).overlaidWith (juce::Colour (0x7f1a1a1a));
    GUITEST_EXPECT_PIXEL (image, 50, 14, bar, 1);
    GUITEST_EXPECT_PIXEL (image, 50, 15, juce::Colour (0xff123456), 0);

    auto background = record (80, 60, [&] (juce::Graphics& g) { lf.drawPopupMenuBackground (g, 80, 60); });
    ASSERT_EQ (background.fills.size(), 1u);
    EXPECT_RECT (background.fills[0].bounds, juce::Rectangle<float> (0, 0, 80, 60));
    EXPECT_EQ (background.fills[0].colour(), juce::Colours::black);
}

TEST_F (LafDrawing, DegeneratePopupAreasDrawNothingOrClipped)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> area;
    };
    // The sizes go below what the insets and the icon area need, one dimension at a time, and down
    // to nothing.
    const Case cases[] = {
        { "no area", { 0, 0, 0, 0 } },
        { "12 px high", { 0, 0, 200, 12 } },
        { "3 px high", { 0, 0, 200, 3 } },
        { "8 px wide", { 0, 0, 8, 22 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every optional part but the icon is switched on, so bar, dot, arrow, text and shortcut
        // all have to cope with the small area.
        auto r = record (c.area.getWidth(), c.area.getHeight(), [&] (juce::Graphics& g)
                         { lf.drawPopupMenuItem (g, c.area, false, true, true, true, true, "Colour maps", "Ctrl+Z", nullptr, nullptr); });
        // Subtracting margins from a small area could turn a width negative; none may reach the
        // drawing.
        for (auto& f : r.fills)
            EXPECT_GE (f.bounds.getWidth(), 0.0f);
        // Below 15 px the icon area is empty: no dot.
        if (c.area.getHeight() < 15)
        {
            // The dot is recognised by its equal width and height. The bar is far wider than high
            // here, so it does not match.
            for (auto& f : visibleFills (r))
                EXPECT_NE (f.bounds.getWidth(), f.bounds.getHeight()) << "a dot at " << f.bounds.toString();
        }

        auto header = record (c.area.getWidth(), c.area.getHeight(), [&] (juce::Graphics& g)
                              { lf.drawPopupMenuSectionHeader (g, c.area, "Maps"); });
        // The bar must not reach below a header that is only a few pixels high.
        for (auto& f : header.fills)
            EXPECT_LE (f.bounds.getBottom(), (float) c.area.getHeight());
    }
}

// --------------------------------------------------------------------------
// Labels and text editors

TEST_F (LafDrawing, LabelsDrawInTheLookAndFeelsFont)
{
    juce::Component parent;
    juce::Label label ({}, "Output");
    parent.addAndMakeVisible (label);
    label.setLookAndFeel (&lf);
    label.setBounds (0, 0, 100, 14);
    // Face, size and weight all differ from what the look and feel uses, so any of them taken over
    // from the label would show in the recorded run.
    label.setFont (juce::Font ("DejaVu Serif", 30.0f, juce::Font::bold));
    label.setBorderSize ({ 0, 0, 0, 0 });

    const auto font = lf.getLabelFont (label);
    // 0.975 x 14: the height follows the label's height, not the 30 px font set above.
    EXPECT_FLOAT_EQ (font.getHeight(), 13.65f);
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.05f);

    for (bool enabled : { true, false })
    {
        // Disabled through the parent, which counts for the label too.
        parent.setEnabled (enabled);
        auto r = record (100, 14, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
        EXPECT_TRUE (r.fills.empty()); // a transparent background, no outline
        ASSERT_EQ (r.runs.size(), 1u);
        EXPECT_FLOAT_EQ (r.runs[0].height(), 13.65f);
        EXPECT_EQ (entryNameOf (r.runs[0].typeface), "Roboto Regular");
        EXPECT_EQ (r.runs[0].colour(), juce::Colour (0xffe6e6e6)) << "enabled " << enabled; // never dimmed
    }
    parent.setEnabled (true);
    label.setLookAndFeel (nullptr);
}

TEST_F (LafDrawing, LabelLinesBordersAndEditing)
{
    juce::Label label ({}, "Beam width and polar pattern");
    label.setLookAndFeel (&lf);
    label.setBounds (0, 0, 60, 40);

    // The label's own font decides the number of lines: 40 / 14 -> 2.
    label.setFont (juce::Font (14.0f));
    auto two = record (60, 40, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    EXPECT_EQ (baselineCount (two.runs), 2);

    // 40 / 30 leaves room for one line, although this text is far wider than the 60 px label. The
    // label's font is used for this count; the glyphs are drawn in the look and feel's.
    label.setFont (juce::Font (30.0f));
    auto one = record (60, 40, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    EXPECT_EQ (baselineCount (one.runs), 1);

    // Only the left border counts, on both sides; wider than half the label
    // leaves no text area.
    label.setFont (juce::Font (30.0f));
    label.setText ("x", juce::dontSendNotification);
    // Left alignment puts the first glyph right at the edge of the text area, so its x shows the
    // border in use.
    label.setJustificationType (juce::Justification::centredLeft);
    // The order is top, left, bottom, right, so the left border is 10 and the unused right one 30.
    // The text area is 60 - 2 x 10 = 40 wide and starts at x 10.
    label.setBorderSize ({ 9, 10, 9, 30 });
    auto bordered = record (60, 40, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    ASSERT_EQ (bordered.runs.size(), 1u);
    EXPECT_NEAR (bordered.runs[0].glyphs[0].origin.x, 10.0f, tol);

    // Twice 31 is more than the 60 px width, so no text may be drawn.
    label.setBorderSize ({ 0, 31, 0, 0 });
    auto tooWide = record (60, 40, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    EXPECT_TRUE (tooWide.runs.empty());

    // Being edited: the background only.
    label.setBorderSize ({ 0, 0, 0, 0 });
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff202020));
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    auto edited = record (60, 40, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
    EXPECT_TRUE (edited.runs.empty());
    // The text is left to the open editor; drawing it here as well would show it twice.
    ASSERT_EQ (edited.fills.size(), 1u);
    EXPECT_EQ (edited.fills[0].colour(), juce::Colour (0xff202020));
    label.hideEditor (true);

    // Has text but no bounds, so the zero size alone has to keep it from drawing.
    juce::Label empty ({}, "text");
    auto nothing = record (0, 0, [&] (juce::Graphics& g) { lf.drawLabel (g, empty); });
    EXPECT_TRUE (visibleFills (nothing).empty());
    EXPECT_TRUE (nothing.runs.empty());
    label.setLookAndFeel (nullptr);
}

TEST_F (LafDrawing, FontHeightsStayWithinJucesLimits)
{
    // Zero-height and enormous components: heights limited to 0.1 ... 10000.
    for (int height : { 0, 1, 20000 })
    {
        SCOPED_TRACE (height);
        juce::Label label ({}, "Level");
        label.setBounds (0, 0, 40, height);
        // The usual 0.975 of the height would give 0 for the first size and 19500 for the last,
        // both outside the limits.
        const auto font = lf.getLabelFont (label);
        EXPECT_GE (font.getHeight(), 0.1f);
        EXPECT_LE (font.getHeight(), 10000.0f);
        auto r = record (40, height, [&] (juce::Graphics& g) { lf.drawLabel (g, label); });
        // No run is demanded, as a label without height may draw none. What is drawn has to
        // respect the limit.
        for (auto& run : r.runs)
            EXPECT_LE (run.height(), 10000.0f);

        // Neither this button nor the label above is given lf directly; both use the fixture's
        // default look and feel.
        juce::TextButton button ("b");
        button.setButtonText ("Edit");
        button.setBounds (0, 0, 40, height);
        auto b = record (40, height, [&] (juce::Graphics& g) { lf.drawButtonText (g, button, false, false); });
        for (auto& run : b.runs)
        {
            EXPECT_GE (run.height(), 0.1f);
            EXPECT_LE (run.height(), 10000.0f);
        }
    }
}

TEST_F (LafDrawing, TextEditorsHaveAFillAndNoOutline)
{
    juce::TextEditor editor;
    editor.setLookAndFeel (&lf);
    editor.setBounds (0, 0, 50, 20);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff345678));

    auto fill = record (50, 20, [&] (juce::Graphics& g) { lf.fillTextEditorBackground (g, 50, 20, editor); });
    ASSERT_EQ (fill.fills.size(), 1u);
    EXPECT_RECT (fill.fills[0].bounds, juce::Rectangle<float> (0, 0, 50, 20));
    EXPECT_EQ (fill.fills[0].colour(), juce::Colour (0xff345678));

    // A visible and a fully transparent colour, set for both the normal and the focused outline:
    // neither may produce a fill.
    for (auto outline : { juce::Colours::red, juce::Colour (0x00000000) })
    {
        editor.setColour (juce::TextEditor::outlineColourId, outline);
        editor.setColour (juce::TextEditor::focusedOutlineColourId, outline);
        auto r = record (50, 20, [&] (juce::Graphics& g) { lf.drawTextEditorOutline (g, 50, 20, editor); });
        EXPECT_TRUE (r.fills.empty());
    }
    editor.setLookAndFeel (nullptr);
}

TEST_F (LafDrawing, TheCaretIsAPlainCaretInItsOwnersColour)
{
    juce::Component owner;
    owner.setLookAndFeel (&lf);

    // The pass without an override has to come first, because the colour set on the owner is not
    // removed again.
    for (std::optional<juce::uint32> overridden : { std::optional<juce::uint32>(), std::optional<juce::uint32> (0xff00ff00) })
    {
        if (overridden)
            owner.setColour (juce::CaretComponent::caretColourId, juce::Colour (*overridden));

        std::unique_ptr<juce::CaretComponent> caret (lf.createCaretComponent (&owner));
        ASSERT_NE (caret, nullptr);
        // Compares the exact dynamic type. A class derived from CaretComponent would pass a
        // dynamic_cast but fail here.
        EXPECT_EQ (typeid (*caret), typeid (juce::CaretComponent));
        // JUCE's caret looks its colour up through its parents, so it must be a child of owner for
        // the override to reach it. The unique_ptr keeps ownership.
        owner.addAndMakeVisible (*caret);
        caret->setBounds (0, 0, 2, 14);

        auto r = record (2, 14, [&] (juce::Graphics& g) { caret->paint (g); });
        ASSERT_EQ (r.fills.size(), 1u);
        EXPECT_EQ (r.fills[0].colour(), juce::Colour (overridden.value_or (0xffcccccc)));
        // Taken out while the caret still exists, as the unique_ptr deletes it at the end of this
        // pass.
        owner.removeChildComponent (caret.get());
    }
    owner.setLookAndFeel (nullptr);
}
} // namespace
