/*
 * Maps a beam's role bits to its parameter group, and the group to its settings, its horizontal
 * angle and its gain slot. Callers first resolve the role with abdec_group_of and pass the result
 * to the other functions, which are plain lookups that share no state. A new group therefore needs
 * a case in each switch here and a decision in abdec_group_is_back.
 */
#include "abdec/core/abdec_geometry.h"

extern "C" {

abdec_group abdec_group_of(int role) {
    // The first match wins: a centre beam stays in the centre group whatever its upper or lower
    // bit, and an upper rear beam shares the plain rear group.
    if (role & VZ_BEAM_CENTRE) return ABDEC_GROUP_CENTRE;
    if (role & VZ_BEAM_FRONT) return role & VZ_BEAM_UPPER ? ABDEC_GROUP_UPPERFRONT : ABDEC_GROUP_FRONT;
    if (role & VZ_BEAM_SURROUND) return role & VZ_BEAM_UPPER ? ABDEC_GROUP_UPPERSURROUND : ABDEC_GROUP_SURROUND;
    if (role & VZ_BEAM_REAR) return ABDEC_GROUP_REAR;
    return ABDEC_GROUP_NONE;
}

void abdec_group_fields(const abdec_apiparams* p, abdec_group g, float* tilt, float* width, float* pattern,
                        float* gaindB) {
    float t = 0.0f, w = 0.0f, pat = 0.0f, gain = 0.0f;
    // clang-format off
    switch (g) {
    case ABDEC_GROUP_CENTRE: pat = p->c_pattern; gain = p->c_gain; break;
    case ABDEC_GROUP_FRONT: t = p->lr_tilt; w = p->lr_width; pat = p->lr_pattern; gain = p->lr_gain; break;
    case ABDEC_GROUP_UPPERFRONT:
        t = p->flufru_tilt; w = p->flufru_width; pat = p->flufru_pattern; gain = p->flufru_gain;
        break;
    case ABDEC_GROUP_SURROUND:
        t = p->lsrs_tilt; w = p->lsrs_width; pat = p->lsrs_pattern; gain = p->lsrs_gain;
        break;
    case ABDEC_GROUP_UPPERSURROUND:
        t = p->rlurru_tilt; w = p->rlurru_width; pat = p->rlurru_pattern; gain = p->rlurru_gain;
        break;
    case ABDEC_GROUP_REAR:
        t = p->rlsrrs_tilt; w = p->rlsrrs_width; pat = p->rlsrrs_pattern; gain = p->rlsrrs_gain;
        break;
    case ABDEC_GROUP_NONE: break;
    }
    // clang-format on
    if (tilt) *tilt = t;
    if (width) *width = w;
    if (pattern) *pattern = pat;
    if (gaindB) *gaindB = gain;
}

float abdec_beam_theta(abdec_group g, float azimuth, float width) {
    // Only the side of the table azimuth counts for the grouped beams; the width sets the angle.
    // At width 0.5 a front beam listed at -45 goes to -45 and a surround at -100 goes to -135; at
    // width 1 both reach -90.
    const float s = azimuth < 0.0f ? -1.0f : (azimuth > 0.0f ? 1.0f : 0.0f);
    switch (g) {
    case ABDEC_GROUP_FRONT:
    case ABDEC_GROUP_UPPERFRONT: return s * width * 180.0f * 0.5f;
    case ABDEC_GROUP_SURROUND:
    case ABDEC_GROUP_UPPERSURROUND:
    case ABDEC_GROUP_REAR: return s * (180.0f - width * 180.0f * 0.5f);
    default: return azimuth;
    }
}

int abdec_group_is_back(abdec_group g) {
    return g == ABDEC_GROUP_SURROUND || g == ABDEC_GROUP_UPPERSURROUND || g == ABDEC_GROUP_REAR;
}

int abdec_gain_index(abdec_group g) {
    switch (g) {
    case ABDEC_GROUP_CENTRE: return ABDEC_GAIN_CENTRE;
    case ABDEC_GROUP_FRONT: return ABDEC_GAIN_FRONT;
    case ABDEC_GROUP_UPPERFRONT: return ABDEC_GAIN_UPPERFRONT;
    case ABDEC_GROUP_SURROUND: return ABDEC_GAIN_SURROUND;
    case ABDEC_GROUP_UPPERSURROUND: return ABDEC_GAIN_UPPERSURROUND;
    case ABDEC_GROUP_REAR: return ABDEC_GAIN_REAR;
    // The -1 tells synthesise to apply no group gain.
    default: return -1;
    }
}

} // extern "C"
