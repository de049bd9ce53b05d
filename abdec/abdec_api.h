/*
 * The frame core: the engine's hop-by-hop processor.
 *
 * One call of abdec_audioprocess consumes one hop (10 ms) of input per input
 * channel and produces one hop per output channel, one hop later. In between
 * everything runs in the short-time Fourier domain with a window of two
 * hops: input conversion to first-order B-format (FuMa W X Y Z, W carrying
 * 1/sqrt 2), mounting and orientation correction, direction analysis, the
 * loudspeaker beams (virtual microphones, or the adaptive two-cardioid
 * beamformer with decorrelated diffuse sound), and back in the time domain
 * the channel gains, LFE and rear filters, optional higher-order re-encoding,
 * the compressor/limiter with its final clip and the sample format of the
 * caller.
 *
 * Conventions: B-format arithmetic uses x to the front, y to the left, z up,
 * so the renderer takes counter-clockwise azimuths; the layout table, the
 * beam directions of the state and the display use clockwise-positive
 * azimuths (negative = left), so beams are rendered at the negated azimuth.
 * Angles in degrees at the parameter record, radians in the state; gains in
 * dB in the record, linear in the state; times in ms.
 *
 * The engine interface (vz_abdec_QUON.h) is the only caller. All memory is
 * taken by abdec_init; nothing on the hop path allocates, locks or prints.
 */
#ifndef ABDEC_API_H
#define ABDEC_API_H

#include <stdint.h>

#include "abdec/common/vz_complim.h"
#include "abdec/common/vz_fft.h"
#include "abdec/common/vz_perc.h"
#include "abdec/core/abdec_layouts.h"
#include "abdec/modules/vz_a2b.h"
#include "abdec/modules/vz_b2a.h"
#include "abdec/modules/vz_bf.h"
#include "abdec/modules/vz_bhist.h"
#include "abdec/modules/vz_decorr.h"
#include "abdec/modules/vz_hoa.h"
#include "abdec/modules/vz_ms2b.h"
#include "abdec/modules/vz_peq.h"
#include "abdec/vz_abdec_records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of abdec_apiparams.flags (copied into the state). */
#define ABDEC_FLAG_BEAMFORMING 0x2
#define ABDEC_FLAG_REARDELAY 0x8
#define ABDEC_FLAG_REARSHELF 0x10
#define ABDEC_FLAG_MIC_HORIZONTAL 0x20
#define ABDEC_FLAG_MIC_INVERTED 0x40

/* Sample format word: input format in the low 16 bits, output format in the
 * high 16 bits. Type bits are tested in the order 16-bit, 32-bit integer,
 * float; a half with none of them moves no samples. Integer full scale is
 * 2^15 and 2^31. */
#define ABDEC_SAMPLES_INTERLEAVED 0x1 /* one array, channels alternating (informative) */
#define ABDEC_SAMPLES_PLANAR 0x2      /* an array of per-channel pointers */
#define ABDEC_SAMPLES_INT16 0x8
#define ABDEC_SAMPLES_INT32 0x20
#define ABDEC_SAMPLES_FLOAT32 0x40

/* Spectrum table entries. */
#define ABDEC_SPEC_INPUT 0    /* 4 input spectra: W X Y Z once converted */
#define ABDEC_SPEC_BEAM 4     /* 20 beam spectra */
#define ABDEC_SPEC_WORK 24    /* work spectra: front and back cardioid (entries 26, 27 stay null) */
#define ABDEC_SPEC_SCRATCH 28 /* FFT scratch, N + 2 floats */
#define ABDEC_NSPECTRA 29

/* Filter-bank channel slots. */
#define ABDEC_SIDEEQ_SLOTS 2
#define ABDEC_REAR_SLOTS ABDEC_MAXBEAMS
#define ABDEC_LFE_SLOTS 2
#define ABDEC_BANDLIMIT_SLOTS 4

/* Seven linear group gains, in this order. */
enum abdec_group_gain {
    ABDEC_GAIN_FRONT = 0,
    ABDEC_GAIN_SURROUND,
    ABDEC_GAIN_UPPERFRONT,
    ABDEC_GAIN_UPPERSURROUND,
    ABDEC_GAIN_CENTRE,
    ABDEC_GAIN_REAR,
    ABDEC_GAIN_LFE,
    ABDEC_NGAINS
};

/* Audio format of an instance. */
typedef struct abdec_audioformat {
    float samplerate;     /* Hz, 11025..192000 */
    float histres;        /* requested histogram resolution, degrees */
    int32_t nchannels;    /* informative */
    int32_t nbeams;       /* informative */
    int32_t informat;     /* vz_abdec_informat */
    int32_t outformat;    /* vz_abdec_outformat, 0..11 */
    int32_t sampleformat; /* ABDEC_SAMPLES_* bits: input low half, output high half */
} abdec_audioformat;

/* Parameter record, rewritten by the engine interface on every update. */
typedef struct abdec_apiparams {
    int32_t flags;    /* ABDEC_FLAG_* bits, default 0 */
    float ingain;     /* dB, default 0 */
    float outgain;    /* dB, default 0 */
    float micyaw;     /* degree, default 0 */
    float micpitch;   /* degree, default 0 */
    float rotation;   /* degree, default 0: clockwise seen from above */
    float elevation;  /* degree, default 0 */
    float c_tilt;     /* degree, set from the layout; the geometry gives the centre no tilt */
    float c_pattern;  /* 0..3, default 0.5 */
    float c_gain;     /* dB, default 0 */
    float lr_tilt;    /* degree, default 0 */
    float lr_pattern; /* default 0.5 */
    float lr_width;   /* fraction of 180 degrees, default 0.5 */
    float lr_gain;    /* dB, default 0 */
    float lsrs_tilt;
    float lsrs_pattern;
    float lsrs_width;
    float lsrs_gain;
    float flufru_tilt;
    float flufru_pattern;
    float flufru_width;
    float flufru_gain;
    float rlurru_tilt;
    float rlurru_pattern;
    float rlurru_width;
    float rlurru_gain;
    float rlsrrs_pattern;
    float rlsrrs_width;
    float rlsrrs_gain;
    float reardelay;        /* ms, default 0 */
    int32_t shelfgain;      /* dB, whole decibels, default 0 */
    float shelffreq;        /* Hz, default 6000 */
    float rlsrrs_tilt;      /* degree, default 0 */
    float lfe_gain;         /* dB, default 0 */
    vz_a2b_cfg a2b;         /* A-to-B converter */
    vz_ms2b_cfg ms2b;       /* mid-side converter */
    vz_bhist_cfg bhist;     /* direction analysis; flag 0x4 switches the band-limit filters on */
    vz_b2a_cfg b2a;         /* virtual microphones (only the flags matter) */
    vz_bf_cfg bf;           /* beamformer */
    vz_decorr_cfg decorr;   /* decorrelator */
    vz_hoa_cfg hoa;         /* re-encoder; the angle pointers are filled by the update */
    vz_complim_cfg complim; /* compressor/limiter; the interface writes makeup, threshold, limit */
    int32_t compflags;      /* VZ_COMPLIM_* bits, default 0x4 (final clip) */
} abdec_apiparams;

/* Frame state, one per instance. */
typedef struct abdec_state {
    vz_fft_plan plan;   /* first field: its first word is the hop */
    int32_t insamples;  /* input sample format bits */
    int32_t outsamples; /* output sample format bits */
    int32_t flags;      /* copy of abdec_apiparams.flags */
    int32_t nin;        /* 3 for VZ_IN_MS3, else 4 */
    int32_t nout;       /* output channels of the layout */
    int32_t nbeams;     /* beams of the layout */
    int32_t nrear;      /* beams with VZ_BEAM_REAR */
    int32_t informat;   /* vz_abdec_informat */
    int32_t row;        /* layout row, 0..15 */
    int32_t overlap;    /* window - hop */
    int32_t speclen;    /* complex slots per spectrum, N / 2 */
    int32_t outoffset;  /* (window / hop - 1) x hop */
    float ingain;       /* linear */
    float outgain;      /* linear */
    float samplerate;   /* Hz */
    vz_percbands bands; /* perceptual band layout */

    float rotation;                   /* radians, clockwise-positive */
    float elevation;                  /* radians */
    float M[3][3];                    /* orientation matrix applied to (X, Y, Z) */
    float azimuth[ABDEC_MAXBEAMS];    /* beam azimuth a_i, radians, clockwise-positive */
    float elevations[ABDEC_MAXBEAMS]; /* beam elevation e_i, radians */
    float pattern[ABDEC_MAXBEAMS];    /* beam pattern p_i (0..1, or 0..3 as beamformer shape) */
    float gains[ABDEC_NGAINS];        /* linear group gains, abdec_group_gain order */

    vz_peq_bank sideeq; /* side EQ for mid-side input: HP4 + bell at 100 Hz */
    vz_peq_channel sideeq_ch[ABDEC_SIDEEQ_SLOTS];
    vz_peq_bank rear; /* rear delay and shelf, one slot per rear beam */
    vz_peq_channel rear_ch[ABDEC_REAR_SLOTS];
    vz_peq_bank lfe; /* LFE low-pass */
    vz_peq_channel lfe_ch[ABDEC_LFE_SLOTS];
    vz_peq_bank bandlimit; /* input band limits */
    vz_peq_channel bandlimit_ch[ABDEC_BANDLIMIT_SLOTS];

    vz_a2b_state a2b;
    vz_ms2b_state ms2b;
    vz_bhist_state bhist;
    vz_b2a_state b2a;                   /* configured renderer (its flags) */
    vz_b2a_state beams;                 /* private copy steered at the beams (-a_i, e_i, p_i) */
    vz_b2a_state pairs[ABDEC_MAXBEAMS]; /* per beam: front cardioid and its exact opposite */
    vz_bf_state bf;                     /* shared by all beams */
    vz_decorr_state decorr;
    vz_hoa_state hoa;
    vz_complim_inst complim;
    int32_t compflags;    /* VZ_COMPLIM_* bits */
    float decorr_amount;  /* amount the decorrelation filters were last computed for */
    int32_t decorr_valid; /* 1 when the filters match decorr_amount */
} abdec_state;

/* Signal buffers, one block per instance. */
typedef struct abdec_buffers {
    uint64_t framecount;            /* hops processed since the last reset */
    float* tin[4];                  /* input time buffers, window floats each, inside tin_storage */
    float* tin_storage[4];          /* FFT size floats each: the transform's zero pad, tin, the rest of
                                       the pad (zeros that are never written), so that analysis reads
                                       the padded frame in place */
    float* tout[ABDEC_MAXCHANNELS]; /* output time buffers, window floats each */
    vz_peq_buffer sideeq[ABDEC_SIDEEQ_SLOTS];
    vz_peq_buffer rear[ABDEC_REAR_SLOTS];
    vz_peq_buffer lfe[ABDEC_LFE_SLOTS];
    vz_peq_buffer bandlimit[ABDEC_BANDLIMIT_SLOTS];
    vz_a2b_buffers a2b;
    vz_ms2b_buffers ms2b;
    vz_bhist_buffers bhist;
    vz_b2a_buffers b2a;
    vz_bf_buffers bf[ABDEC_MAXBEAMS];
    vz_decorr_buffers decorr;
    vz_hoa_buffers hoa;
    vz_complim_env complim;
} abdec_buffers;

/* Spectrum table: N floats per spectrum (packed, slot 0 DC and Nyquist). */
typedef struct abdec_spectra {
    float* s[ABDEC_NSPECTRA];
} abdec_spectra;

/* Frame geometry: with hop <= 0 the engine's default of 10 ms (hop
 * (int)(samplerate x 10 x 0.001), FFT 2 << ceil(log2 of that), window 2 x
 * hop); with hop > 0 that hop, window 2 x hop and FFT 1 << ceil(log2(fft if
 * above 0, else 2 x hop)). Returns 0. */
int abdec_defaultframeparams(vz_frameparams* fp, int hop, int fft, float samplerate);

/* Writes the default parameter record (every module at its defaults) and
 * audio format (48000 Hz, 15 degrees, 4 channels, 20 beams, codes 0, sample
 * format 0x41 both ways). Any index 0..31 gives the same; 32 or more -8. */
int abdec_defaultapiparams(abdec_apiparams* p, abdec_audioformat* f, int index);

/* Builds an instance into zeroed records; writes the layout's default pair
 * geometry into *p. Returns 0, -7 (rate outside 11025..192000), -8 (format
 * code), -1 (geometry), -2 (allocation) or a module's code. After a failure
 * the caller releases with abdec_done. */
int abdec_init(abdec_state* st, abdec_buffers* buf, abdec_spectra* sp, vz_frameparams fp, abdec_apiparams* p,
               abdec_audioformat f);

/* Turns the parameter record into gains, geometry, filter designs and module
 * settings. Points p->hoa at the state's beam angles. Returns 0. */
int abdec_updateparams(abdec_state* st, abdec_buffers* buf, abdec_apiparams* p);

/* Clears the signal history and every module's state. Returns 0. */
int abdec_audioreset(abdec_state* st, abdec_buffers* buf);

/* Releases everything abdec_init allocated; safe after a partial set-up. */
void abdec_done(abdec_state* st, abdec_buffers* buf, abdec_spectra* sp);

/* Roles and directions (degrees) of the beams, from the last update. */
void abdec_beamids(const abdec_state* st, const abdec_apiparams* p, vz_abdec_beamid* ids, vz_abdec_beamdir* dirs);

/* One point of every beam's polar curve at `angle` degrees off its axis. */
void abdec_beamresponses(const abdec_state* st, const abdec_apiparams* p, vz_abdec_beampoint* pts, float logrange,
                         float angle);

/* One hop: reads H samples of nin channels from `in`, writes H samples of
 * nout channels to `out`, in the instance's sample formats (planar: arrays
 * of channel pointers). */
void abdec_audioprocess(abdec_state* st, abdec_buffers* buf, abdec_spectra* sp, const void* in, void* out);

/* Sign: -1 for negative, 1 for positive, 0 otherwise. */
float fsgnf(float x);

#ifdef __cplusplus
}
#endif

#endif /* ABDEC_API_H */
