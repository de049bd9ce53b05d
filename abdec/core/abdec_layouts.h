/*
 * Loudspeaker layouts of the frame core.
 *
 * Every output format is built from one row of output_formats: the beams it
 * forms (direction and role) and which beam, or the LFE, each output channel
 * plays. Azimuths are in degrees, clockwise-positive (negative = left), as
 * everywhere at the engine's interface; elevations in degrees, positive up.
 */
#ifndef ABDEC_LAYOUTS_H
#define ABDEC_LAYOUTS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ABDEC_MAXBEAMS 20      /* beams per layout row */
#define ABDEC_MAXCHANNELS 20   /* output channels per layout row */
#define ABDEC_NLAYOUTS 16      /* rows of output_formats */
#define ABDEC_NOUTFORMATS 12   /* entries of kFormatMapOut: output codes 0..11 */
#define ABDEC_CHANNEL_LFE (-1) /* channel map entry: the low-passed W */

typedef struct abdec_layout {
    int32_t nbeams;                        /* 1..20 */
    int32_t nchannels;                     /* output channels, 1..20 */
    float azimuth[ABDEC_MAXBEAMS];         /* degree, clockwise-positive */
    float elevation[ABDEC_MAXBEAMS];       /* degree, positive up */
    int32_t role[ABDEC_MAXBEAMS];          /* vz_abdec_role bits */
    int32_t channelmap[ABDEC_MAXCHANNELS]; /* beam index, or ABDEC_CHANNEL_LFE */
} abdec_layout;

/* The sixteen layouts. Rows 4, 7 and 12..15 are reached by no output code;
 * rows 14 and 15 re-encode their 12 / 20 beams into 9 / 16 ambisonic
 * channels of second / third order. */
extern const abdec_layout output_formats[ABDEC_NLAYOUTS];

/* Output format code (0..11) to layout row. */
extern const int32_t kFormatMapOut[ABDEC_NOUTFORMATS];

/* Frame-core input i is read from caller channel kChannelOrderIn[i]. */
extern const int32_t kChannelOrderIn[4];

#ifdef __cplusplus
}
#endif

#endif /* ABDEC_LAYOUTS_H */
