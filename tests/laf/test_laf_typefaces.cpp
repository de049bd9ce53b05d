// QuonLookAndFeel's typefaces, fonts and colours: which face every font
// resolves to (through the look and feel and through JUCE's typeface cache),
// the requests it makes of the registry, GetUIFont, the hinting window,
// repeated construction and the colour table.
#include "editor/LookAndFeel.h"
#include "tests/laf/laf_fonts.h"
#include "tests/support/gui_kit.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <optional>

using laftest::entryNameOf;
using laftest::registryNames;

namespace
{
// Watches what the look and feel asks the registry for.
class RecordingLookAndFeel : public QuonLookAndFeel
{
public:
    // One lookup as the registry saw it: the name and height of the font handed to
    // findRegisteredFace, which can differ from the font the caller asked about.
    struct Request
    {
        juce::String name;
        float height;
    };
    // Grows with each lookup in call order. The tests clear it before a lookup so that its size
    // counts that lookup alone.
    std::vector<Request> requests;

protected:
    // Records the request first and then defers to the base class, so the face returned is the one
    // QuonLookAndFeel itself would give.
    juce::Typeface::Ptr findRegisteredFace (const juce::Font& request) override
    {
        requests.push_back ({ request.getTypefaceName(), request.getHeight() });
        return QuonLookAndFeel::findRegisteredFace (request);
    }
};

// One font and what must come of it: the face it resolves to and the single registry request it
// causes, or none. requestHeight counts only when requestName is set.
struct FaceCase
{
    const char* what;
    juce::Font font;
    const char* ours;                      // expected entry name, "" = not ours
    std::optional<const char*> requestName; // what the registry was asked for, if anything
    float requestHeight;
};

std::vector<FaceCase> faceCases()
{
    // The requested height drops the fraction, so 14.5 and 14.7 px both ask at 14.0, while 0.5 px
    // asks at 0.1 and not at 0. Italic styles do reach the registry but match no entry, whereas
    // foreign names, and "roboto" in lower case, are not looked up there. A bold flag without a
    // name still gives the Regular face.
    return {
        { "no name, bold flag, 14 px", juce::Font (14.0f, juce::Font::bold), "Roboto Regular", "Roboto Regular", 14.0f },
        { "no name, plain, 14 px", juce::Font (14.0f, juce::Font::plain), "Roboto Regular", "Roboto Regular", 14.0f },
        { "Roboto, 14.5 px, bold", juce::Font ("Roboto", 14.5f, juce::Font::bold), "Roboto Bold", "Roboto Bold", 14.0f },
        { "Roboto, style Medium", juce::Font ("Roboto", "Medium", 14.0f), "Roboto Medium", "Roboto Medium", 14.0f },
        { "Roboto, 14.7 px", juce::Font ("Roboto", 14.7f, juce::Font::plain), "Roboto Regular", "Roboto Regular", 14.0f },
        { "Roboto, 0.5 px", juce::Font ("Roboto", 0.5f, juce::Font::plain), "Roboto Regular", "Roboto Regular", 0.1f },
        { "Roboto, italic", juce::Font ("Roboto", 14.0f, juce::Font::italic), "", "Roboto Italic", 14.0f },
        { "Roboto, bold italic", juce::Font ("Roboto", 14.0f, juce::Font::bold | juce::Font::italic), "", "Roboto Bold Italic", 14.0f },
        { "JUCE's default serif name", juce::Font (juce::Font::getDefaultSerifFontName(), 14.0f, juce::Font::plain), "", std::nullopt, 0.0f },
        { "JUCE's default monospaced name", juce::Font (juce::Font::getDefaultMonospacedFontName(), 14.0f, juce::Font::plain), "", std::nullopt, 0.0f },
        { "a system family", juce::Font ("DejaVu Sans", 14.0f, juce::Font::plain), "", std::nullopt, 0.0f },
        { "lower-case roboto", juce::Font ("roboto", 14.0f, juce::Font::plain), "", std::nullopt, 0.0f },
    };
}
} // namespace

TEST (LafTypefaces, EveryFontResolvesToItsFaceThroughTheLookAndFeelAndTheCache)
{
    RecordingLookAndFeel lf;
    // Declared after lf, so it is destroyed first and its scope ends while lf still exists.
    guitest::ScopedDefaultLookAndFeel scope (lf);

    for (auto& c : faceCases())
    {
        SCOPED_TRACE (c.what);

        // Drops the requests of the previous case, since one look and feel serves the whole table.
        lf.requests.clear();
        const auto direct = lf.getTypefaceForFont (c.font);
        // A null face ends the test here, because the checks below need a face to name.
        ASSERT_NE (direct, nullptr);
        EXPECT_EQ (entryNameOf (direct), c.ours);

        // The message in the else branch reads requests[0], which is evaluated only when the
        // expectation fails, that is, when there is at least one request.
        if (c.requestName)
        {
            // Stops the test unless exactly one request came in, which keeps the two index reads
            // below in range.
            ASSERT_EQ (lf.requests.size(), 1u);
            EXPECT_EQ (lf.requests[0].name, *c.requestName);
            EXPECT_EQ (lf.requests[0].height, c.requestHeight);
        }
        else
            EXPECT_TRUE (lf.requests.empty()) << "the registry was consulted for " << lf.requests[0].name;

        // The same through a fresh font and an empty typeface cache.
        juce::Typeface::clearTypefaceCache();
        // The direct lookup above has already recorded its request, which must not count towards
        // the second path.
        lf.requests.clear();
        const auto viaFont = juce::Font (c.font).getTypefacePtr();
        ASSERT_NE (viaFont, nullptr);
        EXPECT_EQ (entryNameOf (viaFont), c.ours);
        // With the cache empty the lookup has to reach the look and feel again, so the count is
        // the same as on the direct path: one request for our names, none for others.
        EXPECT_EQ (lf.requests.size(), c.requestName ? 1u : 0u);
    }
}

TEST (LafTypefaces, TheHintingWindowHintsNoPositiveHeight)
{
    // The pair is a lowest and a highest hinted height. 5 to 0 is an empty range, and 0 to 0 holds
    // no height above zero, so neither lets a real font be hinted. The value 1.0000001 pins the
    // switch to just above a scale of 1.
    EXPECT_EQ (QuonLookAndFeel::hintingWindow (1.0), std::make_pair (5.0f, 0.0f));
    EXPECT_EQ (QuonLookAndFeel::hintingWindow (0.5), std::make_pair (5.0f, 0.0f));
    EXPECT_EQ (QuonLookAndFeel::hintingWindow (1.5), std::make_pair (0.0f, 0.0f));
    EXPECT_EQ (QuonLookAndFeel::hintingWindow (1.0000001), std::make_pair (0.0f, 0.0f));

    // Constructing the look and feel fills the registry whose entries are read next.
    QuonLookAndFeel lf;
    for (auto& e : FreeTypeFaces::getEntries())
    {
        EXPECT_EQ (e.minHintedHeight, 5.0f) << e.name;
        EXPECT_EQ (e.maxHintedHeight, 0.0f) << e.name;
    }

    // The heights lie below, at and above the lower limit of 5, so a window with a usable upper
    // limit would show up in at least one of them.
    for (float height : { 1.0f, 5.0f, 14.7f, 300.0f })
        EXPECT_FALSE (lf.getTypefaceForFont (juce::Font ("Roboto", height, juce::Font::bold))->isHinted()) << height;
}

TEST (LafTypefaces, AnyNumberOfConstructionsRegistersTheThreeFacesOnce)
{
    // The whole list is compared, so a missing face, an extra one or a changed order fails alike.
    const std::vector<juce::String> expected { "Roboto Bold", "Roboto Medium", "Roboto Regular" };

    for (int i = 0; i < 10; ++i)
    {
        // Destroyed at the end of each pass, so this loop covers construction after destruction.
        // The pair below covers two instances that overlap.
        QuonLookAndFeel lf;
        EXPECT_EQ (registryNames(), expected) << "after construction " << i + 1;
    }

    // Two alive at once, as while the editor is shown.
    auto first = std::make_unique<QuonLookAndFeel>();
    auto second = std::make_unique<QuonLookAndFeel>();
    EXPECT_EQ (registryNames(), expected);

    // Entry i is held against embedded face i, so both lists must keep the same order.
    const auto entries = FreeTypeFaces::getEntries();
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ ((int) entries[i].numBytes, laftest::embeddedFaces[i].size);
}

TEST (LafTypefaces, GetUIFontAddsKerningOnlyAbove8Px)
{
    struct Case
    {
        float height;
        float kerning;
    };
    // The limit is exclusive: 8.0 px gets no extra kerning, while 8.0001 px already gets the full
    // 0.05. There is no ramp between the two.
    const Case cases[] = { { 1.0f, 0.0f }, { 8.0f, 0.0f }, { 8.0001f, 0.05f }, { 8.5f, 0.05f }, { 23.76f, 0.05f } };

    for (auto& c : cases)
        for (int style : { (int) juce::Font::plain, (int) juce::Font::bold, (int) juce::Font::italic, 7 })
        {
            // Style 7 is bold, italic and underlined together. Whatever style is passed, the font
            // must name Roboto Regular, and its height must come back unrounded.
            const auto font = QuonLookAndFeel::GetUIFont (c.height, style);
            EXPECT_EQ (font.getExtraKerningFactor(), c.kerning) << c.height << " px, style " << style;
            EXPECT_EQ (font.getHeight(), c.height);
            EXPECT_EQ (font.getTypefaceName(), "Roboto");
            EXPECT_EQ (font.getTypefaceStyle(), "Regular");
        }
}

TEST (LafTypefaces, TheColourTableHoldsAll54Colours)
{
    // Identifiers as numbers and colours as ARGB, independent of the names
    // the look and feel uses.
    const std::pair<int, juce::uint32> table[] = {
        { 0x1000100, 0xffdddddd }, { 0x1000101, 0xff4444ff }, { 0x1000103, 0xff000000 }, { 0x1000102, 0xff000000 },
        { 0x1006501, 0xffffffff }, { 0x1000200, 0xffffffff }, { 0x1000201, 0xffd3d3d3 }, { 0x1000202, 0xffaaaaaa },
        { 0x1000203, 0xff000000 }, { 0x1000205, 0x00000000 }, { 0x1000206, 0x00000000 }, { 0x1000207, 0x00000000 },
        { 0x1000204, 0xffcccccc }, { 0x1000280, 0x00000000 }, { 0x1000281, 0xffe6e6e6 }, { 0x1000282, 0x00000000 },
        { 0x1000300, 0x00000000 }, { 0x1000400, 0xffffffff }, { 0x1000700, 0xff000000 }, { 0x1000600, 0xffd3d3d3 },
        { 0x1000601, 0xff000000 }, { 0x1000800, 0xffd3d3d3 }, { 0x1000900, 0xff1a1a1a }, { 0x1000a00, 0xffdddddd },
        { 0x1000b00, 0x55000000 }, { 0x1000e00, 0xffdddddd }, { 0x1000c00, 0xb2808080 }, { 0x1002800, 0xffffffff },
        { 0x1002810, 0xb2808080 }, { 0x1002820, 0xff000000 }, { 0x1001200, 0xff2c2c2c }, { 0x1001300, 0xff000000 },
        { 0x1001310, 0xff808080 }, { 0x1001311, 0xffffd700 }, { 0x1001312, 0x66000000 }, { 0x1001400, 0x00000000 },
        { 0x1001500, 0x00000000 }, { 0x1001600, 0xffffffff }, { 0x1001700, 0x00000000 }, { 0x1005700, 0xff777777 },
        { 0x1001900, 0xffeeeeee }, { 0x1001a00, 0xffaaaaee }, { 0x1001b00, 0xffeeeebb }, { 0x1001c00, 0xff000000 },
        { 0x1001c10, 0x4c000000 }, { 0x1000440, 0x66dddddd }, { 0x1000441, 0x99111111 }, { 0x100ad00, 0x00000000 },
        { 0x100ad01, 0xff000000 }, { 0x1004100, 0xffffffff }, { 0x1000850, 0xff000000 }, { 0x1004010, 0xff000000 },
        { 0x1004012, 0x00000000 }, { 0x1004011, 0x00000000 },
    };
    // A row lost or added while editing the table stops the build and does not quietly shrink the
    // test.
    static_assert (std::size (table) == 54);

    QuonLookAndFeel lf;
    const auto& applied = QuonLookAndFeel::colourTable();

    for (size_t i = 0; i < std::size (table); ++i)
    {
        auto [id, argb] = table[i];
        // Rows are compared by position, so the look and feel's table must keep this order as well
        // as these identifiers.
        EXPECT_EQ (applied[i].id, id) << "row " << i + 1;
        // JUCE's findColour falls back to black for an identifier nobody set, and several rows
        // expect black, so being specified is checked separately.
        EXPECT_TRUE (lf.isColourSpecified (id)) << std::hex << id;
        EXPECT_EQ (lf.findColour (id).getARGB(), argb) << "id 0x" << std::hex << id;
    }

    // Ties a few of the raw numbers above to JUCE's named constants. PopupMenu::textColourId, for
    // example, is 0x1000600, whose row holds 0xffd3d3d3.
    EXPECT_EQ (lf.findColour (juce::PopupMenu::textColourId), juce::Colour (0xffd3d3d3));
    EXPECT_EQ (lf.findColour (juce::Slider::rotarySliderFillColourId), juce::Colour (0xffffd700));
    EXPECT_EQ (lf.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0x55000000));
    EXPECT_EQ (juce::KeyMappingEditorComponent::backgroundColourId, 0x100ad00);
    EXPECT_EQ (juce::KeyMappingEditorComponent::textColourId, 0x100ad01);

    // Identifiers outside the table keep the dark scheme's colours.
    juce::LookAndFeel_V4 base;
    // The casts give the list one element type, since the identifiers come from different enums
    // and a mixed list would not compile.
    for (int id : { (int) juce::ComboBox::buttonColourId, (int) juce::ComboBox::focusedOutlineColourId,
                    (int) juce::ScrollBar::trackColourId,
                    (int) juce::AlertWindow::backgroundColourId })
        EXPECT_EQ (lf.findColour (id), base.findColour (id)) << std::hex << id;
}
