/*
 * Keeps copies of font files under their names and turns their glyphs into JUCE paths on demand.
 * Registration opens a face only to check it and read its name, then closes it; a lookup opens a
 * fresh face on the stored bytes, sets its size when it is to be hinted, and hands it to a new
 * typeface. JUCE then asks that typeface for characters one at a time through loadGlyphIfPossible,
 * which adds outline, advance and kerning.
 */
#include "FreeTypeFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
struct Entry
{
    juce::String name;
    float minHintedHeight, maxHintedHeight;
    bool useFreeTypeRendering;
    // FreeType reads a memory face from this buffer for as long as the face is open and makes no
    // copy of its own.
    std::unique_ptr<unsigned char[]> bytes;
    size_t numBytes;
};

// Never destroyed: typefaces are released by JUCE's shutdown code, and may
// outlive every other static, so the lock, the library and the bytes they
// point into must stay valid (and reachable) until the process ends.
struct Registry
{
    juce::CriticalSection lock;
    FT_Library library = nullptr;
    bool libraryFailed = false;
    // Held by pointer, so an Entry returned by find stays where it is when the vector grows.
    std::vector<std::unique_ptr<Entry>> entries;

    // Call with the lock held.
    FT_Library getLibrary()
    {
        // A failed start is remembered and not tried again.
        if (library == nullptr && ! libraryFailed)
            libraryFailed = FT_Init_FreeType (&library) != 0;

        return library;
    }

    const Entry* find (const juce::String& name) const
    {
        for (auto& e : entries)
            if (e->name == name)
                return e.get();

        return nullptr;
    }
};

Registry& registry()
{
    static Registry* const instance = new Registry();
    return *instance;
}

// FreeType's names are ASCII in practice; anything that is not valid UTF-8
// is read as Latin-1 rather than rejected.
juce::String nameFromFreeType (const char* s)
{
    if (s == nullptr)
        return {};

    if (juce::CharPointer_UTF8::isValidString (s, std::numeric_limits<int>::max()))
        return juce::String::fromUTF8 (s);

    juce::String result;
    // Read as unsigned, byte 0xE9 becomes character 233; a signed char would make it negative.
    for (auto* p = reinterpret_cast<const unsigned char*> (s); *p != 0; ++p)
        result += (juce::juce_wchar) *p;
    return result;
}

// Opens a face on bytes that stay valid for the face's life. Lock held.
FT_Face openFace (FT_Library library, const void* data, size_t size)
{
    FT_Face face = nullptr;

    if (library == nullptr
        || FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
        return nullptr;

    // The height span is a divisor later on, so a face where it is zero or negative is refused,
    // and closed here since no caller will see it.
    if (! FT_IS_SCALABLE (face) || face->ascender - face->descender <= 0)
    {
        FT_Done_Face (face);
        return nullptr;
    }

    return face;
}

struct OutlineSink
{
    juce::Path path;
    bool open = false;

    static juce::Point<float> pt (const FT_Vector* v) { return { (float) v->x, (float) v->y }; }

    static int moveTo (const FT_Vector* to, void* user)
    {
        auto& s = *static_cast<OutlineSink*> (user);
        // FreeType reports no end of a contour, only the start of the next, so the previous one is
        // closed here and the last one after the decomposition.
        if (s.open)
            s.path.closeSubPath();
        s.path.startNewSubPath (pt (to));
        s.open = true;
        return 0;
    }

    static int lineTo (const FT_Vector* to, void* user)
    {
        static_cast<OutlineSink*> (user)->path.lineTo (pt (to));
        return 0;
    }

    static int conicTo (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        static_cast<OutlineSink*> (user)->path.quadraticTo (pt (control), pt (to));
        return 0;
    }

    static int cubicTo (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        static_cast<OutlineSink*> (user)->path.cubicTo (pt (c1), pt (c2), pt (to));
        return 0;
    }
};
} // namespace

//==============================================================================
struct FreeTypeTypeface::FaceHandle
{
    explicit FaceHandle (FT_Face f) : face (f) {}

    ~FaceHandle()
    {
        // A typeface may be dropped on one thread while another loads glyphs, and closing a face
        // changes the library they share.
        const juce::ScopedLock sl (registry().lock);
        FT_Done_Face (face);
    }

    FT_Face face;
};

FreeTypeTypeface::FreeTypeTypeface (const juce::String& name, std::unique_ptr<FaceHandle> handle, float hinted)
    : entryName (name), face (std::move (handle)), hintedHeight (hinted)
{
    auto* f = face->face;
    const auto fontUnitsHeight = (float) (f->ascender - f->descender);

    // Unhinted outlines come in font units, hinted ones in 26.6 pixels of a
    // face scaled so that ascender - descender spans hintedHeight pixels.
    unitsToHeight = hinted > 0.0f ? 1.0f / (64.0f * hinted) : 1.0f / fontUnitsHeight;

    // Ascent is passed as a share of the height: ascender 1900 and descender -500 give 1900 /
    // 2400, about 0.79.
    setCharacteristics (nameFromFreeType (f->family_name), nameFromFreeType (f->style_name),
                        (float) f->ascender / fontUnitsHeight, L' ');
}

FreeTypeTypeface::~FreeTypeTypeface() = default;

bool FreeTypeTypeface::isSuitableForFont (const juce::Font& font) const
{
    // Exact comparison works because hintedHeight was copied from a font's own height: a face
    // hinted for 12 refuses 12.5, while an unhinted one scales to each height.
    return hintedHeight <= 0.0f || font.getHeight() == hintedHeight;
}

bool FreeTypeTypeface::loadGlyphIfPossible (juce::juce_wchar character)
{
    const juce::ScopedLock sl (registry().lock);
    auto* f = face->face;

    const auto index = FT_Get_Char_Index (f, (FT_ULong) character);
    // Index 0 is the font's missing-glyph shape; refusing it keeps that shape from standing in for
    // the character.
    if (index == 0)
        return false;

    // Embedded bitmaps are ruled out, as only outlines can become paths. NO_SCALE also turns
    // hinting off and leaves coordinates in font units.
    const FT_Int32 flags = isHinted() ? (FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) : FT_LOAD_NO_SCALE;
    if (FT_Load_Glyph (f, index, flags) != 0 || f->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;

    OutlineSink sink;
    FT_Outline_Funcs funcs {};
    funcs.move_to = &OutlineSink::moveTo;
    funcs.line_to = &OutlineSink::lineTo;
    funcs.conic_to = &OutlineSink::conicTo;
    funcs.cubic_to = &OutlineSink::cubicTo;

    if (FT_Outline_Decompose (&f->glyph->outline, &funcs, &sink) != 0)
        return false;

    if (sink.open)
        sink.path.closeSubPath();

    // FreeType's y axis points up and JUCE's down, hence the minus. For a face hinted at 12 px, y
    // = 768 (12 px in 26.6) becomes -1.
    sink.path.applyTransform (juce::AffineTransform::scale (unitsToHeight, -unitsToHeight));

    const auto advance = isHinted() ? (float) f->glyph->advance.x : (float) f->glyph->metrics.horiAdvance;
    // The glyph goes in before its kerning, since JUCE takes pairs only for characters it already
    // has.
    addGlyph (character, sink.path, advance * unitsToHeight);

    if (FT_HAS_KERNING (f))
    {
        const auto mode = isHinted() ? FT_KERNING_DEFAULT : FT_KERNING_UNSCALED;

        auto kerning = [&] (juce::juce_wchar left, juce::juce_wchar right)
        {
            FT_Vector delta {};
            if (FT_Get_Kerning (f, FT_Get_Char_Index (f, (FT_ULong) left),
                                FT_Get_Char_Index (f, (FT_ULong) right), (FT_UInt) mode, &delta) != 0)
                return 0.0f;
            return (float) delta.x * unitsToHeight;
        };

        addKerningPair (character, character, kerning (character, character));

        // Pairs are added in both directions against the characters loaded so far, so load order
        // does not matter: if V loads after A, both VA and AV are set now.
        for (auto other : loadedCharacters)
        {
            addKerningPair (character, other, kerning (character, other));
            addKerningPair (other, character, kerning (other, character));
        }
    }

    loadedCharacters.add (character);
    return true;
}

//==============================================================================
void FreeTypeFaces::addFaceFromMemory (float minHintedHeight, float maxHintedHeight,
                                       bool useFreeTypeRendering,
                                       const void* data, int size,
                                       bool appendStyleToFaceName)
{
    if (data == nullptr || size <= 0)
        return;

    auto& reg = registry();
    const juce::ScopedLock sl (reg.lock);

    auto face = openFace (reg.getLibrary(), data, (size_t) size);
    if (face == nullptr)
        return;

    // The names belong to the face, so they are copied into strings before it is closed.
    auto name = nameFromFreeType (face->family_name);
    const auto style = nameFromFreeType (face->style_name);
    FT_Done_Face (face);

    if (name.isEmpty())
        return;

    if (appendStyleToFaceName && style.isNotEmpty())
        name << " " << style;

    // Compared with the style already appended, so Roboto and Roboto Bold can both be registered.
    if (reg.find (name) != nullptr)
        return;

    auto entry = std::make_unique<Entry>();
    entry->name = name;
    entry->minHintedHeight = minHintedHeight;
    entry->maxHintedHeight = maxHintedHeight;
    entry->useFreeTypeRendering = useFreeTypeRendering;
    entry->numBytes = (size_t) size;
    entry->bytes.reset (new unsigned char[(size_t) size]);
    std::memcpy (entry->bytes.get(), data, (size_t) size);
    reg.entries.push_back (std::move (entry));
}

juce::Typeface::Ptr FreeTypeFaces::createTypefaceForFont (const juce::Font& font)
{
    const auto name = font.getTypefaceName();
    const auto height = font.getHeight();

    auto& reg = registry();
    const juce::ScopedLock sl (reg.lock);

    const auto* entry = reg.find (name);
    if (entry == nullptr)
        return nullptr;

    auto face = openFace (reg.getLibrary(), entry->bytes.get(), entry->numBytes);
    if (face == nullptr)
        return nullptr;

    auto hinted = entry->useFreeTypeRendering
                  && entry->minHintedHeight <= height && height <= entry->maxHintedHeight;

    if (hinted)
    {
        // The pixel em that makes ascender - descender span `height` pixels.
        const auto em = (double) height * face->units_per_EM / (double) (face->ascender - face->descender);
        // At 72 dpi a point is a pixel. With 2048 units per em and a span of 2400, height 12 gives
        // an em of 10.24 px, passed as 655 in 26.6. If FreeType refuses the size, the typeface
        // falls back to unhinted outlines.
        hinted = FT_Set_Char_Size (face, 0, (FT_F26Dot6) std::lround (em * 64.0), 72, 72) == 0;
    }

    // Each typeface gets a face of its own, because the character size is part of the face's
    // state.
    return new FreeTypeTypeface (entry->name, std::make_unique<FreeTypeTypeface::FaceHandle> (face),
                                 hinted ? height : 0.0f);
}

std::vector<FreeTypeFaces::EntryInfo> FreeTypeFaces::getEntries()
{
    auto& reg = registry();
    const juce::ScopedLock sl (reg.lock);

    std::vector<EntryInfo> result;
    for (auto& e : reg.entries)
        result.push_back ({ e->name, e->minHintedHeight, e->maxHintedHeight, e->useFreeTypeRendering, e->numBytes });
    return result;
}
