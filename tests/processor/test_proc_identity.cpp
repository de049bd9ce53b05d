// The identity the plug-in formats are built with: this file is compiled with
// exactly the definitions the plug-in's wrappers see.
#include <gtest/gtest.h>

#include <string>

TEST (PluginIdentity, NameMakerCodesAndVersion)
{
    EXPECT_EQ (std::string (JucePlugin_Name), "Pelloran By QUON");
    EXPECT_EQ (std::string (JucePlugin_Desc), "Pelloran By QUON");
    EXPECT_EQ (std::string (JucePlugin_Manufacturer), "QUON");
    EXPECT_EQ (JucePlugin_ManufacturerCode, 0x51554F4E); // 'QUON', first character highest
    EXPECT_EQ (JucePlugin_PluginCode, 0x737A7061);       // 'szpa'
    EXPECT_EQ (JucePlugin_VersionCode, 0x10000);
    EXPECT_EQ (std::string (JucePlugin_VersionString), "1.0.0");
}

TEST (PluginIdentity, NoMidiAndAnEffect)
{
    EXPECT_EQ (JucePlugin_WantsMidiInput, 0);
    EXPECT_EQ (JucePlugin_ProducesMidiOutput, 0);
    EXPECT_EQ (JucePlugin_IsMidiEffect, 0);
    EXPECT_EQ (JucePlugin_IsSynth, 0);
    EXPECT_EQ (JucePlugin_AAXDisableBypass, 0);
    EXPECT_EQ (JucePlugin_AAXCategory, 0x200); // sound field
    EXPECT_EQ (std::string (JucePlugin_Vst3Category), "Fx|Spatial");
}

TEST (PluginIdentity, FormatsAndLv2Uri)
{
    EXPECT_EQ (JucePlugin_Build_VST3, 1);
    EXPECT_EQ (JucePlugin_Build_LV2, 1);
    EXPECT_EQ (JucePlugin_Build_Standalone, 1);
    EXPECT_EQ (JucePlugin_Build_AAX, 0);

    // Set by the build, so Debian's client does not fall back to the name.
    const std::string uri (JucePlugin_LV2URI);
    EXPECT_EQ (uri.rfind ("https://", 0), 0u) << uri;
    EXPECT_EQ (uri.find (' '), std::string::npos) << uri;
}
