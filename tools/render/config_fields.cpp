/*
 * Maps configuration field names to places in the engine's record, so that settings can be read
 * from text and printed back. One static table holds name, byte offset and kind; lookup returns an
 * entry of it, and the set and format functions use that entry to reach the right word. The kind
 * decides whether the word is treated as an integer or a float. Both parsers are strict and write
 * their result only on success.
 */
#include "tools/render/config_fields.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace render {

namespace {

// clang-format off
#define FIELD(f)                                                                                             \
    ConfigField {                                                                                            \
        #f, offsetof(vz_abdec_config, f), std::is_same<decltype(vz_abdec_config::f), int32_t>::value         \
    }

// The macro takes offset and kind from the record's own declaration, so changing a field between
// int32_t and another type updates its flag here. Row order is kept by hand and is the order
// callers see.
const ConfigField kFields[] = {
    FIELD(mic_phasealign),   FIELD(mic_horizontal),   FIELD(mic_inverted),     FIELD(mic_yaw),
    FIELD(mic_pitch),        FIELD(global_rotation),  FIELD(global_elevation), FIELD(c_polar),
    FIELD(c_gain),           FIELD(c_mute),           FIELD(lr_tilt),          FIELD(lr_polar),
    FIELD(lr_width),         FIELD(lr_gain),          FIELD(lr_mute),          FIELD(lsrs_tilt),
    FIELD(lsrs_polar),       FIELD(lsrs_width),       FIELD(lsrs_gain),        FIELD(lsrs_mute),
    FIELD(flufru_tilt),      FIELD(flufru_polar),     FIELD(flufru_width),     FIELD(flufru_gain),
    FIELD(flufru_mute),      FIELD(rlurru_tilt),      FIELD(rlurru_polar),     FIELD(rlurru_width),
    FIELD(rlurru_gain),      FIELD(rlurru_mute),      FIELD(spare_flag),       FIELD(rlsrrs_tilt),
    FIELD(rlsrrs_polar),     FIELD(rlsrrs_width),     FIELD(rlsrrs_gain),      FIELD(rlsrrs_mute),
    FIELD(rlsrrs_delayon),   FIELD(rlsrrs_delay),     FIELD(rlsrrs_shelfon),   FIELD(rlsrrs_shelffreq),
    FIELD(rlsrrs_shelfgain), FIELD(lfe_gain),         FIELD(bf_on),            FIELD(c_beamwidth),
    FIELD(lr_beamwidth),     FIELD(lsrs_beamwidth),   FIELD(flufru_beamwidth), FIELD(rlurru_beamwidth),
    FIELD(rlsrrs_beamwidth), FIELD(bf_directgain),    FIELD(bf_diffusegain),   FIELD(band_filter),
    FIELD(band_low),         FIELD(band_high),        FIELD(comp_on),          FIELD(comp_makeup),
    FIELD(comp_threshold),   FIELD(lim_on),           FIELD(lim_threshold),
};
// clang-format on

#undef FIELD

// Relies on every field being four bytes wide. Adding a field to the record without a row here
// stops the build.
static_assert(sizeof kFields / sizeof kFields[0] == sizeof(vz_abdec_config) / 4, "one name per configuration word");

} // namespace

const ConfigField* configFields() { return kFields; }
size_t configFieldCount() { return sizeof kFields / sizeof kFields[0]; }

// The match is exact and case-sensitive. The result points into the static table, so it stays
// valid for the whole run.
const ConfigField* findConfigField(const std::string& name) {
    for (const ConfigField& f : kFields)
        if (name == f.name) return &f;
    return nullptr;
}

bool parseInt32(const std::string& text, int32_t& value) {
    // strtoll would skip leading white space, so it is refused here; an empty text would otherwise
    // parse as 0.
    if (text.empty() || std::isspace((unsigned char)text[0])) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // "12x" fails because parsing stops at the x, and "2147483648" because it is one above
    // INT32_MAX. A number too big even for long long sets errno, which is why that is cleared
    // first.
    if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
    value = (int32_t)v;
    return true;
}

bool parseFiniteFloat(const std::string& text, float& value) {
    if (text.empty() || std::isspace((unsigned char)text[0])) return false;
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // Underflow to a tiny or zero value is fine; overflow, "nan" and "inf"
    // are not numbers a setting can take.
    if (*end != '\0' || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool setConfigField(vz_abdec_config& config, const ConfigField& field, const std::string& text, std::string& error) {
    // `field` must come from the table: its offset is used unchecked to address the word.
    unsigned char* word = reinterpret_cast<unsigned char*>(&config) + field.offset;
    if (field.flag) {
        int32_t v;
        if (!parseInt32(text, v)) {
            error = "bad number for " + std::string(field.name) + ": '" + text + "' (an integer flag is expected)";
            return false;
        }
        // Copying the bytes avoids accessing the record through a pointer of the wrong type. It
        // comes after parsing, so a bad text leaves the old value in place.
        std::memcpy(word, &v, 4);
    } else {
        float v;
        if (!parseFiniteFloat(text, v)) {
            error = "bad number for " + std::string(field.name) + ": '" + text + "' (a finite number is expected)";
            return false;
        }
        std::memcpy(word, &v, 4);
    }
    return true;
}

std::string formatConfigField(const vz_abdec_config& config, const ConfigField& field) {
    const unsigned char* word = reinterpret_cast<const unsigned char*>(&config) + field.offset;
    char text[32];
    if (field.flag) {
        int32_t v;
        std::memcpy(&v, word, 4);
        std::snprintf(text, sizeof text, "%d", (int)v);
        return text;
    }
    float v;
    std::memcpy(&v, word, 4);
    // The shortest form that reads back as the same float.
    for (int digits = 6; digits <= 9; ++digits) {
        // 0.1f stops at 6 digits as "0.1", while 16777216 needs 8, since 6 and 7 digits read back
        // as other floats. Nine digits are enough for any finite float.
        std::snprintf(text, sizeof text, "%.*g", digits, (double)v);
        if (std::strtof(text, nullptr) == v) break;
    }
    return text;
}

} // namespace render
