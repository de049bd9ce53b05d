// The shared constants: every ID and meter name by value, the pair grammar
// components rely on, the palette, and that no other source spells an ID.
#include "processor/ParamIds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Ties a constant from the header to the literal text it must hold. The tests loop over tables of
// these, so a new constant is covered once it has a row here and the expected counts below are
// raised.
struct NamedId
{
    // Refers to the constant itself, not a copy, so the constant must outlive the table. The
    // reference also makes an entry unassignable, which is fine because the tables are not changed
    // once built.
    const juce::String& constant;
    const char* value;
};

// The 51 parameter IDs.
const std::vector<NamedId>& parameterIds()
{
    using namespace ParamIds;
    // Built on the first call and then shared by the tests. A constant left out of this table goes
    // unnoticed: the size check counts these rows, not the declarations in the header.
    static const std::vector<NamedId> ids {
        { editAllPolars, "EditAllPolars" },
        { globalRotation, "Rotation" },
        { globalElevation, "Elevation" },
        { microphoneOrientation, "MicrophoneOrientation" },
        { inputTrim, "InputTrim" },
        { inputFormat, "InputFormat" },
        { outputFormat, "OutputFormat" },
        { leftRight_Level, "LeftRightLevel" },
        { centre_Level, "CentreLevel" },
        { lfe_Level, "LfeLevel" },
        { ls_rs_Level, "LsRsLevel" },
        { rls_rrs_Level, "RlsRrsLevel" },
        { flu_fru_Level, "FluFruLevel" },
        { rlu_rru_Level, "RluRruLevel" },
        { leftRight_Width, "LeftRightWidth" },
        { ls_rs_Width, "LsRsWidth" },
        { rls_rrs_Width, "RlsRrsWidth" },
        { flu_fru_Width, "FluFruWidth" },
        { rlu_rru_Width, "RluRruWidth" },
        { leftRight_Tilt, "LeftRightTilt" },
        { ls_rs_Tilt, "LsRsTilt" },
        { rls_rrs_Tilt, "RlsRrsTilt" },
        { flu_fru_Tilt, "FluFruTilt" },
        { rlu_rru_Tilt, "RluRruTilt" },
        { leftRight_Polar, "LeftRightPolar" },
        { centre_Polar, "CentrePolar" },
        { ls_rs_Polar, "LsRsPolar" },
        { rls_rrs_Polar, "RlsRrsPolar" },
        { flu_fru_Polar, "FluFruPolar" },
        { rlu_rru_Polar, "RluRruPolar" },
        { leftRight_BeamWidth, "LeftRightBeamWidth" },
        { centre_BeamWidth, "CentreBeamWidth" },
        { ls_rs_BeamWidth, "LsRsBeamWidth" },
        { rls_rrs_BeamWidth, "RlsRrsBeamWidth" },
        { flu_fru_BeamWidth, "FluFruBeamWidth" },
        { rlu_rru_BeamWidth, "RluRruBeamWidth" },
        { leftRight_Mute, "LeftRightMute" },
        { centre_Mute, "CentreMute" },
        { lfe_Mute, "LfeMute" },
        { ls_rs_Mute, "LsRsMute" },
        { rls_rrs_Mute, "RlsRrsMute" },
        { flu_fru_Mute, "FluFruMute" },
        { rlu_rru_Mute, "RluRruMute" },
        { leftRight_Solo, "LeftRightSolo" },
        { centre_Solo, "CentreSolo" },
        { lfe_Solo, "LfeSolo" },
        { ls_rs_Solo, "LsRsSolo" },
        { rls_rrs_Solo, "RlsRrsSolo" },
        { flu_fru_Solo, "FluFruSolo" },
        { rlu_rru_Solo, "RluRruSolo" },
        { beamFormingOn, "BeamFormingOn" },
    };
    return ids;
}

// The 16 meter names, in MeterIds order.
const std::vector<NamedId>& meterNames()
{
    using namespace ParamIds;
    // Kept apart from the parameter table because isParameterId searches that one alone. This is
    // how the first test can show that no meter name doubles as a parameter ID.
    static const std::vector<NamedId> names {
        { inputMeter1, "InputMeter1" },        { inputMeter2, "InputMeter2" },
        { inputMeter3, "InputMeter3" },        { inputMeter4, "InputMeter4" },
        { left_OutputMeter, "LeftOutputMeter" }, { right_OutputMeter, "RightOutputMeter" },
        { centre_OutputMeter, "CentreOutputMeter" }, { lfe_OutputMeter, "LfeOutputMeter" },
        { ls_OutputMeter, "LsOutputMeter" },   { rs_OutputMeter, "RsOutputMeter" },
        { rls_OutputMeter, "RlsOutputMeter" }, { rrs_OutputMeter, "RrsOutputMeter" },
        { flu_OutputMeter, "FluOutputMeter" }, { fru_OutputMeter, "FruOutputMeter" },
        { rlu_OutputMeter, "RluOutputMeter" }, { rru_OutputMeter, "RruOutputMeter" },
    };
    return names;
}

// An ID of a pair is one of these prefixes followed directly by a family word, for example "LsRs"
// + "Tilt". Seven prefixes and seven families give 49 combinations, of which pairHasFamily accepts
// 43.
const juce::StringArray pairPrefixes { "LeftRight", "Centre", "Lfe", "LsRs", "RlsRrs", "FluFru", "RluRru" };
const juce::StringArray familyWords { "Level", "Width", "Tilt", "Polar", "BeamWidth", "Mute", "Solo" };

// Families each pair has.
bool pairHasFamily (const juce::String& prefix, const juce::String& family)
{
    // A single speaker has no spread to set and no pair tilt, so five of the seven families
    // remain.
    if (prefix == "Centre")
        return family != "Width" && family != "Tilt";
    // Three families remain here: no width, tilt, pattern or beam width.
    if (prefix == "Lfe")
        return family == "Level" || family == "Mute" || family == "Solo";
    // The other five prefixes have all seven families, which makes 35. With 5 for Centre and 3 for
    // Lfe the total is 43.
    return true;
}

// A linear search with exact, case-sensitive comparison: "rotation" is not an ID although
// "Rotation" is.
bool isParameterId (const juce::String& text)
{
    // Compares with the constants, not the literals beside them, so the answer reflects what the
    // header really holds.
    for (const auto& id : parameterIds())
        if (id.constant == text)
            return true;
    return false;
}

// The pair prefix of an ID of the given family: the part before the last
// occurrence of the family word.
juce::String prefixOf (const juce::String& id, const juce::String& family)
{
    // The text must contain the family word. If it does not, the index is -1 and the result is an
    // empty string, which matches none of the pair prefixes.
    return id.substring (0, id.lastIndexOfIgnoreCase (family));
}
} // namespace

TEST (Constants, EveryIdAndMeterNameHoldsItsValueAndAllAreDistinct)
{
    // Parameter IDs and meter names go into one list, so a clash between the two groups is found
    // as well as one inside a group.
    juce::StringArray all;

    for (const auto& id : parameterIds())
    {
        EXPECT_EQ (id.constant, juce::String (id.value));
        // An ID with a space would still equal its literal if both were mistyped alike, so this is
        // checked separately.
        EXPECT_FALSE (id.constant.containsChar (' ')) << id.value;
        all.add (id.constant);
    }

    for (const auto& name : meterNames())
    {
        EXPECT_EQ (name.constant, juce::String (name.value));
        EXPECT_FALSE (isParameterId (name.constant)) << name.value;
        all.add (name.constant);
    }

    // Guards the tables themselves: a row dropped by accident would otherwise just shrink the
    // loops and let them pass.
    EXPECT_EQ (parameterIds().size(), 51u);
    EXPECT_EQ (meterNames().size(), 16u);

    juce::StringArray unique (all);
    // The false argument makes the comparison case-sensitive, so two names differing just in case
    // count as distinct. With no duplicates, 51 + 16 = 67 remain.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), 67);
}

TEST (Constants, EveryPairAndFamilyFormsAnExistingIdAndNoOther)
{
    // Counts the combinations that exist. The comparison in the loop covers each prefix and
    // family; the total then shows that no pair ID lies outside that grid.
    int formed = 0;

    for (const auto& prefix : pairPrefixes)
        for (const auto& family : familyWords)
        {
            const bool exists = isParameterId (prefix + family);
            // Comparing two booleans checks both directions: a missing "CentreMute" fails, and so
            // does an unexpected "LfeTilt".
            EXPECT_EQ (exists, pairHasFamily (prefix, family)) << (prefix + family);
            formed += exists ? 1 : 0;
        }

    // Everything but the eight single IDs is a pair ID.
    EXPECT_EQ (formed, 51 - 8);
}

TEST (Constants, FamilyWordsIdentifyTheirFamilyAndCutBackToThePrefix)
{
    // "Polar" is left out because it also occurs in "EditAllPolars", where the cut would leave
    // "EditAll", which is no pair prefix.
    const juce::StringArray recognised { "Mute", "Solo", "Level", "Tilt" };

    for (const auto& id : parameterIds())
    {
        for (const auto& family : recognised)
        {
            // Single IDs such as "InputTrim" hold none of the four words and drop out here.
            if (! id.constant.contains (family))
                continue;

            // Only IDs of this family carry the word, and cutting it off
            // gives one of the seven prefixes.
            const auto prefix = prefixOf (id.constant, family);
            EXPECT_TRUE (pairPrefixes.contains (prefix)) << id.value << " / " << family;
            // Joining the parts again shows that the word stands at the very end. Something like
            // "LeftRightMuted" would pass the prefix check but fail this one.
            EXPECT_EQ (prefix + family, id.constant) << id.value;
        }
    }

    // If a prefix held a family word, a search for that word would match IDs of other families
    // too.
    for (const auto& prefix : pairPrefixes)
        for (const auto& family : familyWords)
            EXPECT_FALSE (prefix.contains (family)) << prefix;

    // "Width" inside "BeamWidth" is why no component recognises by "Width".
    EXPECT_TRUE (ParamIds::leftRight_BeamWidth.contains ("Width"));
    // The whole word must be passed. Cutting the same ID at "Width" would leave "LeftRightBeam",
    // which is not a prefix.
    EXPECT_EQ (prefixOf (ParamIds::leftRight_BeamWidth, "BeamWidth"), "LeftRight");
}

TEST (Constants, SwitchingFamilyKeepsThePair)
{
    // Cut before the last family word, append another: an existing ID.
    for (const auto& prefix : pairPrefixes)
    {
        // Mute, Solo and Level are the families all seven prefixes share, Lfe included, so the
        // round can be tested for each prefix without asking pairHasFamily.
        const auto mute = prefix + "Mute";
        // Stops the test here, since the switches below mean nothing if the starting ID does not
        // exist.
        ASSERT_TRUE (isParameterId (mute));
        EXPECT_EQ (prefixOf (mute, "Mute") + "Solo", prefix + "Solo");
        EXPECT_TRUE (isParameterId (prefixOf (mute, "Mute") + "Solo"));
        EXPECT_TRUE (isParameterId (prefixOf (prefix + "Solo", "Solo") + "Level"));
        EXPECT_TRUE (isParameterId (prefixOf (prefix + "Level", "Level") + "Mute"));
    }

    // The same cut on the header's own constants instead of strings assembled by the test:
    // "LsRsMute" loses four characters and leaves "LsRs".
    EXPECT_EQ (prefixOf (ParamIds::ls_rs_Mute, "Mute"), "LsRs");
    EXPECT_EQ (prefixOf (ParamIds::ls_rs_Mute, "Mute") + "Solo", ParamIds::ls_rs_Solo);
}

TEST (Constants, PaletteByArgbValue)
{
    using namespace QuonColourScheme;
    // Holds addresses, so the header's own colours are compared. Values read alpha, red, green,
    // blue: 0xffb5985b is opaque with red 0xb5, green 0x98 and blue 0x5b.
    const std::vector<std::pair<const juce::Colour*, juce::uint32>> palette {
        { &Quon_Gold, 0xffb5985b },
        { &Col_ToggleButtonOn, 0xffb5985b },
        { &Col_PanelBackground, 0xff323232 },
        { &Col_PanelBorders, 0xff1a1a1a },
        { &Col_SliderBackground, 0xff2c2c2c },
        { &Col_LabelColour, 0xffd3d3d3 },
        { &Col_PotOuterArc, 0xff666666 },
        { &Col_CentrePolar, 0xff61ac17 },
        { &Col_LRPolar, 0xfff4507f },
        { &Col_LsRsPolar, 0xffcc64f8 },
        { &Col_RLsRRsPolar, 0xffcf5f41 },
        { &Col_LFEPolar, 0xff3081b8 },
        { &Col_flu_fru_Polar, 0xfff19b2c },
        { &Col_rlu_rru_Polar, 0xff5cb5a3 },
        { &Col_Graticules, 0xff645432 },
        { &Col_VisualisationBackground, 0xff121212 },
        { &Col_BarGraphBackground, 0xff222222 },
        { &Col_BarGraphLevel, 0xff3ecd0c },
        { &Col_SoloButtons, 0xff05954f },
        { &Col_MuteButtons, 0xffc05b11 },
        { &Col_FlashingMuteButtons, 0xffffd35e },
    };

    for (const auto& [colour, argb] : palette)
    {
        EXPECT_EQ (colour->getARGB(), argb);
        // States the rule for the whole palette separately, so a translucent colour fails here
        // even if its row is edited to match.
        EXPECT_TRUE (colour->isOpaque());
    }

    EXPECT_EQ (Col_LabelColour, juce::Colours::lightgrey);
    // The three-byte constructor sets full alpha, and 100, 84, 50 are 0x64, 0x54, 0x32, so this is
    // the 0xff645432 of the table.
    EXPECT_EQ (Col_Graticules, juce::Colour ((juce::uint8) 100, (juce::uint8) 84, (juce::uint8) 50));
}

// Every component names a parameter through its constant, so a quoted ID
// anywhere else in the plug-in's sources is a second spelling that can drift.
TEST (Constants, NoSourceOutsideTheHeaderSpellsAnId)
{
    // The build must define this as an absolute path to the source tree, because juce::File
    // expects absolute paths.
    const juce::File root (PELLORAN_SOURCE_ROOT);
    const juce::File header = root.getChildFile ("processor/ParamIds.h");
    // A wrong root would make the folders below look absent and the search find nothing, so the
    // test stops here instead.
    ASSERT_TRUE (header.existsAsFile());

    int scanned = 0;

    for (const char* folder : { "processor", "display", "editor" })
    {
        const auto dir = root.getChildFile (folder);
        // A folder that does not exist is skipped without failing; the count at the end keeps the
        // test from passing on too few files.
        if (! dir.isDirectory())
            continue;

        // The true argument searches subfolders as well. Other file types are ignored.
        for (const auto& entry : juce::RangedDirectoryIterator (dir, true, "*.h;*.hpp;*.cpp;*.mm", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            if (file == header)
                continue;

            ++scanned;
            const auto text = file.loadFileAsString();

            // The quotes are part of the search text, so "Rotation" inside a longer word or the
            // name globalRotation does not match. A quoted ID in a source comment does match and
            // fails.
            for (const auto& id : parameterIds())
                EXPECT_FALSE (text.contains ("\"" + id.constant + "\"")) << file.getFullPathName() << ": " << id.value;

            for (const auto& name : meterNames())
                EXPECT_FALSE (text.contains ("\"" + name.constant + "\"")) << file.getFullPathName() << ": " << name.value;
        }
    }

    // At least four files must have been read, otherwise the absence of matches would prove
    // nothing.
    EXPECT_GT (scanned, 3);
}
