/*
 * Beam groups and directions of the frame core (internal).
 *
 * Every beam belongs to one parameter group by its role bits, tested in the
 * order centre, front, surround, rear (the B-format channels belong to none).
 * The group supplies tilt, width, pattern and gain. The parameter update, the
 * beam queries for the display and the renderer all derive a beam's
 * direction from the same rule, so what is drawn matches what is heard.
 */
#ifndef ABDEC_GEOMETRY_H
#define ABDEC_GEOMETRY_H

#include "abdec/abdec_api.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum abdec_group {
    ABDEC_GROUP_NONE = 0,
    ABDEC_GROUP_CENTRE,
    ABDEC_GROUP_FRONT,
    ABDEC_GROUP_UPPERFRONT,
    ABDEC_GROUP_SURROUND,
    ABDEC_GROUP_UPPERSURROUND,
    ABDEC_GROUP_REAR
} abdec_group;

/* The group a role belongs to. */
abdec_group abdec_group_of(int role);

/* The group's tilt (degrees), width (fraction of 180 degrees), pattern and
 * gain (dB) from the parameter record; the centre has tilt 0 and width 0, no
 * group has all 0 (its pattern comes from the channel, see the update). */
void abdec_group_fields(const abdec_apiparams* p, abdec_group g, float* tilt, float* width, float* pattern,
                        float* gaindB);

/* Horizontal angle theta (degrees, clockwise-positive, before rotation) of a
 * beam of table azimuth `azimuth` in group g with width fraction w. */
float abdec_beam_theta(abdec_group g, float azimuth, float width);

/* True for the groups whose tilt the global elevation lowers (surround and
 * rear: raising the field lifts the front beams and lowers the back ones). */
int abdec_group_is_back(abdec_group g);

/* Beam i's linear gain group (abdec_group_gain), or -1 for B-format channels. */
int abdec_gain_index(abdec_group g);

#ifdef __cplusplus
}
#endif

#endif /* ABDEC_GEOMETRY_H */
