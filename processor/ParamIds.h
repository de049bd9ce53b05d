// Shared constants of the processor, the sound-field display and the editor.
//
// ParamIds: the IDs of the 51 host parameters and the names of the 16 meter
// values. This is the only place where a whole ID is spelled; everything else
// names a parameter through its constant.
//
// Per-pair IDs follow one grammar that components rely on: pair prefix +
// family word ("LsRs" + "Mute" = "LsRsMute"). The pair prefixes are
// "LeftRight", "Centre", "Lfe", "LsRs", "RlsRrs", "FluFru", "RluRru"; the
// family words "Level", "Width", "Tilt", "Polar", "BeamWidth", "Mute" and
// "Solo". The words "Mute", "Solo", "Level" and "Tilt" occur in no ID outside
// their own family and no prefix contains a family word, so a component may
// recognise a family by the word and cut the prefix off before its last
// occurrence. ("Width" also occurs inside the "BeamWidth" IDs.)
//
// QuonColourScheme: the opaque ARGB palette shared by the views, the panels
// and the look and feel.
//
// Every constant is defined by its value, so it holds that value before any
// static object elsewhere is constructed.
#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

namespace ParamIds
{
inline const juce::String editAllPolars { "EditAllPolars" };
inline const juce::String globalRotation { "Rotation" };
inline const juce::String globalElevation { "Elevation" };
inline const juce::String microphoneOrientation { "MicrophoneOrientation" };
inline const juce::String inputTrim { "InputTrim" };
inline const juce::String inputFormat { "InputFormat" };

// Meter names, in the order of MeterIds 0..15. They are not parameter IDs.
inline const juce::String inputMeter1 { "InputMeter1" };
inline const juce::String inputMeter2 { "InputMeter2" };
inline const juce::String inputMeter3 { "InputMeter3" };
inline const juce::String inputMeter4 { "InputMeter4" };

inline const juce::String outputFormat { "OutputFormat" };

inline const juce::String left_OutputMeter { "LeftOutputMeter" };
inline const juce::String right_OutputMeter { "RightOutputMeter" };
inline const juce::String centre_OutputMeter { "CentreOutputMeter" };
inline const juce::String lfe_OutputMeter { "LfeOutputMeter" };
inline const juce::String ls_OutputMeter { "LsOutputMeter" };
inline const juce::String rs_OutputMeter { "RsOutputMeter" };
inline const juce::String rls_OutputMeter { "RlsOutputMeter" };
inline const juce::String rrs_OutputMeter { "RrsOutputMeter" };
inline const juce::String flu_OutputMeter { "FluOutputMeter" };
inline const juce::String fru_OutputMeter { "FruOutputMeter" };
inline const juce::String rlu_OutputMeter { "RluOutputMeter" };
inline const juce::String rru_OutputMeter { "RruOutputMeter" };

inline const juce::String leftRight_Level { "LeftRightLevel" };
inline const juce::String centre_Level { "CentreLevel" };
inline const juce::String lfe_Level { "LfeLevel" };
inline const juce::String ls_rs_Level { "LsRsLevel" };
inline const juce::String rls_rrs_Level { "RlsRrsLevel" };
inline const juce::String flu_fru_Level { "FluFruLevel" };
inline const juce::String rlu_rru_Level { "RluRruLevel" };

inline const juce::String leftRight_Width { "LeftRightWidth" };
inline const juce::String ls_rs_Width { "LsRsWidth" };
inline const juce::String rls_rrs_Width { "RlsRrsWidth" };
inline const juce::String flu_fru_Width { "FluFruWidth" };
inline const juce::String rlu_rru_Width { "RluRruWidth" };

inline const juce::String leftRight_Tilt { "LeftRightTilt" };
inline const juce::String ls_rs_Tilt { "LsRsTilt" };
inline const juce::String rls_rrs_Tilt { "RlsRrsTilt" };
inline const juce::String flu_fru_Tilt { "FluFruTilt" };
inline const juce::String rlu_rru_Tilt { "RluRruTilt" };

inline const juce::String leftRight_Polar { "LeftRightPolar" };
inline const juce::String centre_Polar { "CentrePolar" };
inline const juce::String ls_rs_Polar { "LsRsPolar" };
inline const juce::String rls_rrs_Polar { "RlsRrsPolar" };
inline const juce::String flu_fru_Polar { "FluFruPolar" };
inline const juce::String rlu_rru_Polar { "RluRruPolar" };

inline const juce::String leftRight_BeamWidth { "LeftRightBeamWidth" };
inline const juce::String centre_BeamWidth { "CentreBeamWidth" };
inline const juce::String ls_rs_BeamWidth { "LsRsBeamWidth" };
inline const juce::String rls_rrs_BeamWidth { "RlsRrsBeamWidth" };
inline const juce::String flu_fru_BeamWidth { "FluFruBeamWidth" };
inline const juce::String rlu_rru_BeamWidth { "RluRruBeamWidth" };

inline const juce::String leftRight_Mute { "LeftRightMute" };
inline const juce::String centre_Mute { "CentreMute" };
inline const juce::String lfe_Mute { "LfeMute" };
inline const juce::String ls_rs_Mute { "LsRsMute" };
inline const juce::String rls_rrs_Mute { "RlsRrsMute" };
inline const juce::String flu_fru_Mute { "FluFruMute" };
inline const juce::String rlu_rru_Mute { "RluRruMute" };

inline const juce::String leftRight_Solo { "LeftRightSolo" };
inline const juce::String centre_Solo { "CentreSolo" };
inline const juce::String lfe_Solo { "LfeSolo" };
inline const juce::String ls_rs_Solo { "LsRsSolo" };
inline const juce::String rls_rrs_Solo { "RlsRrsSolo" };
inline const juce::String flu_fru_Solo { "FluFruSolo" };
inline const juce::String rlu_rru_Solo { "RluRruSolo" };

inline const juce::String beamFormingOn { "BeamFormingOn" };
} // namespace ParamIds

namespace QuonColourScheme
{
inline const juce::Colour Quon_Gold { 0xffb5985bu };
inline const juce::Colour Col_ToggleButtonOn { 0xffb5985bu };
inline const juce::Colour Col_PanelBackground { 0xff323232u };
inline const juce::Colour Col_PanelBorders { 0xff1a1a1au };
inline const juce::Colour Col_SliderBackground { 0xff2c2c2cu };
inline const juce::Colour Col_LabelColour { 0xffd3d3d3u }; // the framework's light grey, by value
inline const juce::Colour Col_PotOuterArc { 0xff666666u };
inline const juce::Colour Col_CentrePolar { 0xff61ac17u };
inline const juce::Colour Col_LRPolar { 0xfff4507fu };
inline const juce::Colour Col_LsRsPolar { 0xffcc64f8u };
inline const juce::Colour Col_RLsRRsPolar { 0xffcf5f41u };
inline const juce::Colour Col_LFEPolar { 0xff3081b8u };
inline const juce::Colour Col_flu_fru_Polar { 0xfff19b2cu };
inline const juce::Colour Col_rlu_rru_Polar { 0xff5cb5a3u };
inline const juce::Colour Col_Graticules { 0xff645432u };
inline const juce::Colour Col_VisualisationBackground { 0xff121212u };
inline const juce::Colour Col_BarGraphBackground { 0xff222222u };
inline const juce::Colour Col_BarGraphLevel { 0xff3ecd0cu };
inline const juce::Colour Col_SoloButtons { 0xff05954fu };
inline const juce::Colour Col_MuteButtons { 0xffc05b11u };
inline const juce::Colour Col_FlashingMuteButtons { 0xffffd35eu };
} // namespace QuonColourScheme
