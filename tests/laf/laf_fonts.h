// Shared helpers of the look-and-feel suites: the Roboto files as installed,
// the embedded copies, and typeface identity.
#pragma once

#include "editor/FreeTypeFaces.h"

#include <BinaryData.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace laftest
{
struct EmbeddedFace
{
    const char* file;  // name in the font folder
    const char* data;  // embedded bytes
    int size;
    const char* entry; // registry name
};

inline const EmbeddedFace embeddedFaces[] = {
    { "Roboto-Bold.ttf", BinaryData::RobotoBold_ttf, BinaryData::RobotoBold_ttfSize, "Roboto Bold" },
    { "Roboto-Medium.ttf", BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize, "Roboto Medium" },
    { "Roboto-Regular.ttf", BinaryData::RobotoRegular_ttf, BinaryData::RobotoRegular_ttfSize, "Roboto Regular" },
};

inline juce::File fontFile (const char* name)
{
    return juce::File (PELLORAN_ROBOTO_FONT_DIR).getChildFile (name);
}

inline juce::MemoryBlock readFontFile (const char* name)
{
    juce::MemoryBlock block;
    EXPECT_TRUE (fontFile (name).loadFileAsData (block)) << fontFile (name).getFullPathName();
    return block;
}

/** The registry's entry name of a typeface, or "" when it is not ours. */
inline juce::String entryNameOf (const juce::Typeface::Ptr& typeface)
{
    if (auto* ours = dynamic_cast<FreeTypeTypeface*> (typeface.get()))
        return ours->getEntryName();
    return {};
}

inline std::vector<juce::String> registryNames()
{
    std::vector<juce::String> names;
    for (auto& e : FreeTypeFaces::getEntries())
        names.push_back (e.name);
    return names;
}
} // namespace laftest
