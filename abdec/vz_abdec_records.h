/*
 * Engine records, codes and presets.
 *
 * Every record the engine exchanges with its caller is a flat sequence of
 * 32-bit words: signed 32-bit integers and IEEE single-precision floats, in the
 * order declared here. The caller allocates and owns each record; the engine
 * never keeps a pointer to one after a call returns.
 *
 * Units at this interface: gains in dB (a mute is -180 dB), times in ms,
 * frequencies in Hz (the rear shelf corner in kHz), angles in degrees.
 * Azimuths are clockwise-positive seen from above (negative = left);
 * elevations are positive upwards.
 *
 * Result codes shared by every engine function are listed in
 * vz_abdec_result; the circular buffers return errno values instead.
 */
#ifndef VZ_ABDEC_RECORDS_H
#define VZ_ABDEC_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of every engine function (0 is success). */
typedef enum vz_abdec_result {
    VZ_OK = 0,
    VZ_ERR_GEOMETRY = -1,   /* frame geometry unusable, or the instance itself not allocated */
    VZ_ERR_ALLOC = -2,      /* an allocation failed */
    VZ_ERR_INVALID = -3,    /* invalid argument or configuration */
    VZ_ERR_NOCHANNELS = -5, /* a filter bank was asked for no channels */
    VZ_ERR_SAMPLERATE = -7, /* sample rate outside the accepted range */
    VZ_ERR_INDEX = -8       /* index out of range */
} vz_abdec_result;

/* Input format codes (vz_abdec_setup.informat). Any other code reads four
 * channels and converts nothing, like VZ_IN_FUMA. */
typedef enum vz_abdec_informat {
    VZ_IN_AFORMAT = 0, /* four capsule signals of a tetrahedral microphone */
    VZ_IN_FUMA = 1,    /* B-format W X Y Z, W carrying the 1/sqrt 2 weight */
    VZ_IN_AMBIX = 2,   /* B-format ACN W Y Z X, SN3D; W x 0.70710677 and reordered */
    VZ_IN_MS3 = 3,     /* three channels through the mid-side converter */
    VZ_IN_MS4 = 4      /* four channels through the mid-side converter */
} vz_abdec_informat;

/* Output format codes (vz_abdec_setup.outformat); also the preset index.
 * Codes 10 and 11 select the FuMa layout of code 0. */
typedef enum vz_abdec_outformat {
    VZ_OUT_FUMA = 0,   /* 4 channels: W X Y Z */
    VZ_OUT_AMBIX = 1,  /* 4 channels: W Y Z X, W x 1.4142135 */
    VZ_OUT_MONO = 2,   /* 1 channel: C */
    VZ_OUT_STEREO = 3, /* 2 channels: L R */
    VZ_OUT_5_1 = 4,    /* 6 channels: L R C LFE Ls Rs */
    VZ_OUT_7_1 = 5,    /* 8 channels: L R C LFE Ls Rs Rls Rrs */
    VZ_OUT_5_1_2 = 6,  /* 8 channels: L R C LFE Ls Rs Flu Fru */
    VZ_OUT_7_1_2 = 7,  /* 10 channels: L R C LFE Ls Rs Rls Rrs Flu Fru */
    VZ_OUT_5_1_4 = 8,  /* 10 channels: L R C LFE Ls Rs Flu Fru Rlu Rru */
    VZ_OUT_7_1_4 = 9   /* 12 channels: L R C LFE Ls Rs Rls Rrs Flu Fru Rlu Rru */
} vz_abdec_outformat;

/* Beam role flags, a bit set per beam. A role of 0x80 or more marks a
 * B-format channel. */
typedef enum vz_abdec_role {
    VZ_BEAM_CENTRE = 0x2,   /* centre beam; no tilt of its own */
    VZ_BEAM_FRONT = 0x4,    /* front pair; with VZ_BEAM_UPPER the upper front pair */
    VZ_BEAM_SURROUND = 0x8, /* surround pair; with VZ_BEAM_UPPER the upper surround pair */
    VZ_BEAM_REAR = 0x10,    /* rear pair (Rls, Rrs): passes the rear delay and shelf */
    VZ_BEAM_UPPER = 0x20,   /* height layer */
    VZ_BEAM_LOWER = 0x40,   /* lower layer (no output code reaches it) */
    VZ_BEAM_W = 0x80,       /* B-format W channel */
    VZ_BEAM_X = 0x100,      /* B-format X channel */
    VZ_BEAM_Y = 0x200,      /* B-format Y channel */
    VZ_BEAM_Z = 0x400       /* B-format Z channel */
} vz_abdec_role;

/* Setup record, 13 words. "in" fields are set by the caller before
 * vz_abdec_init; "out" fields are written by vz_abdec_init on success. */
typedef struct vz_abdec_setup {
    float samplerate;  /* in: Hz, accepted 11025..192000 */
    int32_t blocksize; /* in: largest n ever passed to one vz_abdec_process_var call, >= 1 */
    float histres;     /* in: degrees; snapped to 5, 10, 15, 20, 30 or 45 */
    int32_t informat;  /* in: vz_abdec_informat */
    int32_t outformat; /* in: vz_abdec_outformat, 0..11 */
    int32_t framesize; /* out: hop in samples, (int)(samplerate x 0.01) */
    int32_t fftsize;   /* out: 2 << ceil(log2(hop)) */
    int32_t nin;       /* out: input channels per call: 3 for VZ_IN_MS3, else 4 */
    int32_t nout;      /* out: output channels per call, 1..12 */
    int32_t nbeams;    /* out: beams of the layout (outputs other than LFE) */
    int32_t nbins;     /* out: bins per direction histogram, 360 / resolution */
    int32_t latency;   /* out: input-to-output delay in samples, 2 x framesize */
    int32_t tail;      /* out: samples, (int)(samplerate x 200 / 1000): 200 ms */
} vz_abdec_setup;

/* Configuration record, 59 words: flags are int32 0..1, everything else a
 * float. vz_abdec_updateconfig clamps every field into the range given here
 * and writes the bound back; "P0" is the value of preset 0. */
typedef struct vz_abdec_config {
    int32_t mic_phasealign; /* flag, P0 1: per-band phase alignment of capsules 2..4 (A-format input) */
    int32_t mic_horizontal; /* flag, P0 0: mic on its side: X takes old Z, Z takes old X negated */
    int32_t mic_inverted;   /* flag, P0 0: mic upside down: Y and Z negated (after mic_horizontal) */
    float mic_yaw;          /* degree -180..180, P0 0: correction about the vertical axis */
    float mic_pitch;        /* degree -180..180, P0 0: correction about the left-right axis, after yaw */
    float global_rotation;  /* degree -180..180, P0 0: turns every beam clockwise seen from above */
    float global_elevation; /* degree -180..180, P0 0: raises front beams, lowers surround and rear */
    float c_polar;          /* 0..1, P0 0.5: centre pattern (1 omni, 0.5 cardioid, 0 figure-of-eight) */
    float c_gain;           /* dB -10..10, P0 0 */
    int32_t c_mute;         /* flag, P0 0: centre gain -180 dB */
    float lr_tilt;          /* degree -180..180, P0 0: elevation of L, R */
    float lr_polar;         /* 0..1, P0 0.5 */
    float lr_width;         /* degree 0..180, P0 90: each beam width/2 left or right of ahead */
    float lr_gain;          /* dB -10..10, P0 0 */
    int32_t lr_mute;        /* flag, P0 0 */
    float lsrs_tilt;        /* degree -180..180, P0 0: elevation of Ls, Rs */
    float lsrs_polar;       /* 0..1, P0 0.5 */
    float lsrs_width;       /* degree 0..180, P0 90: each beam 180 - width/2 left or right */
    float lsrs_gain;        /* dB -10..10, P0 0 */
    int32_t lsrs_mute;      /* flag, P0 0 */
    float flufru_tilt;      /* degree -180..180, P0 35: elevation of Flu, Fru */
    float flufru_polar;     /* 0..1, P0 0.5 */
    float flufru_width;     /* degree 0..180, P0 90 (as lr_width) */
    float flufru_gain;      /* dB -10..10, P0 0 */
    int32_t flufru_mute;    /* flag, P0 0 */
    float rlurru_tilt;      /* degree -180..180, P0 35: elevation of Rlu, Rru */
    float rlurru_polar;     /* 0..1, P0 0.5 */
    float rlurru_width;     /* degree 0..180, P0 90 (as lsrs_width) */
    float rlurru_gain;      /* dB -10..10, P0 0 */
    int32_t rlurru_mute;    /* flag, P0 0 */
    int32_t spare_flag;     /* flag, P0 1: no effect beyond being kept in range */
    float rlsrrs_tilt;      /* degree -180..180, P0 0: elevation of Rls, Rrs */
    float rlsrrs_polar;     /* 0..1, P0 0.5 */
    float rlsrrs_width;     /* degree 0..180, P0 90 (as lsrs_width) */
    float rlsrrs_gain;      /* dB -10..10, P0 0 */
    int32_t rlsrrs_mute;    /* flag, P0 0 */
    int32_t rlsrrs_delayon; /* flag, P0 0: delays Rls, Rrs by rlsrrs_delay */
    float rlsrrs_delay;     /* ms 0..100, P0 20 */
    int32_t rlsrrs_shelfon; /* flag, P0 0: first-order high shelf on Rls, Rrs */
    float rlsrrs_shelffreq; /* kHz 2..20, P0 6 */
    float rlsrrs_shelfgain; /* dB -20..0, P0 -3: applied in whole dB, fraction dropped toward zero */
    float lfe_gain;         /* dB -20..20, P0 0: LFE (low-passed W) gain */
    int32_t bf_on;          /* flag, P0 0: adaptive two-cardioid beamforming */
    float c_beamwidth;      /* 0..1, P0 1: narrowing while bf_on (0 plain cardioid, 1 narrowest) */
    float lr_beamwidth;     /* 0..1, P0 1 */
    float lsrs_beamwidth;   /* 0..1, P0 1 */
    float flufru_beamwidth; /* 0..1, P0 1 */
    float rlurru_beamwidth; /* 0..1, P0 1 */
    float rlsrrs_beamwidth; /* 0..1, P0 1 */
    float bf_directgain;    /* dB -10..10, P0 0: beamformer direct part */
    float bf_diffusegain;   /* dB -10..10, P0 0: beamformer decorrelated diffuse part */
    int32_t band_filter;    /* flag, P0 0: band-limit every input at band_low..band_high */
    float band_low;         /* Hz 0..24000, P0 100 (not ordered against band_high) */
    float band_high;        /* Hz 0..24000, P0 10000 */
    int32_t comp_on;        /* flag, P0 0: output compressor */
    float comp_makeup;      /* dB 0..20, P0 0 */
    float comp_threshold;   /* dB -30..0, P0 -6 */
    int32_t lim_on;         /* flag, P0 0: output limiter */
    float lim_threshold;    /* dB -20..0, P0 -3 */
} vz_abdec_config;

/* Per-beam records, filled for beams 0..nbeams-1 (arrays of >= nbeams, <= 20). */
typedef struct vz_abdec_beamid {
    int32_t role;        /* vz_abdec_role bits */
    int32_t reserved[2]; /* left untouched by the engine */
} vz_abdec_beamid;

typedef struct vz_abdec_beamdir {
    float azimuth;     /* degree -180..180, clockwise-positive, rotation included; 0 for B-format */
    float circleangle; /* degree on the front-up-back circle: ahead 0, zenith 90, behind 180 */
    float reserved;    /* left untouched by the engine */
} vz_abdec_beamdir;

typedef struct vz_abdec_beampoint {
    float x; /* towards the front */
    float y; /* towards the right (positive azimuth) */
    float z; /* always 0 */
} vz_abdec_beampoint;

/* Direction diagnostics, 145 floats in 0..1: (10 log10(E / n) + 80) / 100
 * clamped, so -80 dB maps to 0 and +20 dB to 1. Only the first nbins
 * elements of each histogram are written. */
#define VZ_ABDEC_HISTBINS_MAX 72
typedef struct vz_abdec_diagnostics {
    float azimuthhist[VZ_ABDEC_HISTBINS_MAX]; /* bin (nbins+1)/2 ahead, growing clockwise, bin 0 behind */
    float circlehist[VZ_ABDEC_HISTBINS_MAX];  /* bin (nbins+1)/2 ahead, growing over the zenith, bin 0 behind */
    float diffuse;                            /* diffuse level, n = number of perceptual bands */
} vz_abdec_diagnostics;

/* A preset: a setup record followed by a configuration record. */
typedef struct vz_abdec_preset {
    vz_abdec_setup setup;
    vz_abdec_config config;
} vz_abdec_preset;

#define VZ_ABDEC_NPRESETS 10

/* Ten presets, index = output format code. */
extern const vz_abdec_preset vz_presets[VZ_ABDEC_NPRESETS];
/* Names of the presets, in preset order (informative only). */
extern const char* const default_preset_names[VZ_ABDEC_NPRESETS];

/*
 * Loads preset `preset` (0..9) into both records. mic_phasealign becomes 1
 * when the preset's informat is VZ_IN_AFORMAT (true of every preset), else 0.
 * Returns 0; -8 when preset is outside 0..9 and -3 for a null record, and then
 * touches neither record.
 */
int vz_abdec_defaultconfig(vz_abdec_setup* setup, vz_abdec_config* config, int preset);

#ifdef __cplusplus
}
#endif

#endif /* VZ_ABDEC_RECORDS_H */
