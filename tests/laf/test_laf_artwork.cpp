// The embedded artwork: the head pictures, the SVG drawings (view sizes,
// sources without text and with only their allowed fills, recolourable
// button drawings, the orientation marks), and render-artwork, which makes
// the committed PNGs and refuses what it cannot read.
#include "tests/support/gui_kit.h"

#include <BinaryData.h>

#include <map>
#include <set>

namespace
{
// The tests parse each drawing with JUCE's SVG reader, from the embedded bytes or from this
// folder, and judge it by the bounds of elements found by id, by the attributes in its XML, or by
// the pixels of a software render. The table of drawings drives the tests that go file by file,
// while the source check walks the folder itself. The last two tests run the render-artwork
// program as a child process and look at its exit code, its output and the files it leaves. The
// tests share only constants, so they can run in any order.
const juce::File resources = juce::File (PELLORAN_SOURCE_ROOT).getChildFile ("editor/resources");

struct Drawing
{
    const char* file;
    const char* data;
    int size;
    float width, height;
};

// The microphone test takes its two drawings by index, so the front view must stay first and the
// side view second. The sizes are in the SVG's own units and are compared as floats, not as whole
// pixels.
const Drawing drawings[] = {
    { "mic_front.svg", BinaryData::mic_front_svg, BinaryData::mic_front_svgSize, 70.866f, 70.866f },
    { "mic_side.svg", BinaryData::mic_side_svg, BinaryData::mic_side_svgSize, 70.866f, 70.866f },
    { "editall_off.svg", BinaryData::editall_off_svg, BinaryData::editall_off_svgSize, 595.277f, 311.812f },
    { "editall_on.svg", BinaryData::editall_on_svg, BinaryData::editall_on_svgSize, 141.733f, 141.733f },
    { "bfswitch_off.svg", BinaryData::bfswitch_off_svg, BinaryData::bfswitch_off_svgSize, 595.277f, 311.812f },
    { "bfswitch_on.svg", BinaryData::bfswitch_on_svg, BinaryData::bfswitch_on_svgSize, 595.277f, 311.812f },
    { "wordmark.svg", BinaryData::wordmark_svg, BinaryData::wordmark_svgSize, 190.0f, 93.0f },
    { "emblem.svg", BinaryData::emblem_svg, BinaryData::emblem_svgSize, 234.0f, 234.0f },
};

// Matches by prefix, for table entries and files found on disk alike. A button drawing named
// otherwise would be held to the artwork palette, which has no black, and would miss the
// recolouring test.
bool isButtonDrawing (const juce::String& file)
{
    return file.startsWith ("editall_") || file.startsWith ("bfswitch_");
}

std::unique_ptr<juce::Drawable> parseSvg (const juce::String& text)
{
    // Text that is not well-formed XML, including the empty string of an unreadable file, gives
    // null here. It is passed on as a null drawable, which the callers assert against.
    auto xml = juce::XmlDocument::parse (text);
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}

std::unique_ptr<juce::Drawable> parseEmbedded (const Drawing& d)
{
    return parseSvg (juce::String::fromUTF8 (d.data, d.size));
}

std::unique_ptr<juce::Drawable> parseSource (const char* file)
{
    return parseSvg (resources.getChildFile (file).loadFileAsString());
}

juce::Image render (const juce::Drawable& drawable)
{
    // The image is rounded up to whole pixels while the drawing keeps its size: 595.277 x 311.812
    // gives a 596 x 312 image whose last column and row are only partly covered. Moving the area
    // to the origin keeps a drawing whose bounds start elsewhere inside the image.
    const auto area = drawable.getDrawableBounds();
    // The image starts cleared, so alpha comes only from the drawing. ARGB in a software image
    // gives rawPixel the memory layout it reads.
    juce::Image image (juce::Image::ARGB, (int) std::ceil (area.getWidth()), (int) std::ceil (area.getHeight()), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    drawable.drawWithin (g, area.withPosition (0.0f, 0.0f), juce::RectanglePlacement::stretchToFit, 1.0f);
    return image;
}

// Depth first, the root included. JUCE's SVG reader stores an element's id as the component ID,
// and if an id occurs twice the first in document order wins.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findById (*child, id))
            return found;
    return nullptr;
}

juce::Rectangle<float> boundsOf (juce::Drawable& root, const char* id)
{
    // A missing id records a failure but does not stop the test: the caller goes on with an empty
    // rectangle at the origin, so its later checks may fail too.
    auto* d = dynamic_cast<juce::Drawable*> (findById (root, id));
    EXPECT_NE (d, nullptr) << "no element '" << id << "'";
    return d != nullptr ? d->getDrawableBounds() : juce::Rectangle<float>();
}

// Premultiplied pixels, read raw: getPixelAt unpremultiplies.
struct Raw
{
    int r, g, b, a;
};
Raw rawPixel (const juce::Image::BitmapData& data, int x, int y)
{
    // The cast holds only for ARGB images; in an RGB image the pixels are three bytes wide and
    // this would read the wrong ones. Half-transparent white reads as about 128 in all four
    // channels here, where getPixelAt would report its colour as 255.
    const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y));
    return { p->getRed(), p->getGreen(), p->getBlue(), p->getAlpha() };
}

// Sums alpha over the columns from x0 up to but not including x1, so an edge pixel counts by how
// far it is covered. The sum has no unit; only the ratio of two sums over equally wide strips
// means anything.
double coverage (const juce::Image& image, int x0, int x1)
{
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    double sum = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = x0; x < x1; ++x)
            sum += rawPixel (data, x, y).a;
    return sum;
}

// Keeps duplicates and adds nothing for an element without the attribute, so an empty result means
// that no element carries it.
void collectAttributes (const juce::XmlElement& e, const char* name, std::vector<juce::String>& out)
{
    if (e.hasAttribute (name))
        out.push_back (e.getStringAttribute (name));
    for (auto* child : e.getChildIterator())
        collectAttributes (*child, name, out);
}

void collectTags (const juce::XmlElement& e, std::set<juce::String>& out)
{
    out.insert (e.getTagName());
    for (auto* child : e.getChildIterator())
        collectTags (*child, out);
}

struct ChildRun
{
    // Stays -1 when the program cannot be started. The tests expect 0, 1 or 2, so that case fails
    // them all.
    int exitCode = -1;
    juce::String output;
};

ChildRun runRenderArtwork (const juce::StringArray& args)
{
    juce::StringArray command { RENDER_ARTWORK_EXE };
    command.addArray (args);
    juce::ChildProcess child;
    ChildRun run;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return run;
    // Reading comes before waiting: it drains the pipe until the child closes it, and a child
    // blocked on a full pipe would never finish. The 60 seconds therefore count only from the end
    // of the output.
    run.output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    run.exitCode = (int) child.getExitCode();
    return run;
}

class ScratchFolder
{
public:
    // createTempFile only picks an unused name, so the folder has to be made here. The destructor
    // removes it with its contents even when an ASSERT leaves the test early.
    ScratchFolder() : folder (juce::File::createTempFile ("laf-artwork")) { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }
    juce::File folder;
};
} // namespace

TEST (LafArtwork, HeadPicturesAre480By572WithTransparentCorners)
{
    const std::pair<const char*, int> pictures[] = { { BinaryData::temp6_png, BinaryData::temp6_pngSize },
                                                     { BinaryData::temp1_png, BinaryData::temp1_pngSize } };
    for (auto [data, size] : pictures)
    {
        const auto image = juce::ImageCache::getFromMemory (data, size);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), 480);
        EXPECT_EQ (image.getHeight(), 572);
        EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
        // The last column and row are 479 and 571, one less than the size.
        for (auto [x, y] : { std::pair { 0, 0 }, { 479, 0 }, { 0, 571 }, { 479, 571 } })
            EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
        // And something is drawn: the middle is opaque.
        EXPECT_EQ (image.getPixelAt (240, 300).getAlpha(), 255);
    }
}

TEST (LafArtwork, EveryDrawingParsesAtItsViewSizeAndMatchesItsSource)
{
    for (auto& d : drawings)
    {
        SCOPED_TRACE (d.file);
        auto drawable = parseEmbedded (d);
        // ASSERT leaves the whole test, so the drawings after a broken one go unchecked, while a
        // failed EXPECT below lets the loop go on.
        ASSERT_NE (drawable, nullptr);
        // The view box, and the bounds of what it draws: a transparent
        // "view" rectangle spans the view, so that drawWithin (which fits
        // the drawn bounds) places the drawing as its view box says.
        auto* composite = dynamic_cast<juce::DrawableComposite*> (drawable.get());
        ASSERT_NE (composite, nullptr);
        for (auto bounds : { composite->getContentArea(), drawable->getDrawableBounds() })
        {
            EXPECT_FLOAT_EQ (bounds.getX(), 0.0f);
            EXPECT_FLOAT_EQ (bounds.getY(), 0.0f);
            EXPECT_FLOAT_EQ (bounds.getWidth(), d.width);
            EXPECT_FLOAT_EQ (bounds.getHeight(), d.height);
        }

        // The embedded bytes are the committed file's.
        juce::MemoryBlock source;
        ASSERT_TRUE (resources.getChildFile (d.file).loadFileAsData (source));
        EXPECT_EQ (source, juce::MemoryBlock (d.data, (size_t) d.size));
    }
}

TEST (LafArtwork, SourcesHoldNoTextAndOnlyTheirAllowedFills)
{
    // Fills are compared as strings, so a colour must be written in exactly this form: "#B5985B"
    // or a colour name would be refused even if it meant the same.
    const std::set<juce::String> artFills { "#b5985b", "#b4b4b4", "#8c8c8c", "#6e6e6e", "#5a5a5a", "#3f3f3f", "none" };

    // This takes the SVG files directly in the folder, so one that is missing from the table
    // above, such as temp6.svg, is checked as well.
    for (auto& file : resources.findChildFiles (juce::File::findFiles, false, "*.svg"))
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        const auto text = file.loadFileAsString();
        // The search in the raw text also catches textPath, which the list of tags below does not
        // name.
        EXPECT_FALSE (text.contains ("<text")) << "lettering must be paths";

        auto xml = juce::XmlDocument::parse (text);
        ASSERT_NE (xml, nullptr);

        std::set<juce::String> tags;
        collectTags (*xml, tags);
        // Gradients, images and style sheets could bring in colours that a list of fill attributes
        // would not show.
        for (auto* forbidden : { "text", "tspan", "linearGradient", "radialGradient", "image", "use", "style" })
            EXPECT_EQ (tags.count (forbidden), 0u) << forbidden;

        std::vector<juce::String> fills, strokes, styles;
        collectAttributes (*xml, "fill", fills);
        collectAttributes (*xml, "stroke", strokes);
        collectAttributes (*xml, "style", styles);
        // Even stroke="none" fails here. With strokes and styles ruled out, the fill attributes
        // checked below account for the colours.
        EXPECT_TRUE (strokes.empty());
        EXPECT_TRUE (styles.empty());
        EXPECT_FALSE (fills.empty());

        const auto name = file.getFileName();
        std::set<juce::String> allowed = artFills;
        // Button drawings are recoloured by replacing black, so a shade merely close to black
        // would keep its colour. Only the switch's on picture may also hold white.
        if (isButtonDrawing (name))
            allowed = name == "bfswitch_on.svg" ? std::set<juce::String> { "#000000", "#ffffff", "none" }
                                                : std::set<juce::String> { "#000000", "none" };
        for (auto& f : fills)
            EXPECT_EQ (allowed.count (f), 1u) << "fill " << f;
        if (name == "bfswitch_on.svg")
        {
            // The loop above only permits white; this demands that it is there.
            EXPECT_NE (std::find (fills.begin(), fills.end(), "#ffffff"), fills.end());
        }
    }
}

TEST (LafArtwork, ButtonDrawingsAreBlackAndWhiteAndRecolourCompletely)
{
    const juce::Colour toggleOn (0xffb5985b);

    for (auto& d : drawings)
    {
        if (! isButtonDrawing (d.file))
            continue;
        SCOPED_TRACE (d.file);
        // Parsed afresh for each drawing because replaceColour below changes the drawable in
        // place. The black and white check must render before that call.
        auto drawable = parseEmbedded (d);
        ASSERT_NE (drawable, nullptr);

        {
            const auto image = render (*drawable);
            const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
            int visible = 0, white = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                {
                    const auto p = rawPixel (data, x, y);
                    if (p.a == 0)
                        continue;
                    ++visible;
                    // Black, white or their blend: grey, premultiplied.
                    ASSERT_TRUE (std::abs (p.r - p.g) <= 1 && std::abs (p.g - p.b) <= 1 && p.r <= p.a)
                        << "pixel " << x << ", " << y << " is " << p.r << " " << p.g << " " << p.b << " " << p.a;
                    // Counts only solid white. A half-covered white edge, about 128 in all
                    // channels, passes the grey check but is not counted, so the other drawings
                    // must have no such solid pixel at all.
                    if (p.a == 255 && p.r == 255)
                        ++white;
                }
            EXPECT_GT (visible, 0);
            EXPECT_EQ (white > 0, juce::String (d.file) == "bfswitch_on.svg") << white << " white pixels";
        }

        drawable->replaceColour (juce::Colours::black, toggleOn);
        const auto image = render (*drawable);
        int gold = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y); // unpremultiplied
                // Faint edge pixels are skipped because dividing by a small alpha is coarse: at
                // alpha 4, one step of a stored channel moves the colour by about 64.
                if (c.getAlpha() < 128)
                    continue;
                // The new colour is 181, 152, 91 and so lies above 64 in every channel, as does
                // its blend with white. Only a shape that was not recoloured can be this dark.
                ASSERT_FALSE (c.getRed() < 64 && c.getGreen() < 64 && c.getBlue() < 64)
                    << "black left at " << x << ", " << y << ": " << c.toString();
                if (guitest::near (c, toggleOn, 2))
                    ++gold;
            }
        EXPECT_GT (gold, 0);

        // The off pictures fill the left segment, the switch's on picture
        // the right one.
        const auto half = image.getWidth() / 2;
        // A width of 596 gives columns 0 to 297 and 298 to 595. With an odd width the middle
        // column belongs to neither side, which keeps the strips equally wide.
        const auto left = coverage (image, 0, half), right = coverage (image, image.getWidth() - half, image.getWidth());
        const juce::String file (d.file);
        // The edit-all on picture takes neither branch, so nothing is asked of its balance.
        if (file.endsWith ("_off.svg"))
        {
            EXPECT_GT (left, 1.3 * right);
        }
        else if (file == "bfswitch_on.svg")
        {
            EXPECT_GT (right, 1.3 * left);
        }
    }
}

TEST (LafArtwork, TheHeadsAreOrientedByTheirNoses)
{
    auto plan = parseSource ("temp6.svg");
    ASSERT_NE (plan, nullptr);
    EXPECT_EQ (plan->getDrawableBounds(), juce::Rectangle<float> (0, 0, 480, 572));
    EXPECT_LT (boundsOf (*plan, "head").getY(), 100.0f); // the nose sits on the head's front
    const auto planNose = boundsOf (*plan, "nose");
    // The nose must lie within 5 % of the width from the centre line, and its top in the first
    // tenth of the height, above 57.2: the head seen from above faces up.
    EXPECT_NEAR (planNose.getCentreX(), 240.0f, 24.0f);
    EXPECT_LT (planNose.getY(), 0.1f * 572.0f);
    // Empty bounds start at 0 and would pass the check on the top edge.
    EXPECT_GT (planNose.getHeight(), 0.0f);

    auto profile = parseSource ("temp1.svg");
    ASSERT_NE (profile, nullptr);
    EXPECT_EQ (profile->getDrawableBounds(), juce::Rectangle<float> (0, 0, 480, 572));
    const auto profileNose = boundsOf (*profile, "nose");
    // In profile the head faces right, so the nose must reach past 432 of 480.
    EXPECT_GT (profileNose.getRight(), 0.9f * 480.0f);
    // The nose is the head's front: nothing of the head lies right of it.
    EXPECT_LE (boundsOf (*profile, "head").getRight(), profileNose.getRight() + 0.5f);
}

TEST (LafArtwork, TheMicrophoneBadgeFacesTheViewerOrTheEdge)
{
    auto front = parseEmbedded (drawings[0]);
    auto side = parseEmbedded (drawings[1]);
    ASSERT_NE (front, nullptr);
    ASSERT_NE (side, nullptr);

    const auto frontBody = boundsOf (*front, "body"), frontBadge = boundsOf (*front, "badge");
    EXPECT_NEAR (frontBadge.getCentreX(), frontBody.getCentreX(), 0.5f);
    EXPECT_GE (frontBadge.getWidth(), 0.4f * frontBody.getWidth());
    EXPECT_TRUE (frontBody.contains (frontBadge));

    const auto sideBody = boundsOf (*side, "body"), sideBadge = boundsOf (*side, "badge");
    EXPECT_LE (sideBadge.getWidth(), 0.2f * sideBody.getWidth());
    // The centre of the badge must lie beyond 85 % of the body's width from its left edge. For a
    // body from 10 to 50 the centre is 30 and the limit 44.
    EXPECT_GT (sideBadge.getCentreX(), sideBody.getCentreX() + 0.35f * sideBody.getWidth());
    // An exact comparison of floats: a change to the badge's height in one drawing must be made in
    // the other too.
    EXPECT_EQ (sideBadge.getHeight(), frontBadge.getHeight());
}

TEST (LafArtwork, RenderArtworkReproducesTheCommittedPictures)
{
    ScratchFolder scratch;

    for (auto* stem : { "temp6", "temp1" })
    {
        SCOPED_TRACE (stem);
        const auto out = scratch.folder.getChildFile (juce::String (stem) + ".png");
        const auto run = runRenderArtwork ({ resources.getChildFile (juce::String (stem) + ".svg").getFullPathName(),
                                             out.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.output;

        const auto made = juce::ImageFileFormat::loadFrom (out);
        const auto committed = juce::ImageFileFormat::loadFrom (resources.getChildFile (juce::String (stem) + ".png"));
        ASSERT_TRUE (made.isValid());
        ASSERT_TRUE (committed.isValid());
        // The loop takes its limits from the new picture and indexes both, so different sizes have
        // to stop the test here.
        ASSERT_EQ (made.getBounds(), committed.getBounds());

        int worst = 0;
        const juce::Image::BitmapData a (made, juce::Image::BitmapData::readOnly), b (committed, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < made.getHeight(); ++y)
            for (int x = 0; x < made.getWidth(); ++x)
            {
                // Premultiplied values keep faint pixels from exaggerating a difference: 1 against
                // 2 at alpha 2 is one level here but would be about 128 against 255 once divided
                // by alpha.
                const auto p = rawPixel (a, x, y), q = rawPixel (b, x, y);
                worst = juce::jmax (worst, std::abs (p.r - q.r), std::abs (p.g - q.g), std::abs (p.b - q.b));
                worst = juce::jmax (worst, std::abs (p.a - q.a));
            }
        EXPECT_LE (worst, 1);
    }
}

TEST (LafArtwork, RenderArtworkRefusesWhatItCannotRead)
{
    ScratchFolder scratch;
    const auto notSvg = scratch.folder.getChildFile ("notes.svg");
    ASSERT_TRUE (notSvg.replaceWithText ("this is not a drawing\n"));
    const auto empty = scratch.folder.getChildFile ("empty.svg");
    ASSERT_TRUE (empty.create());
    const auto missing = scratch.folder.getChildFile ("missing.svg");

    // A path that does not exist, text that is not XML, a file of no bytes, and a folder in place
    // of a file.
    for (auto& in : { missing, notSvg, empty, scratch.folder })
    {
        SCOPED_TRACE (in.getFullPathName().toStdString());
        const auto out = scratch.folder.getChildFile ("out.png");
        const auto run = runRenderArtwork ({ in.getFullPathName(), out.getFullPathName() });
        EXPECT_EQ (run.exitCode, 1);
        // Standard output and standard error are captured together, so the program may print
        // nothing but this one line on either.
        EXPECT_EQ (run.output.trim(), "error: cannot read SVG file: " + in.getFullPathName());
        EXPECT_FALSE (out.exists());
        // Looks for a PNG of any name, so a partial picture left under another name with that
        // ending fails too.
        EXPECT_EQ (scratch.folder.findChildFiles (juce::File::findFiles, false, "*.png").size(), 0);
    }

    // A wrong number of arguments has its own status, distinct from the 1 for an unreadable
    // drawing.
    EXPECT_EQ (runRenderArtwork ({ "only-one-argument.svg" }).exitCode, 2);
    EXPECT_EQ (runRenderArtwork ({}).exitCode, 2);
}
