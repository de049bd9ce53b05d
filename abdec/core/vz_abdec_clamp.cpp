/*
 * Brings a configuration record into range by walking a table of rules, each giving a field's byte
 * offset, its kind and, for floats, its bounds. The clamp loop knows no field by name: it copies
 * four bytes out at the offset, works out the permitted value, and writes back only if the bits
 * differ. Fields are judged one at a time, so the order of the table does not affect the result.
 */
#include "abdec/core/vz_abdec_clamp.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

namespace {

struct FieldRule {
    size_t offset;
    bool flag;
    float lo, hi; // floats only
};

// clang-format off
#define FLAG(f) {offsetof(vz_abdec_config, f), true, 0.0f, 0.0f}
#define REAL(f, lo, hi) {offsetof(vz_abdec_config, f), false, lo, hi}

constexpr FieldRule kRules[] = {
    FLAG(mic_phasealign), FLAG(mic_horizontal), FLAG(mic_inverted),
    REAL(mic_yaw, -180.0f, 180.0f), REAL(mic_pitch, -180.0f, 180.0f),
    REAL(global_rotation, -180.0f, 180.0f), REAL(global_elevation, -180.0f, 180.0f),
    REAL(c_polar, 0.0f, 1.0f), REAL(c_gain, -10.0f, 10.0f), FLAG(c_mute),
    REAL(lr_tilt, -180.0f, 180.0f), REAL(lr_polar, 0.0f, 1.0f), REAL(lr_width, 0.0f, 180.0f),
    REAL(lr_gain, -10.0f, 10.0f), FLAG(lr_mute),
    REAL(lsrs_tilt, -180.0f, 180.0f), REAL(lsrs_polar, 0.0f, 1.0f), REAL(lsrs_width, 0.0f, 180.0f),
    REAL(lsrs_gain, -10.0f, 10.0f), FLAG(lsrs_mute),
    REAL(flufru_tilt, -180.0f, 180.0f), REAL(flufru_polar, 0.0f, 1.0f), REAL(flufru_width, 0.0f, 180.0f),
    REAL(flufru_gain, -10.0f, 10.0f), FLAG(flufru_mute),
    REAL(rlurru_tilt, -180.0f, 180.0f), REAL(rlurru_polar, 0.0f, 1.0f), REAL(rlurru_width, 0.0f, 180.0f),
    REAL(rlurru_gain, -10.0f, 10.0f), FLAG(rlurru_mute),
    FLAG(spare_flag),
    REAL(rlsrrs_tilt, -180.0f, 180.0f), REAL(rlsrrs_polar, 0.0f, 1.0f), REAL(rlsrrs_width, 0.0f, 180.0f),
    REAL(rlsrrs_gain, -10.0f, 10.0f), FLAG(rlsrrs_mute),
    FLAG(rlsrrs_delayon), REAL(rlsrrs_delay, 0.0f, 100.0f),
    FLAG(rlsrrs_shelfon), REAL(rlsrrs_shelffreq, 2.0f, 20.0f), REAL(rlsrrs_shelfgain, -20.0f, 0.0f),
    REAL(lfe_gain, -20.0f, 20.0f),
    FLAG(bf_on),
    REAL(c_beamwidth, 0.0f, 1.0f), REAL(lr_beamwidth, 0.0f, 1.0f), REAL(lsrs_beamwidth, 0.0f, 1.0f),
    REAL(flufru_beamwidth, 0.0f, 1.0f), REAL(rlurru_beamwidth, 0.0f, 1.0f),
    REAL(rlsrrs_beamwidth, 0.0f, 1.0f),
    REAL(bf_directgain, -10.0f, 10.0f), REAL(bf_diffusegain, -10.0f, 10.0f),
    FLAG(band_filter), REAL(band_low, 0.0f, 24000.0f), REAL(band_high, 0.0f, 24000.0f),
    FLAG(comp_on), REAL(comp_makeup, 0.0f, 20.0f), REAL(comp_threshold, -30.0f, 0.0f),
    FLAG(lim_on), REAL(lim_threshold, -20.0f, 0.0f),
};
// clang-format on

#undef FLAG
#undef REAL

// A four-byte field added to the record without a rule stops the build here. Only the count is
// compared, so a field listed twice in place of another would still pass.
static_assert(sizeof kRules / sizeof kRules[0] == sizeof(vz_abdec_config) / 4, "one clamp rule per configuration word");

} // namespace

extern "C" int vz_abdec_clamp_config(vz_abdec_config* config) {
    // A null record gives 0, the same result as a record that needed no change.
    if (config == nullptr) return 0;
    unsigned char* base = reinterpret_cast<unsigned char*>(config);
    const unsigned char* p0 = reinterpret_cast<const unsigned char*>(&vz_presets[0].config);
    int changed = 0;
    for (const FieldRule& r : kRules) {
        if (r.flag) {
            int32_t v, c;
            memcpy(&v, base + r.offset, 4);
            c = v < 0 ? 0 : (v > 1 ? 1 : v);
            if (c != v) {
                memcpy(base + r.offset, &c, 4);
                ++changed;
            }
        } else {
            float v, c;
            memcpy(&v, base + r.offset, 4);
            // This test has to precede the bounds: NaN compares false with both and would pass
            // through unchanged. The preset value is not clamped afterwards, so preset 0 must
            // itself lie in range. For lim_threshold, NaN becomes -3 while 5 becomes 0.
            if (!isfinite(v))
                memcpy(&c, p0 + r.offset, 4);
            else
                c = v < r.lo ? r.lo : (v > r.hi ? r.hi : v);
            // Comparing bits leaves a -0.0 at a zero bound untouched and uncounted.
            if (memcmp(&c, &v, 4) != 0) {
                memcpy(base + r.offset, &c, 4);
                ++changed;
            }
        }
    }
    return changed;
}
