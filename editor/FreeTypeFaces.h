// A process-wide registry of font files held in memory, and the typefaces
// drawn from them through FreeType.
//
// addFaceFromMemory checks the bytes with FreeType before anything else sees
// them: data that is not a font, or a face without a family name, registers
// nothing. A registered face is named after its family, optionally followed
// by one space and its style ("Roboto Bold"), as FreeType reports them for
// the file (the typographic names where the file has them). The registry
// keeps one copy of the bytes per entry, never removes an entry and ignores
// a second registration of a name that is already present, so the first
// registration of a name serves every later lookup.
//
// createTypefaceForFont takes the first entry whose name equals the font's
// typeface name exactly (case-sensitive) and returns a new FreeTypeTypeface
// for it, or null. Glyph outlines load on demand, normalised as every JUCE
// typeface is: height 1 = ascender - descender of the font file, y down,
// origin on the baseline. A face is hinted (FreeType's own hinting at the
// font's pixel height) only when the entry asked for FreeType rendering and
// minHintedHeight <= height <= maxHintedHeight; a hinted typeface serves
// that one height.
//
// Thread use: registration, lookup, typeface destruction and glyph loading
// may run on any thread; one lock serialises every FreeType call. The
// FreeType library instance and the byte copies live for the whole process.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

class FreeTypeFaces
{
public:
    FreeTypeFaces() = delete;

    /** Registers a font file held in memory; the bytes are copied. Null data,
        a size <= 0, bytes FreeType cannot open and faces without a family
        name add nothing; neither does a name that is already registered. */
    static void addFaceFromMemory (float minHintedHeight, float maxHintedHeight,
                                   bool useFreeTypeRendering,
                                   const void* data, int size,
                                   bool appendStyleToFaceName);

    /** A new typeface for the first registered face whose name equals the
        font's typeface name, or null when there is none. */
    static juce::Typeface::Ptr createTypefaceForFont (const juce::Font&);

    /** What the registry holds, in registration order. */
    struct EntryInfo
    {
        juce::String name;
        float minHintedHeight = 0.0f, maxHintedHeight = 0.0f;
        bool useFreeTypeRendering = false;
        size_t numBytes = 0;
    };
    static std::vector<EntryInfo> getEntries();
};

/** A typeface drawn from one registry entry. It owns its FreeType face. */
class FreeTypeTypeface final : public juce::CustomTypeface
{
public:
    ~FreeTypeTypeface() override;

    /** The registry name it was created for ("Roboto Bold"). */
    const juce::String& getEntryName() const noexcept { return entryName; }

    /** The pixel height its glyphs are hinted for; 0 when unhinted. */
    float getHintedHeight() const noexcept { return hintedHeight; }

    bool isHinted() const override { return hintedHeight > 0.0f; }
    bool isSuitableForFont (const juce::Font&) const override;

protected:
    bool loadGlyphIfPossible (juce::juce_wchar) override;

private:
    friend class FreeTypeFaces;
    struct FaceHandle;

    FreeTypeTypeface (const juce::String& entryName, std::unique_ptr<FaceHandle>, float hintedHeight);

    juce::String entryName;
    std::unique_ptr<FaceHandle> face;
    float hintedHeight;
    float unitsToHeight = 1.0f; // font units (unhinted) or 26.6 pixels (hinted) per normalised height
    juce::Array<juce::juce_wchar> loadedCharacters;

    JUCE_DECLARE_NON_COPYABLE (FreeTypeTypeface)
};
