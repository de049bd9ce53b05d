// The ten presets: preset 0's configuration with a few per-layout overrides.

#include "abdec/vz_abdec_records.h"

#include <string.h>

namespace {

// clang-format off
constexpr vz_abdec_config kP0 = {
    /* mic_phasealign */ 1, /* mic_horizontal */ 0, /* mic_inverted */ 0,
    /* mic_yaw */ 0.0f, /* mic_pitch */ 0.0f,
    /* global_rotation */ 0.0f, /* global_elevation */ 0.0f,
    /* c_polar */ 0.5f, /* c_gain */ 0.0f, /* c_mute */ 0,
    /* lr_tilt */ 0.0f, /* lr_polar */ 0.5f, /* lr_width */ 90.0f, /* lr_gain */ 0.0f, /* lr_mute */ 0,
    /* lsrs_tilt */ 0.0f, /* lsrs_polar */ 0.5f, /* lsrs_width */ 90.0f, /* lsrs_gain */ 0.0f, /* lsrs_mute */ 0,
    /* flufru_tilt */ 35.0f, /* flufru_polar */ 0.5f, /* flufru_width */ 90.0f, /* flufru_gain */ 0.0f,
    /* flufru_mute */ 0,
    /* rlurru_tilt */ 35.0f, /* rlurru_polar */ 0.5f, /* rlurru_width */ 90.0f, /* rlurru_gain */ 0.0f,
    /* rlurru_mute */ 0,
    /* spare_flag */ 1,
    /* rlsrrs_tilt */ 0.0f, /* rlsrrs_polar */ 0.5f, /* rlsrrs_width */ 90.0f, /* rlsrrs_gain */ 0.0f,
    /* rlsrrs_mute */ 0,
    /* rlsrrs_delayon */ 0, /* rlsrrs_delay */ 20.0f,
    /* rlsrrs_shelfon */ 0, /* rlsrrs_shelffreq */ 6.0f, /* rlsrrs_shelfgain */ -3.0f,
    /* lfe_gain */ 0.0f,
    /* bf_on */ 0,
    /* c_beamwidth */ 1.0f, /* lr_beamwidth */ 1.0f, /* lsrs_beamwidth */ 1.0f,
    /* flufru_beamwidth */ 1.0f, /* rlurru_beamwidth */ 1.0f, /* rlsrrs_beamwidth */ 1.0f,
    /* bf_directgain */ 0.0f, /* bf_diffusegain */ 0.0f,
    /* band_filter */ 0, /* band_low */ 100.0f, /* band_high */ 10000.0f,
    /* comp_on */ 0, /* comp_makeup */ 0.0f, /* comp_threshold */ -6.0f,
    /* lim_on */ 0, /* lim_threshold */ -3.0f,
};
// clang-format on

// Every preset shares the setup values below and P0's configuration; only the
// arguments differ.
constexpr vz_abdec_preset makePreset(int32_t outformat, int32_t nout, int32_t nbeams, float histres, int32_t phasealign,
                                     float lsrsWidth, float rlsrrsWidth, int32_t bfOn, float bfDiffuseGain) {
    vz_abdec_preset p = {
        {48000.0f, 480, histres, VZ_IN_AFORMAT, outformat, 480, 1024, 4, nout, nbeams, 0, 0, 0},
        kP0,
    };
    p.config.mic_phasealign = phasealign;
    p.config.lsrs_width = lsrsWidth;
    p.config.rlsrrs_width = rlsrrsWidth;
    p.config.bf_on = bfOn;
    p.config.bf_diffusegain = bfDiffuseGain;
    return p;
}

} // namespace

extern "C" {

const vz_abdec_preset vz_presets[VZ_ABDEC_NPRESETS] = {
    makePreset(VZ_OUT_FUMA, 4, 4, 10.0f, 0, 90.0f, 90.0f, 0, 0.0f),
    makePreset(VZ_OUT_AMBIX, 4, 4, 10.0f, 0, 90.0f, 90.0f, 0, 0.0f),
    makePreset(VZ_OUT_MONO, 1, 1, 10.0f, 0, 90.0f, 90.0f, 1, 0.0f),
    makePreset(VZ_OUT_STEREO, 2, 2, 10.0f, 0, 90.0f, 90.0f, 1, 2.0f),
    makePreset(VZ_OUT_5_1, 6, 5, 10.0f, 0, 90.0f, 90.0f, 1, 2.0f),
    makePreset(VZ_OUT_7_1, 8, 7, 10.0f, 0, 140.0f, 60.0f, 1, 2.0f),
    makePreset(VZ_OUT_5_1_2, 8, 7, 5.0f, 0, 90.0f, 90.0f, 1, 2.0f),
    makePreset(VZ_OUT_7_1_2, 10, 9, 5.0f, 0, 140.0f, 60.0f, 1, 2.0f),
    makePreset(VZ_OUT_5_1_4, 10, 9, 10.0f, 1, 90.0f, 90.0f, 1, 2.0f),
    makePreset(VZ_OUT_7_1_4, 12, 11, 10.0f, 1, 140.0f, 60.0f, 1, 2.0f),
};

// clang-format off
const char* const default_preset_names[VZ_ABDEC_NPRESETS] = {
    "B-format FuMa", "B-format AmbiX", "Mono", "Stereo", "5.1",
    "7.1", "5.1 + 2H", "7.1 + 2H", "5.1 + 4H", "7.1 + 4H",
};
// clang-format on

int vz_abdec_defaultconfig(vz_abdec_setup* setup, vz_abdec_config* config, int preset) {
    if ((unsigned)preset >= VZ_ABDEC_NPRESETS) return VZ_ERR_INDEX;
    if (setup == nullptr || config == nullptr) return VZ_ERR_INVALID;
    memcpy(setup, &vz_presets[preset].setup, sizeof *setup);
    memcpy(config, &vz_presets[preset].config, sizeof *config);
    // The stored flag is a leftover; what counts is whether the input is capsules.
    config->mic_phasealign = setup->informat == VZ_IN_AFORMAT ? 1 : 0;
    return VZ_OK;
}

} // extern "C"
