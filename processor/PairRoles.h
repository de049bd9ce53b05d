// The seven loudspeaker pairs of the parameter grammar and the speaker roles
// each pair drives.
//
// A pair's mute silences every role of the pair that the output format has;
// the roles are columns of BaseAudioProcessor::channelMap. The prefixes are
// the part of each per-pair parameter ID before its family word.
#pragma once

#include "processor/AudioPathTypes.h"
#include "processor/ParamIds.h"

#include <array>

struct PairRoles
{
    const char* prefix;
    const juce::String* muteId;
    int numRoles;
    SpeakerRole roles[2];
};

inline const std::array<PairRoles, 7>& loudspeakerPairs()
{
    static const std::array<PairRoles, 7> pairs { {
        { "LeftRight", &ParamIds::leftRight_Mute, 2, { RoleLeft, RoleRight } },
        { "Centre", &ParamIds::centre_Mute, 1, { RoleCentre, RoleCentre } },
        { "Lfe", &ParamIds::lfe_Mute, 1, { RoleLfe, RoleLfe } },
        { "LsRs", &ParamIds::ls_rs_Mute, 2, { RoleLs, RoleRs } },
        { "RlsRrs", &ParamIds::rls_rrs_Mute, 2, { RoleRls, RoleRrs } },
        { "FluFru", &ParamIds::flu_fru_Mute, 2, { RoleFlu, RoleFru } },
        { "RluRru", &ParamIds::rlu_rru_Mute, 2, { RoleRlu, RoleRru } },
    } };
    return pairs;
}

// The pair whose prefix is exactly this text, or null.
inline const PairRoles* findLoudspeakerPair (const juce::String& prefix)
{
    for (const auto& pair : loudspeakerPairs())
        if (prefix == pair.prefix)
            return &pair;

    return nullptr;
}
