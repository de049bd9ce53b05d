/*
 * Parametric EQ and delay: a small time-domain filter bank.
 *
 * A bank has a header and `count` channels. Each channel runs a variable delay
 * line with a click-free crossfade on delay changes, a gain (with optional
 * polarity inversion) and a cascade of up to 8 filter sections, each one of
 * 24 designs of order 1 to 4 (vz_iir.h). A bank works on one hop of samples at
 * a fixed offset inside the caller's buffers, so it can process the newest hop
 * of a longer window in place.
 *
 * Per hop and channel: the input hop is written into the channel's 7200-sample
 * delay line; the output is a crossfade of the line read at the previous and
 * at the current delay, times the channel gain; then every section whose
 * order is not 0 runs in place on the output. A delay change waits until the
 * running crossfade has settled (x > 0.99), then restarts it: the crossfade
 * weight follows x := 0.9 x + 0.1 once per hop, so the old delay fades out by
 * 0.9 per hop (about 44 hops until the next change is accepted). Right after
 * set-up x is 0, so a first delay becomes audible only after that settling.
 *
 * Bypass passes the input through bit for bit (no gain, delay or filters) but
 * keeps feeding the delay line and advancing the crossfade, so leaving bypass
 * resumes with a filled history.
 *
 * A bank whose channels never delay can do without the line
 * (vz_peq_drop_line): with both delays 0 the line only hands back the hop
 * just written, so such a bank reads the hop itself, with the same bits.
 *
 * Units: Hz for frequencies and the sample rate, dB for gains, ms for delays,
 * samples for hop, offset and delay lengths.
 * Codes: 0, -3 (VZ_ERR_INVALID), -5 (VZ_ERR_NOCHANNELS), -7 (VZ_ERR_SAMPLERATE).
 * Refused calls change nothing and print nothing. Nothing here allocates.
 */
#ifndef VZ_PEQ_H
#define VZ_PEQ_H

#include <stdint.h>

#include "abdec/common/iir/vz_iir.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VZ_PEQ_MAXSECTIONS 8   /* sections per channel */
#define VZ_PEQ_LINELENGTH 7200 /* delay line per channel, samples */
#define VZ_PEQ_NTYPES 24       /* section types 0..23 */

/* Section types (vz_peq_design.type) and the values each checks:
 * f in 20..24000 Hz, gaindB in -24..24 dB, Q in 0.1..100.
 *   0      off (section zeroed)                        no checks
 *   1, 2   Butterworth low-, high-pass, order 1        f
 *   3, 4   low, high shelf, order 1                    f, gain
 *   5      first-order allpass                         f
 *   6, 7   Butterworth low-, high-pass, order 2        f
 *   8, 9   Linkwitz-Riley low-, high-pass, order 2     f
 *   10, 11 low, high shelf, order 2                    f, gain
 *   12     peaking (bell), one biquad                  f, gain, Q
 *   13     second-order allpass, one biquad            f, Q
 *   14, 15 Butterworth low-, high-pass, order 3        f
 *   16, 17 low, high shelf, order 3                    f, gain
 *   18, 19 Butterworth low-, high-pass, order 4        f
 *   20, 21 Linkwitz-Riley low-, high-pass, order 4     f
 *   22, 23 low, high shelf, order 4                    f, gain */
typedef enum vz_peq_type {
    VZ_PEQ_OFF = 0,
    VZ_PEQ_LP1 = 1,
    VZ_PEQ_HP1 = 2,
    VZ_PEQ_LOWSHELF1 = 3,
    VZ_PEQ_HIGHSHELF1 = 4,
    VZ_PEQ_ALLPASS1 = 5,
    VZ_PEQ_LP2 = 6,
    VZ_PEQ_HP2 = 7,
    VZ_PEQ_LR_LP2 = 8,
    VZ_PEQ_LR_HP2 = 9,
    VZ_PEQ_LOWSHELF2 = 10,
    VZ_PEQ_HIGHSHELF2 = 11,
    VZ_PEQ_PEAKING = 12,
    VZ_PEQ_ALLPASS2 = 13,
    VZ_PEQ_LP3 = 14,
    VZ_PEQ_HP3 = 15,
    VZ_PEQ_LOWSHELF3 = 16,
    VZ_PEQ_HIGHSHELF3 = 17,
    VZ_PEQ_LP4 = 18,
    VZ_PEQ_HP4 = 19,
    VZ_PEQ_LR_LP4 = 20,
    VZ_PEQ_LR_HP4 = 21,
    VZ_PEQ_LOWSHELF4 = 22,
    VZ_PEQ_HIGHSHELF4 = 23
} vz_peq_type;

/* Bank header. */
typedef struct vz_peq_bank {
    int32_t count;     /* channels, >= 1 */
    int32_t nsections; /* sections per channel, 0..8 */
    float samplerate;  /* Hz, > 0 */
    int32_t hop;       /* samples per call and channel, 1..7200 */
    int32_t offset;    /* index of the first processed sample in each buffer, >= 0 */
    int32_t noline;    /* 1: the channels never delay and the delay line is unused (vz_peq_drop_line); 0 after set-up */
} vz_peq_bank;

/* Settings of one channel. */
typedef struct vz_peq_channel {
    vz_iir_cfNf section[VZ_PEQ_MAXSECTIONS]; /* order 0: section off */
    float gain;                              /* linear, negative when inverted; 1 after set-up */
    int32_t delay;                           /* target delay, samples, 0..7200 - hop */
} vz_peq_channel;

/* Running state of one channel. */
typedef struct vz_peq_buffer {
    vz_iir_stateNf history[VZ_PEQ_MAXSECTIONS]; /* one per section */
    float line[VZ_PEQ_LINELENGTH];              /* delay line */
    int32_t write;                              /* write position, 0..7199 */
    float x;                                    /* crossfade weight of the current delay, 0..1 */
    int32_t current;                            /* delay being faded in, samples */
    int32_t previous;                           /* delay being faded out, samples */
} vz_peq_buffer;

/* Kind and corner of a section design. */
typedef struct vz_peq_design {
    int32_t type; /* vz_peq_type, 0..23 */
    float f;      /* corner or centre, Hz, 20..24000 (types 1..23) */
} vz_peq_design;

/* Shape of a section design. */
typedef struct vz_peq_shape {
    float gaindB; /* shelf or bell gain, dB, -24..24 (types 3, 4, 10, 11, 12, 16, 17, 22, 23) */
    float Q;      /* bell or allpass quality, 0.1..100 (types 12, 13) */
} vz_peq_shape;

/* Sets up a bank of `count` channels (ch[0..count-1], buf[0..count-1]) with
 * `nsections` sections each, for hops of `hop` samples starting at `offset`.
 * Every section is zeroed (off), every gain 1, every delay 0, every buffer
 * cleared completely. Returns 0; -7 for a sample rate that is not a finite
 * value > 0; -5 for count <= 0; -3 for nsections outside 0..8, hop outside
 * 1..7200, offset < 0 or a null pointer. A refused call writes nothing. */
int vz_peq_init(vz_peq_bank* bank, vz_peq_channel* ch, vz_peq_buffer* buf, int count, int nsections, int hop,
                float samplerate, int offset);

/* Designs section `section` (0..nsections-1) of channel ch/buf with the
 * bank's sample rate, and sets the channel gain to 10^(chgaindB/20)
 * (chgaindB in -10..10 dB), negated when `invert` is non-zero, and the target
 * delay to round(delayms * fs / 1000) samples clamped to 0..7200 - hop
 * (delayms finite; 0 samples on a bank without a line, vz_peq_drop_line). Type
 * 0 checks none of f, gaindB and Q. When the crossfade
 * has settled, the new delay starts fading in at once (this happens on every
 * accepted update, even one that keeps the delay); otherwise it waits.
 * Returns 0, or -3 (null pointer, bad section or type, a value outside its
 * range or NaN) with section, gain, delay and state unchanged. */
int vz_peq_update(vz_peq_bank* bank, vz_peq_channel* ch, vz_peq_buffer* buf, int section, vz_peq_design design,
                  int invert, vz_peq_shape shape, float chgaindB, float delayms);

/* Declares that channel ch/buf of the bank never delays, for banks whose
 * every delay stays 0 ms: from then on no channel of the bank feeds or reads
 * its delay line, and the crossfade reads the input hop itself, which is
 * what a line read at delay 0 on both sides gives back, so the output keeps
 * its bits; updates then refuse any delay but 0 samples. Call it once per
 * channel after set-up (vz_peq_init clears it). Returns 0, or -3 for a null
 * pointer or a channel that has a delay, or one still fading in or out,
 * with nothing changed. */
int vz_peq_drop_line(vz_peq_bank* bank, const vz_peq_channel* ch, const vz_peq_buffer* buf);

/* Clears every channel buffer of the bank completely (histories, delay line,
 * positions, crossfade), as set-up leaves them. */
void vz_peq_reset(vz_peq_bank* bank, vz_peq_buffer* buf);

/* Processes samples offset..offset+hop-1 of every channel c from in[c] to
 * out[c] (the same array or disjoint ones); samples outside that range are
 * not touched. `bypass` non-zero copies the input exactly while the delay
 * line is still fed. Never allocates. */
void vz_peq_processframe(vz_peq_bank* bank, vz_peq_channel* ch, vz_peq_buffer* buf, int bypass, float** in,
                         float** out);

#ifdef __cplusplus
}
#endif

#endif /* VZ_PEQ_H */
