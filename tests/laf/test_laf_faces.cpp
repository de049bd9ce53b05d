// The face registry and its typefaces: embedded bytes, registration rules,
// refused data, glyphs against FreeType read directly, hinting, and typefaces
// made and dropped on several threads.
#include "tests/laf/laf_fonts.h"
#include "tests/support/gui_kit.h"
#include "tests/support/stderr_capture.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <atomic>
#include <memory>
#include <thread>

using laftest::embeddedFaces;
using laftest::entryNameOf;
using laftest::registryNames;

namespace
{
// FreeType opened directly on a file's bytes: the reference for glyph data.
class ReferenceFace
{
public:
    // The memory face reads straight from `bytes` and FreeType makes no copy of it, so the buffer
    // has to be loaded before the face opens and has to outlive it.
    explicit ReferenceFace (const char* file) : bytes (laftest::readFontFile (file))
    {
        EXPECT_EQ (FT_Init_FreeType (&library), 0);
        EXPECT_EQ (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (bytes.getData()),
                                       (FT_Long) bytes.getSize(), 0, &face), 0);
    }

    // The face goes before the library, because FT_Done_FreeType also destroys the faces it still
    // owns and a later FT_Done_Face would then touch freed memory. `bytes` is a member, so it is
    // released only after this body has run.
    ~ReferenceFace()
    {
        FT_Done_Face (face);
        FT_Done_FreeType (library);
    }

    // FreeType gives the descender as a negative number, so the subtraction adds the two parts:
    // 1900 - (-500) = 2400 for Roboto Regular.
    float unitsHeight() const { return (float) (face->ascender - face->descender); }

    // FT_LOAD_NO_SCALE leaves the advance in font units, unhinted. Dividing by the full height
    // turns it into a fraction of the font height, the scale in which the typefaces under test
    // report widths.
    float advance (juce::juce_wchar c) const
    {
        EXPECT_EQ (FT_Load_Char (face, (FT_ULong) c, FT_LOAD_NO_SCALE), 0);
        return (float) face->glyph->metrics.horiAdvance / unitsHeight();
    }

    // Declared first so that it is initialised before the constructor body uses it and destroyed
    // after the destructor body has closed the face.
    juce::MemoryBlock bytes;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

juce::Typeface::Ptr typefaceFor (const juce::String& name, float height = 14.0f)
{
    return FreeTypeFaces::createTypefaceForFont (juce::Font (name, height, juce::Font::plain));
}

// The default window runs from 5 to 0, so no height can lie inside it and the faces stay unhinted.
void registerEmbedded (float minHinted = 5.0f, float maxHinted = 0.0f)
{
    for (auto& f : embeddedFaces)
        FreeTypeFaces::addFaceFromMemory (minHinted, maxHinted, true, f.data, f.size, true);
}

int closedSubPaths (const juce::Path& path)
{
    int closed = 0;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::closePath)
            ++closed;
    return closed;
}

// Visits the family-name records (name IDs 1 and 16) of a TrueType file:
// visit (bytes, offset of the record, offset of its string, its length).
template <typename Visit>
void forEachFamilyName (juce::MemoryBlock& font, Visit&& visit)
{
    // Walks the sfnt structure by hand and takes every offset from the file as it stands, so
    // `font` must be a whole, well-formed font. The visitor gets a writable pointer and edits the
    // block in place.
    auto* b = static_cast<juce::uint8*> (font.getData());
    // Font files are big-endian: the bytes 01 02 read as 258.
    auto u16 = [b] (size_t at) { return (int) ((b[at] << 8) | b[at + 1]); };
    auto u32 = [b] (size_t at) { return ((size_t) b[at] << 24) | ((size_t) b[at + 1] << 16) | ((size_t) b[at + 2] << 8) | b[at + 3]; };

    const auto numTables = u16 (4);
    for (int t = 0; t < numTables; ++t)
    {
        // The file header takes 12 bytes and each table record 16, so record 2 starts at byte 44.
        // The tag is at its start and the table's offset 8 bytes in.
        const size_t record = 12 + 16 * (size_t) t;
        if (std::memcmp (b + record, "name", 4) != 0)
            continue;

        const auto table = u32 (record + 8);
        const auto count = u16 (table + 2);
        // The string area is given relative to the start of the name table, not of the file, and
        // each record's string offset is relative to this area in turn.
        const auto strings = table + (size_t) u16 (table + 4);
        for (int i = 0; i < count; ++i)
        {
            // Name records are 12 bytes each after a 6-byte table header, so record 3 starts 42
            // bytes into the table. Within a record the name ID is at 6, the length at 8 and the
            // string offset at 10.
            const auto nameRecord = table + 6 + 12 * (size_t) i;
            const auto nameId = u16 (nameRecord + 6);
            if (nameId == 1 || nameId == 16)
                visit (b, nameRecord, strings + (size_t) u16 (nameRecord + 10), (size_t) u16 (nameRecord + 8));
        }
    }
}

// A copy whose family names are all empty strings.
juce::MemoryBlock withoutFamilyNames (juce::MemoryBlock font)
{
    // Only the two length bytes are zeroed. The strings, offsets and file size stay as they were,
    // and `font` came in by value, so the caller's block is untouched.
    forEachFamilyName (font, [] (juce::uint8* b, size_t record, size_t, size_t) { b[record + 8] = b[record + 9] = 0; });
    return font;
}

// A copy of Roboto Regular whose family is `family` (six letters, as long as
// "Roboto"), so that tests can register it beside the real one.
juce::MemoryBlock renamedRegular (const char* family)
{
    auto font = laftest::readFontFile ("Roboto-Regular.ttf");
    EXPECT_EQ (std::strlen (family), 6u);
    int renamed = 0;
    forEachFamilyName (font, [&] (juce::uint8* b, size_t, size_t at, size_t length)
    {
        // Only the length is compared, not the text. In the wide form the high byte of each letter
        // is left alone and the low one replaced, so letter 2 goes to byte 5; in the narrow form
        // it goes to byte 2.
        const bool wide = length == 12; // UTF-16BE, else one byte per letter
        if (length != (wide ? 12u : 6u))
            return;
        for (size_t i = 0; i < 6; ++i)
            b[at + (wide ? 2 * i + 1 : i)] = (juce::uint8) family[i];
        ++renamed;
    });
    // If no record had matched, the copy would still be called Roboto and would clash with the
    // real face in the tests that register both.
    EXPECT_GT (renamed, 0);
    return font;
}
} // namespace

TEST (LafFaces, EmbeddedFontsAreTheDebianFilesByteForByte)
{
    const int expectedSizes[] = { 306940, 306536, 305608 };

    for (size_t i = 0; i < std::size (embeddedFaces); ++i)
    {
        auto& face = embeddedFaces[i];
        const auto file = laftest::readFontFile (face.file);
        EXPECT_EQ (face.size, expectedSizes[i]) << face.file;
        // Has to stop the test on a mismatch, since the memcmp below reads the file's full length
        // from both blocks.
        ASSERT_EQ ((size_t) face.size, file.getSize()) << face.file;
        EXPECT_EQ (std::memcmp (face.data, file.getData(), file.getSize()), 0) << face.file;
    }
}

TEST (LafFaces, RegistrationNamesFamilyAndStyleAndTheFirstOfANameWins)
{
    registerEmbedded();
    EXPECT_EQ (registryNames(), (std::vector<juce::String> { "Roboto Bold", "Roboto Medium", "Roboto Regular" }));

    // Medium's legacy names are family "Roboto Medium", style "Regular": the
    // typographic names decide.
    for (auto& e : FreeTypeFaces::getEntries())
    {
        EXPECT_EQ (e.minHintedHeight, 5.0f);
        EXPECT_EQ (e.maxHintedHeight, 0.0f);
        EXPECT_TRUE (e.useFreeTypeRendering);
    }

    // The same faces again, with another window: nothing changes.
    registerEmbedded (1.0f, 100.0f);
    const auto entries = FreeTypeFaces::getEntries();
    ASSERT_EQ (entries.size(), 3u);
    // The first window must survive, 5 rather than 1. Comparing sizes by index also shows that
    // entries keep the order of registration.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        EXPECT_EQ (entries[i].minHintedHeight, 5.0f) << entries[i].name;
        EXPECT_EQ ((int) entries[i].numBytes, embeddedFaces[i].size) << entries[i].name;
    }

    // Without the style the name is the family alone.
    const auto renamed = renamedRegular ("Family");
    FreeTypeFaces::addFaceFromMemory (5.0f, 0.0f, true, renamed.getData(), (int) renamed.getSize(), false);
    // New entries go to the end, so back() is the one just added. "Family" and "Family Regular"
    // count as different names, which is why the same bytes can be registered twice.
    EXPECT_EQ (registryNames().back(), "Family");
    FreeTypeFaces::addFaceFromMemory (5.0f, 0.0f, true, renamed.getData(), (int) renamed.getSize(), true);
    EXPECT_EQ (registryNames().back(), "Family Regular");
}

TEST (LafFaces, TheRegistryKeepsItsOwnCopyOfTheBytes)
{
    auto bytes = laftest::readFontFile ("Roboto-Regular.ttf");
    FreeTypeFaces::addFaceFromMemory (5.0f, 0.0f, true, bytes.getData(), (int) bytes.getSize(), true);
    // Zeroed before being freed, so that a registry that kept only the pointer could not get by on
    // stale but intact memory.
    bytes.fillWith (0);
    bytes.reset();

    auto typeface = typefaceFor ("Roboto Regular");
    ASSERT_NE (typeface, nullptr);
    juce::Path h;
    EXPECT_TRUE (typeface->getOutlineForGlyph ('H', h));
    EXPECT_FALSE (h.isEmpty());
}

TEST (LafFaces, DataThatIsNotAUsableFontRegistersNothing)
{
    const auto font = laftest::readFontFile ("Roboto-Regular.ttf");
    const auto noFamily = withoutFamilyNames (font);
    const char text[] = "not a font at all"; // 17 bytes

    struct Case
    {
        const char* what;
        const void* data;
        int size;
    };
    // The size cases use a valid pointer and the null case a plausible size, so each one tests a
    // single defect. Twelve bytes hold the file header alone, without a single table record.
    const Case cases[] = {
        { "17 bytes of text", text, 17 },
        { "0 bytes", text, 0 },
        { "negative size", text, -5 },
        { "null data", nullptr, 1000 },
        { "the file cut to 12 bytes", font.getData(), 12 },
        { "the file cut to 1000 bytes", font.getData(), 1000 },
        { "a face whose family names are empty", noFamily.getData(), (int) noFamily.getSize() },
    };

    // The registry is filled first, so the comparison also shows that refused data neither removes
    // nor replaces an entry.
    registerEmbedded();
    const auto before = registryNames();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A refusal must be silent as well. Both name forms are tried, since a face without a
        // family could otherwise still get a name from its style.
        const auto printed = testsupport::captureStderr ([&]
        {
            for (bool appendStyle : { true, false })
                FreeTypeFaces::addFaceFromMemory (5.0f, 0.0f, true, c.data, c.size, appendStyle);
        });
        EXPECT_EQ (registryNames(), before);
        EXPECT_EQ (printed, "");
    }
}

TEST (LafFaces, AFaceCutInHalfRegistersNothingOrDrawsWithoutACrash)
{
    // Under a family of its own, so that it cannot hide behind a whole copy.
    const auto font = renamedRegular ("CutOff");
    const auto before = registryNames();

    FreeTypeFaces::addFaceFromMemory (5.0f, 0.0f, true, font.getData(), (int) font.getSize() / 2, true);
    const auto after = registryNames();

    // Either outcome is accepted, but a face that does register must have its proper name and must
    // survive drawing.
    if (after.size() == before.size())
        SUCCEED() << "the cut face was refused";
    else
    {
        ASSERT_EQ (after.back(), "CutOff Regular");
        auto typeface = typefaceFor ("CutOff Regular");
        ASSERT_NE (typeface, nullptr);

        juce::Image image (juce::Image::ARGB, 300, 40, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // The font is built from the typeface itself, so the text is drawn with the cut face and
        // not with one looked up by name.
        g.setFont (juce::Font (typeface).withHeight (20.0f));
        g.drawText ("Hamburgefonstiv 0123456789 {}[]", image.getBounds(), juce::Justification::centredLeft);
        SUCCEED() << "the cut face drew";
    }
}

TEST (LafFaces, LookupsTakeTheExactNameOrGiveNull)
{
    registerEmbedded();

    for (auto* name : { "Roboto Bold", "Roboto Medium", "Roboto Regular" })
        EXPECT_EQ (entryNameOf (typefaceFor (name)), name);

    // Near misses must fail too: the family alone, another case, an unregistered style, a trailing
    // space. No fallback face is given.
    for (auto* name : { "Roboto", "roboto medium", "Roboto Italic", "Roboto Regular ", "Arial", "" })
        EXPECT_EQ (typefaceFor (name), nullptr) << "'" << name << "'";

    // Every lookup makes a typeface of its own.
    EXPECT_NE (typefaceFor ("Roboto Bold").get(), typefaceFor ("Roboto Bold").get());
}

TEST (LafFaces, GlyphsMatchFreeTypeReadDirectly)
{
    registerEmbedded();
    ReferenceFace ref ("Roboto-Regular.ttf");
    auto typeface = typefaceFor ("Roboto Regular");
    ASSERT_NE (typeface, nullptr);

    // Heights are measured against ascender plus descender, 2400 units, and not against the em of
    // 2048. The checks below depend on that divisor.
    const auto unitsHeight = ref.unitsHeight();
    EXPECT_EQ (unitsHeight, 2400.0f);
    EXPECT_EQ (ref.face->units_per_EM, 2048);
    EXPECT_FLOAT_EQ (typeface->getAscent(), 1900.0f / 2400.0f);
    EXPECT_FLOAT_EQ (typeface->getDescent(), 500.0f / 2400.0f);
    EXPECT_FALSE (typeface->isHinted());

    EXPECT_FLOAT_EQ (typeface->getStringWidth ("H"), ref.advance ('H'));

    // The top of the H is the cap height, above the baseline (y grows down).
    const auto* os2 = static_cast<const TT_OS2*> (FT_Get_Sfnt_Table (ref.face, FT_SFNT_OS2));
    ASSERT_NE (os2, nullptr);
    EXPECT_EQ (os2->sCapHeight, 1456);
    juce::Path h;
    ASSERT_TRUE (typeface->getOutlineForGlyph ('H', h));
    // The expected top is -1456 / 2400, about -0.607 of the font height.
    EXPECT_NEAR (h.getBounds().getY(), -(float) os2->sCapHeight / unitsHeight, 1e-6f);
    EXPECT_NEAR (h.getBounds().getBottom(), 0.0f, 1e-6f);

    juce::Path o;
    ASSERT_TRUE (typeface->getOutlineForGlyph ('o', o));
    // An o has two contours, the outer edge and the hole.
    EXPECT_EQ (closedSubPaths (o), 2);

    // No kern table: a string is exactly as wide as its advances.
    EXPECT_FALSE (FT_HAS_KERNING (ref.face));
    const juce::String text ("The quick brown fox jumps over the lazy dog: AVATAR, 9");
    ASSERT_EQ (text.length(), 54);
    float sum = 0.0f;
    for (auto c : text)
        sum += ref.advance (c);
    // The tolerance allows for the rounding that builds up over 54 float additions.
    EXPECT_NEAR (typeface->getStringWidth (text), sum, 1e-5f);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface->getGlyphPositions (text, glyphs, offsets);
    ASSERT_EQ (glyphs.size(), 54);
    // Glyph numbers are the character codes themselves, not FreeType's glyph indices. The last
    // offset is the end of the whole text, so it equals the sum of all the advances.
    EXPECT_EQ (glyphs[0], 'T');
    EXPECT_NEAR (offsets.getLast(), sum, 1e-5f);
}

TEST (LafFaces, HintingOnlyInsideTheEntrysWindow)
{
    registerEmbedded();
    // A copy of Regular under a test name, hinted from 10 to 20 px.
    const auto copy = renamedRegular ("Hinted");
    FreeTypeFaces::addFaceFromMemory (10.0f, 20.0f, true, copy.getData(), (int) copy.getSize(), true);
    ASSERT_EQ (registryNames().back(), "Hinted Regular");

    auto hinted = typefaceFor ("Hinted Regular", 14.0f);
    auto* ours = dynamic_cast<FreeTypeTypeface*> (hinted.get());
    ASSERT_NE (ours, nullptr);
    EXPECT_TRUE (ours->isHinted());
    EXPECT_EQ (ours->getHintedHeight(), 14.0f);
    // Hinted outlines fit one pixel height, so 14 is accepted and 15 refused. The font's name
    // plays no part here: "Roboto" is not the name this face was registered under.
    EXPECT_TRUE (ours->isSuitableForFont (juce::Font ("Roboto", 14.0f, juce::Font::plain)));
    EXPECT_FALSE (ours->isSuitableForFont (juce::Font ("Roboto", 15.0f, juce::Font::plain)));

    // The copy differs from Roboto Regular only in its family name, so any difference between the
    // two outlines comes from hinting.
    auto unhinted = typefaceFor ("Roboto Regular", 14.0f);
    juce::Path hintedH, plainH;
    ASSERT_TRUE (hinted->getOutlineForGlyph ('H', hintedH));
    ASSERT_TRUE (unhinted->getOutlineForGlyph ('H', plainH));
    EXPECT_NE (hintedH.toString(), plainH.toString());
    // Hinting moves points by a fraction of a pixel, not more.
    EXPECT_NEAR (hintedH.getBounds().getWidth() * 14.0f, plainH.getBounds().getWidth() * 14.0f, 1.0f);
    // Outlines are in fractions of the font height, so multiplying by 14 gives pixels: the plain H
    // is about 8.5 px tall.
    EXPECT_NEAR (hintedH.getBounds().getY() * 14.0f, plainH.getBounds().getY() * 14.0f, 1.0f);

    // One height above the window and one below it. Unhinted outlines scale freely, so a typeface
    // made at 25 also suits a font of 14.
    for (float height : { 25.0f, 9.0f })
    {
        auto outside = typefaceFor ("Hinted Regular", height);
        ASSERT_NE (outside, nullptr);
        EXPECT_FALSE (outside->isHinted()) << height;
        EXPECT_TRUE (outside->isSuitableForFont (juce::Font ("Roboto", 14.0f, juce::Font::plain)));
    }

    // The embedded entries' window (5, 0) hints nothing.
    for (float height : { 0.1f, 5.0f, 14.0f, 100.0f })
        EXPECT_FALSE (typefaceFor ("Roboto Bold", height)->isHinted()) << height;
}

TEST (LafFaces, TypefacesMadeAndDroppedOnSeveralThreads)
{
    // Registration is finished before any thread starts; the threads only look up entries and use
    // what they get.
    registerEmbedded();

    std::vector<std::thread> threads;
    std::atomic<int> failures { 0 };

    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([t, &failures]
        {
            for (int i = 0; i < 50; ++i)
            {
                // The thread number shifts the starting face, so threads 0, 1 and 2 begin on
                // different ones while 3 shares its sequence with 0. Heights run from 10 to 59,
                // and each typeface is dropped at the end of its turn.
                auto typeface = typefaceFor (embeddedFaces[(size_t) (t + i) % 3].entry, 10.0f + (float) i);
                juce::Path p;
                if (typeface == nullptr || ! typeface->getOutlineForGlyph ('A' + i % 26, p))
                    ++failures;
            }
        });

    // The threads hold a reference to `failures`, so they must all have ended before it is read
    // and before it goes out of scope.
    for (auto& th : threads)
        th.join();

    EXPECT_EQ (failures.load(), 0);
}
