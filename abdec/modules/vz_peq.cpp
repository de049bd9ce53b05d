/*
 * Filters and delays each channel of a bank, one hop at a time. An update checks its arguments,
 * then writes coefficients, signed gain and target delay into the channel. The frame loop only
 * reads those settings and keeps what changes between hops (line, write position, crossfade,
 * filter histories) in the buffer. Set-up must come first, because both rely on its bank values
 * and zeroed buffers. Nothing here locks, so an update and a frame of one channel must not
 * overlap.
 */
#include "abdec/modules/vz_peq.h"

#include <math.h>
#include <string.h>

#include "abdec/common/vz_math.h"
#include "abdec/vz_abdec_records.h"

namespace {

// Which of f, gain and Q a section type checks before designing.
enum { NEEDS_F = 1, NEEDS_GAIN = 2, NEEDS_Q = 4 };

// clang-format off
const unsigned char kTypeChecks[VZ_PEQ_NTYPES] = {
    0,                             // 0 off
    NEEDS_F, NEEDS_F,              // 1, 2
    NEEDS_F | NEEDS_GAIN,          // 3
    NEEDS_F | NEEDS_GAIN,          // 4
    NEEDS_F,                       // 5
    NEEDS_F, NEEDS_F,              // 6, 7
    NEEDS_F, NEEDS_F,              // 8, 9
    NEEDS_F | NEEDS_GAIN,          // 10
    NEEDS_F | NEEDS_GAIN,          // 11
    NEEDS_F | NEEDS_GAIN | NEEDS_Q, // 12
    NEEDS_F | NEEDS_Q,             // 13
    NEEDS_F, NEEDS_F,              // 14, 15
    NEEDS_F | NEEDS_GAIN,          // 16
    NEEDS_F | NEEDS_GAIN,          // 17
    NEEDS_F, NEEDS_F,              // 18, 19
    NEEDS_F, NEEDS_F,              // 20, 21
    NEEDS_F | NEEDS_GAIN,          // 22
    NEEDS_F | NEEDS_GAIN,          // 23
};
// clang-format on

// Range tests written so that NaN fails them.
bool in_range(float v, float lo, float hi) { return v >= lo && v <= hi; }

// The type indexes the table unchecked, so the caller must have confined it to 0..23. Values a
// type does not use are ignored: type 1 accepts a NaN gain, while type 12 with Q 0.05 is refused.
bool design_valid(int type, float f, float gaindB, float Q) {
    const unsigned checks = kTypeChecks[type];
    if ((checks & NEEDS_F) && !in_range(f, 20.0f, 24000.0f)) return false;
    if ((checks & NEEDS_GAIN) && !in_range(gaindB, -24.0f, 24.0f)) return false;
    if ((checks & NEEDS_Q) && !in_range(Q, 0.1f, 100.0f)) return false;
    return true;
}

// Designs a section of the given type into a zeroed record.
void design_section(vz_iir_cfNf* s, int type, float f, float gaindB, float Q, float fs) {
    // Zeroing first gives order 0, which the frame loop skips, so the off type needs no work. It
    // also removes coefficients that an earlier, higher-order design left behind.
    memset(s, 0, sizeof *s);
    vz_iir_cf2 one;
    switch (type) {
    case VZ_PEQ_OFF: break;
    case VZ_PEQ_LP1: vz_iir_lpbutterf(s, 1, f, fs); break;
    case VZ_PEQ_HP1: vz_iir_hpbutterf(s, 1, f, fs); break;
    case VZ_PEQ_LOWSHELF1: vz_iir_lpshelvingf(s, 1, f, gaindB, fs); break;
    case VZ_PEQ_HIGHSHELF1: vz_iir_hpshelvingf(s, 1, f, gaindB, fs); break;
    case VZ_PEQ_ALLPASS1:
        // The designer fills a biquad, so its values move to the first-order stage by hand. A
        // first-order allpass has its denominator reversed as numerator, hence b1 is the
        // denominator's leading 1.
        vz_iir_allpass1(&one, f, fs);
        s->order = 1;
        s->first.b0 = one.b0;
        s->first.b1 = 1.0f;
        s->first.a1 = one.a1;
        break;
    case VZ_PEQ_LP2: vz_iir_lpbutterf(s, 2, f, fs); break;
    case VZ_PEQ_HP2: vz_iir_hpbutterf(s, 2, f, fs); break;
    case VZ_PEQ_LR_LP2: vz_iir_lplinkrileyf(s, 2, f, fs); break;
    case VZ_PEQ_LR_HP2: vz_iir_hplinkrileyf(s, 2, f, fs); break;
    case VZ_PEQ_LOWSHELF2: vz_iir_lpshelvingf(s, 2, f, gaindB, fs); break;
    case VZ_PEQ_HIGHSHELF2: vz_iir_hpshelvingf(s, 2, f, gaindB, fs); break;
    case VZ_PEQ_PEAKING:
        // This designer sees just the one biquad, so the order must be set here; left at 0, the
        // section would be skipped.
        vz_iir_peaking(&s->biquad[0], f, gaindB, Q, fs);
        s->order = 2;
        break;
    case VZ_PEQ_ALLPASS2:
        vz_iir_allpass2(&s->biquad[0], f, Q, fs);
        s->order = 2;
        break;
    case VZ_PEQ_LP3: vz_iir_lpbutterf(s, 3, f, fs); break;
    case VZ_PEQ_HP3: vz_iir_hpbutterf(s, 3, f, fs); break;
    case VZ_PEQ_LOWSHELF3: vz_iir_lpshelvingf(s, 3, f, gaindB, fs); break;
    case VZ_PEQ_HIGHSHELF3: vz_iir_hpshelvingf(s, 3, f, gaindB, fs); break;
    case VZ_PEQ_LP4: vz_iir_lpbutterf(s, 4, f, fs); break;
    case VZ_PEQ_HP4: vz_iir_hpbutterf(s, 4, f, fs); break;
    case VZ_PEQ_LR_LP4: vz_iir_lplinkrileyf(s, 4, f, fs); break;
    case VZ_PEQ_LR_HP4: vz_iir_hplinkrileyf(s, 4, f, fs); break;
    case VZ_PEQ_LOWSHELF4: vz_iir_lpshelvingf(s, 4, f, gaindB, fs); break;
    case VZ_PEQ_HIGHSHELF4: vz_iir_hpshelvingf(s, 4, f, gaindB, fs); break;
    default: break;
    }
}

// Delay in samples for a finite delay in ms, clamped to 0..maxdelay before
// rounding so that huge values cannot overflow the conversion.
int32_t delay_samples(float samplerate, float delayms, int32_t maxdelay) {
    // At 48000 Hz, 10 ms gives 480 samples; 200 ms gives 9600, which a hop of 64 cuts to 7136.
    const float v = samplerate * (delayms * 0.001f);
    if (!(v > 0.0f)) return 0;
    if (v >= (float)maxdelay) return maxdelay;
    return (int32_t)lroundf(v);
}

// out[i] = ((1 - x) p[i] + x c[i]) g; out may be p or c.
void crossfade(const float* p, const float* c, float x, float g, float* out, int n) {
    const float keep = 1.0f - x;
    for (int i = 0; i < n; ++i) out[i] = (keep * p[i] + x * c[i]) * g;
}

// Crossfade of the line read at the previous and the current delay, times g:
// out[j] = ((1 - x) line[rp + j] + x line[rc + j]) g, positions wrapping.
void read_crossfade(const float* line, int rp, int rc, float x, float g, float* out, int n) {
    // Each pass runs to whichever position meets the end of the line first. With rp 7100, rc 7190
    // and n 64, it blends 10 samples, rc wraps to 0, and the second pass does the other 54.
    for (int j = 0; j < n;) {
        int len = n - j;
        if (len > VZ_PEQ_LINELENGTH - rp) len = VZ_PEQ_LINELENGTH - rp;
        if (len > VZ_PEQ_LINELENGTH - rc) len = VZ_PEQ_LINELENGTH - rc;
        crossfade(line + rp, line + rc, x, g, out + j, len);
        j += len;
        rp += len;
        rc += len;
        if (rp == VZ_PEQ_LINELENGTH) rp = 0;
        if (rc == VZ_PEQ_LINELENGTH) rc = 0;
    }
}

int read_position(int w, int delay) {
    // One correction is enough, since w is below 7200 and the delay at most 7200 - hop. For w 100
    // and delay 480, -380 becomes 6820.
    const int r = w - delay;
    return (r < 0) ? r + VZ_PEQ_LINELENGTH : r;
}

} // namespace

extern "C" int vz_peq_init(vz_peq_bank* bank, vz_peq_channel* ch, vz_peq_buffer* buf, int count, int nsections, int hop,
                           float samplerate, int offset) {
    if (!(samplerate > 0.0f) || !isfinite(samplerate)) return VZ_ERR_SAMPLERATE;
    if (count <= 0) return VZ_ERR_NOCHANNELS;
    if (nsections < 0 || nsections > VZ_PEQ_MAXSECTIONS) return VZ_ERR_INVALID;
    if (hop < 1 || hop > VZ_PEQ_LINELENGTH || offset < 0) return VZ_ERR_INVALID;
    if (!bank || !ch || !buf) return VZ_ERR_INVALID;

    bank->count = count;
    bank->nsections = nsections;
    bank->samplerate = samplerate;
    bank->hop = hop;
    bank->offset = offset;
    bank->noline = 0;
    for (int c = 0; c < count; ++c) {
        memset(ch[c].section, 0, sizeof ch[c].section);
        ch[c].gain = 1.0f;
        ch[c].delay = 0;
        memset(&buf[c], 0, sizeof buf[c]);
    }
    return VZ_OK;
}

extern "C" int vz_peq_update(vz_peq_bank* bank, vz_peq_channel* ch, vz_peq_buffer* buf, int section,
                             vz_peq_design design, int invert, vz_peq_shape shape, float chgaindB, float delayms) {
    if (!bank || !ch || !buf) return VZ_ERR_INVALID;
    if (section < 0 || section >= bank->nsections) return VZ_ERR_INVALID;
    // This must precede design_valid, which uses the type as an index.
    if (design.type < 0 || design.type >= VZ_PEQ_NTYPES) return VZ_ERR_INVALID;
    if (!design_valid(design.type, design.f, shape.gaindB, shape.Q)) return VZ_ERR_INVALID;
    if (!in_range(chgaindB, -10.0f, 10.0f) || !isfinite(delayms)) return VZ_ERR_INVALID;

    // The limit keeps one hop free: a frame writes its hop before reading, so a longer delay would
    // reach positions that already hold new samples.
    const int32_t D = delay_samples(bank->samplerate, delayms, VZ_PEQ_LINELENGTH - bank->hop);
    if (bank->noline && D != 0) return VZ_ERR_INVALID;

    design_section(&ch->section[section], design.type, design.f, shape.gaindB, shape.Q, bank->samplerate);
    const float gain = vz_db2lin(chgaindB);
    ch->gain = invert ? -gain : gain;
    if (buf->x > 0.99f) {
        // The old delay keeps its weight when it becomes previous: with x 0.995, current restarts
        // at 0.005 and previous holds 0.995. Only the leftover 0.005 jumps from the former
        // previous delay to the new one.
        buf->x = 1.0f - buf->x;
        buf->previous = buf->current;
        buf->current = D;
    }
    // Stored even while a fade is running; the frame loop takes it up once that has settled. A
    // further update before then replaces it.
    ch->delay = D;
    return VZ_OK;
}

extern "C" int vz_peq_drop_line(vz_peq_bank* bank, const vz_peq_channel* ch, const vz_peq_buffer* buf) {
    if (!bank || !ch || !buf) return VZ_ERR_INVALID;
    // Previous counts as well, because a running fade still reads the line at both delays.
    if (ch->delay != 0 || buf->current != 0 || buf->previous != 0) return VZ_ERR_INVALID;
    bank->noline = 1;
    return VZ_OK;
}

// Channel settings survive. With current back at 0, a channel that has a delay first settles at
// delay 0 and then fades over again.
extern "C" void vz_peq_reset(vz_peq_bank* bank, vz_peq_buffer* buf) {
    if (!bank || !buf) return;
    for (int c = 0; c < bank->count; ++c) memset(&buf[c], 0, sizeof buf[c]);
}

extern "C" void vz_peq_processframe(vz_peq_bank* bank, vz_peq_channel* ch, vz_peq_buffer* buf, int bypass, float** in,
                                    float** out) {
    if (!bank || !ch || !buf || !in || !out) return;
    const int H = bank->hop;
    const int o = bank->offset;
    for (int c = 0; c < bank->count; ++c) {
        const vz_peq_channel* C = &ch[c];
        vz_peq_buffer* B = &buf[c];
        const float* src = in[c] + o;
        float* dst = out[c] + o;
        const int w = B->write;

        // Feed the line, also in bypass, so that leaving bypass resumes with
        // a filled history. Without delays the line would only hand back
        // this hop, so a bank without one reads the hop itself.
        if (!bank->noline) {
            // The hop is at most the line length, so the copy wraps no more than once: w 7000 and
            // H 480 give 200 samples at the end and 280 at the start.
            const int head = (H < VZ_PEQ_LINELENGTH - w) ? H : VZ_PEQ_LINELENGTH - w;
            memcpy(B->line + w, src, (size_t)head * sizeof(float));
            memcpy(B->line, src + head, (size_t)(H - head) * sizeof(float));
        }

        // A new delay waits until the running crossfade has settled.
        if (B->current != C->delay && B->x > 0.99f) {
            B->x = 1.0f - B->x;
            B->previous = B->current;
            B->current = C->delay;
        }
        // Stepping after a restart gives the new delay weight at once: 0.995 turns into 0.005,
        // then 0.1045.
        B->x = 0.9f * B->x + 0.1f;

        // Bypass leaves the filter histories untouched, so the sections later resume from their
        // state before it.
        if (bypass) {
            // Exact copy: blending the line with itself is not bit-exact.
            if (dst != src) memcpy(dst, src, (size_t)H * sizeof(float));
        } else {
            // Blending the hop with itself is no plain copy: keep * p + x * p rounds, and this
            // path must round like the line path.
            if (bank->noline)
                crossfade(src, src, B->x, C->gain, dst, H);
            else
                read_crossfade(B->line, read_position(w, B->previous), read_position(w, B->current), B->x, C->gain,
                               dst, H);
            for (int s = 0; s < bank->nsections; ++s)
                if (C->section[s].order != 0) vz_iir_filterNf(&B->history[s], dst, dst, H, C->section[s]);
        }
        B->write = (w + H) % VZ_PEQ_LINELENGTH;
    }
}
