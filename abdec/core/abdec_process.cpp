// One hop of the frame core.

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "abdec/abdec_api.h"
#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_stft_hop.h"
#include "abdec/core/abdec_geometry.h"
#include "abdec/core/abdec_loops.h"
#include "abdec/core/abdec_spectral.h"

namespace {

using Floats = void (*)(float*, const float*, int, float);
using Rotation = void (*)(float*, float*, float*, const float (*)[3], int);

// The CPU is asked only where the AVX forms were built; elsewhere the SSE2 form is the sole
// choice.
inline Floats readFloats() {
#if VZ_CPU_AVX_KERNELS
    if (vz_cpu_avx()) return abdec_read_floats_avx;
#endif
    return abdec_read_floats_sse2;
}

inline Rotation rotation() {
#if VZ_CPU_AVX_KERNELS
    if (vz_cpu_avx()) return abdec_rotate_avx;
#endif
    return abdec_rotate_sse2;
}

// Writes only the newest H samples, behind the O samples of history, so the window must have been
// slid first. Bounding and input gain are applied here, once per sample.
void readInput(const abdec_state* st, abdec_buffers* buf, const void* in) {
    const int H = st->plan.framesize, O = st->overlap, nin = st->nin;
    const int fmt = st->insamples;
    const bool planar = (fmt & ABDEC_SAMPLES_PLANAR) != 0;
    const float g = st->ingain;
    for (int c = 0; c < nin; ++c) {
        float* dst = buf->tin[c] + O;
        const int src = kChannelOrderIn[c];
        if (fmt & ABDEC_SAMPLES_INT16) {
            // Planar input is an array of channel pointers; interleaved input is one block walked
            // with a stride. With four channels and src 2, sample j sits at index 4j + 2.
            const int16_t* x =
                planar ? static_cast<const int16_t* const*>(in)[src] : static_cast<const int16_t*>(in) + src;
            const int step = planar ? 1 : nin;
            for (int j = 0; j < H; ++j) dst[j] = g * ((float)x[j * step] * (1.0f / 32768.0f));
        } else if (fmt & ABDEC_SAMPLES_INT32) {
            const int32_t* x =
                planar ? static_cast<const int32_t* const*>(in)[src] : static_cast<const int32_t*>(in) + src;
            const int step = planar ? 1 : nin;
            for (int j = 0; j < H; ++j) dst[j] = g * ((float)x[j * step] * (1.0f / 2147483648.0f));
        } else if (fmt & ABDEC_SAMPLES_FLOAT32) {
            if (planar) {
                readFloats()(dst, static_cast<const float* const*>(in)[src], H, g);
            } else {
                const float* x = static_cast<const float*>(in) + src;
                // The strided read cannot use the contiguous loops, but it applies the same bound
                // and gain.
                for (int j = 0; j < H; ++j) dst[j] = g * abdec_bounded_input(x[j * nin]);
            }
        }
    }
}

// Scaled float to integer with saturation: lroundf of exactly full scale
// does not fit the integer type.
inline int16_t toInt16(float v) {
    // An input of 1.0 scales to 32768 and is stored as 32767; -1.0 gives -32768, which fits.
    long r = lroundf(v * 32768.0f);
    return (int16_t)(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
}
inline int32_t toInt32(float v) {
    const float s = v * 2147483648.0f;
    // Only NaN differs from itself; it has no integer value and becomes silence.
    if (s != s) return 0;
    // Compared as float because INT32_MAX has no exact float form. The largest float below 2^31 is
    // 2147483520, so whatever passes both tests fits the cast.
    if (s >= 2147483648.0f) return INT32_MAX;
    if (s <= -2147483648.0f) return INT32_MIN;
    return (int32_t)lroundf(s);
}

// Applies the output gain after the compressor has run, then converts. Integer formats saturate in
// the conversion; float samples are not clipped again here.
void writeOutput(const abdec_state* st, const abdec_buffers* buf, void* out) {
    const int H = st->plan.framesize, nout = st->nout;
    const int fmt = st->outsamples;
    const bool planar = (fmt & ABDEC_SAMPLES_PLANAR) != 0;
    const float g = st->outgain;
    for (int c = 0; c < nout; ++c) {
        const float* y = buf->tout[c];
        const int step = planar ? 1 : nout;
        if (fmt & ABDEC_SAMPLES_INT16) {
            int16_t* d = planar ? static_cast<int16_t* const*>(out)[c] : static_cast<int16_t*>(out) + c;
            for (int j = 0; j < H; ++j) d[j * step] = toInt16(y[j] * g);
        } else if (fmt & ABDEC_SAMPLES_INT32) {
            int32_t* d = planar ? static_cast<int32_t* const*>(out)[c] : static_cast<int32_t*>(out) + c;
            for (int j = 0; j < H; ++j) d[j * step] = toInt32(y[j] * g);
        } else if (fmt & ABDEC_SAMPLES_FLOAT32) {
            float* d = planar ? static_cast<float* const*>(out)[c] : static_cast<float*>(out) + c;
            if (planar && g == 1.0f) {
                memcpy(d, y, (size_t)H * sizeof(float));
            } else {
                for (int j = 0; j < H; ++j) d[j * step] = y[j] * g;
            }
        }
    }
}

// Planar float output at unity gain, one output per synthesised channel:
// the compressor can write the caller's arrays itself, which is what
// writeOutput would copy there.
bool writesStraight(const abdec_state* st, int nsynth) {
    const int fmt = st->outsamples;
    // Integer flags are ruled out first because writeOutput gives them precedence over the float
    // flag.
    if (fmt & (ABDEC_SAMPLES_INT16 | ABDEC_SAMPLES_INT32)) return false;
    if (!(fmt & ABDEC_SAMPLES_FLOAT32) || !(fmt & ABDEC_SAMPLES_PLANAR)) return false;
    // Equal counts exclude the re-encoded rows: row 14 synthesises 12 beams but delivers 9
    // channels, so the caller has too few arrays.
    return st->outgain == 1.0f && nsynth == st->nout;
}

// Brings the input spectra to B-format in the order W, X, Y, Z with FuMa scaling of W. Formats
// without a case pass through untouched.
void convertInput(abdec_state* st, abdec_buffers* buf, abdec_spectra* sp) {
    float** S = sp->s + ABDEC_SPEC_INPUT;
    const int n = 2 * st->speclen;
    switch (st->informat) {
    case VZ_IN_AFORMAT: vz_a2b_process_frame(&st->a2b, &buf->a2b, S); break;
    case VZ_IN_AMBIX: {
        // AmbiX carries W at full level, FuMa at 1/sqrt(2); the first-order X, Y and Z have the
        // same scale in both.
        for (int k = 0; k < n; ++k) S[0][k] *= 0.70710677f;
        // ACN W Y Z X to FuMa W X Y Z: every value of every slot moves, so
        // moving the spectra themselves gives the same result.
        float* y = S[1];
        // Changes the slot table itself, and the new order outlasts this call. Code that needs a
        // channel must fetch its pointer from sp->s afterwards, as orient does.
        S[1] = S[3];
        S[3] = S[2];
        S[2] = y;
        break;
    }
    // Three-channel input has no fourth spectrum from the analysis, so the slot is zeroed on each
    // hop before the shared conversion reads it.
    case VZ_IN_MS3: memset(S[3], 0, (size_t)n * sizeof(float)); /* fall through */
    case VZ_IN_MS4: vz_ms2b_process_frame(&st->ms2b, &buf->ms2b, S); break;
    default: break;
    }
}

// Undoes the microphone's mounting, then applies the yaw and pitch matrix. The steps do not
// commute, so their order must stay.
void orient(const abdec_state* st, abdec_spectra* sp) {
    float* X = sp->s[ABDEC_SPEC_INPUT + 1];
    float* Y = sp->s[ABDEC_SPEC_INPUT + 2];
    float* Z = sp->s[ABDEC_SPEC_INPUT + 3];
    const int n = 2 * st->speclen;
    if (st->flags & ABDEC_FLAG_MIC_HORIZONTAL) {
        for (int k = 0; k < n; ++k) {
            // Quarter turn about the left-right axis: (1, 0, 0) becomes (0, 0, -1). The old X is
            // saved because its slot is overwritten first.
            const float x = X[k];
            X[k] = Z[k];
            Z[k] = -x;
        }
    }
    if (st->flags & ABDEC_FLAG_MIC_INVERTED) {
        for (int k = 0; k < n; ++k) {
            // Half turn about the front axis. Negating two axes keeps it a rotation; negating Z
            // alone would mirror the field.
            Y[k] = -Y[k];
            Z[k] = -Z[k];
        }
    }
    rotation()(X, Y, Z, st->M, n);
}

// Whether the output buffers move their tails down after a hop: for any
// window but two hops, where synthesis keeps the tail in place.
inline bool slidesOutput(const abdec_state* st) { return st->overlap != st->plan.framesize; }

// Fills one beam spectrum per beam in one of three ways: a copy for B-format output, the plain
// renderer, or adaptive beamforming from a front and back cardioid pair.
void renderBeams(abdec_state* st, abdec_buffers* buf, abdec_spectra* sp) {
    const float* const* S = sp->s + ABDEC_SPEC_INPUT;
    float* const* B = sp->s + ABDEC_SPEC_BEAM;
    const int n = 2 * st->speclen;
    if (st->row <= 1) {
        // The copy stays in W, X, Y, Z order even for AmbiX output; the channel map of row 1 does
        // the reordering in synthesise, so it must not be done here too.
        for (int i = 0; i < st->nout; ++i) memcpy(B[i], S[i], (size_t)n * sizeof(float));
        if (st->row == 1)
            for (int k = 0; k < n; ++k) B[0][k] *= 1.4142135f;
        return;
    }
    if (!(st->flags & ABDEC_FLAG_BEAMFORMING)) {
        vz_b2a_process_frame(&st->beams, &buf->b2a, S, B, st->nbeams);
        return;
    }

    // The decorrelation filters depend on the amount alone; recomputing them
    // for an unchanged amount would give the same values.
    if (!st->decorr_valid || st->decorr_amount != st->decorr.amount) {
        vz_decorr_filters(&st->decorr, &buf->decorr);
        st->decorr_amount = st->decorr.amount;
        // Without this flag the first hop could skip the computation if the stored amount happened
        // to match.
        st->decorr_valid = 1;
    }
    float* const* work = sp->s + ABDEC_SPEC_WORK;
    // All beams share these two work spectra, so each beam must be combined before the next one is
    // rendered.
    const float* pair[2] = {work[0], work[1]};
    const int diffuse = (st->bf.flags & VZ_BF_DIRECT_ONLY) ? 0 : 1;
    // The B-format rows have returned already, so this leaves out only mono, whose single beam has
    // no other to be decorrelated from.
    const bool decorrelate = st->row >= 3;
    for (int i = 0; i < st->nbeams; ++i) {
        vz_b2a_process_frame(&st->pairs[i], &buf->b2a, S, work, 2);
        vz_bf_process_frame(&st->bf, &buf->bf[i], pair, st->pattern[i]);
        const vz_bf_buffers& g = buf->bf[i];
        // Holds pointers into this beam's own buffers rather than copies, valid for the combine
        // call that follows.
        const abdec_beamgains gains = {g.g1, g.g2, g.d1, g.d2, decorrelate ? buf->decorr.filters[i] : nullptr};
        abdec_beam_combine(B[i], work[0], work[1], &gains, diffuse, st->bf.directgain, st->bf.diffusegain, &st->bands);
    }
}

// Inverse transform of `spectrum` into output buffer y, times *gain when
// given. With a window of two hops the buffer keeps its tail in its second
// half (vz_stft_hop.h); otherwise the tail is moved down after the hop.
void synthesiseChannel(const abdec_state* st, const float* spectrum, float* y, float* scratch, const float* gain) {
    if (slidesOutput(st)) {
        vz_istfft(spectrum, y, scratch, st->plan);
        if (gain != nullptr) {
            const float g = *gain;
            // Scales only the finished hop. The tail behind it gets its gain once it has moved to
            // the front; scaling it here would apply the gain twice.
            for (int j = 0; j < st->plan.framesize; ++j) y[j] *= g;
        }
    } else {
        vz_istfft_hop(spectrum, y, scratch, st->plan, gain);
    }
}

// Turns spectra into samples channel by channel: the map picks a beam or the LFE, the group gain
// is applied, then LFE and rear channels pass through their filters. It fills buf->tout, which the
// later stages work on.
void synthesise(abdec_state* st, abdec_buffers* buf, abdec_spectra* sp, int nsynth) {
    const abdec_layout& row = output_formats[st->row];
    float* scratch = sp->s[ABDEC_SPEC_SCRATCH];
    // Filter slots are handed out in channel order, so with an unchanged row a channel meets the
    // same filter state on every hop.
    int lfeSlot = 0, rearSlot = 0;
    for (int c = 0; c < nsynth; ++c) {
        float* y = buf->tout[c];
        const int m = row.channelmap[c];
        if (m == ABDEC_CHANNEL_LFE) {
            // The LFE is made from the oriented W spectrum, not from a beam. In the 5.1 row this
            // is channel 3, and channel 4 then plays beam 3.
            synthesiseChannel(st, sp->s[ABDEC_SPEC_INPUT], y, scratch, &st->gains[ABDEC_GAIN_LFE]);
            if (lfeSlot < ABDEC_LFE_SLOTS) {
                vz_peq_processframe(&st->lfe, &st->lfe_ch[lfeSlot], &buf->lfe[lfeSlot], 0, &y, &y);
                ++lfeSlot;
            }
            continue;
        }
        const int role = row.role[m];
        const int gi = abdec_gain_index(abdec_group_of(role));
        // B-format channels have no gain group and pass a null gain, which leaves them unscaled.
        synthesiseChannel(st, sp->s[ABDEC_SPEC_BEAM + m], y, scratch, gi >= 0 ? &st->gains[gi] : nullptr);
        // Tests the role bit, so upper rear beams are filtered too. Rear beams beyond nrear pass
        // without the shelf and delay.
        if ((role & VZ_BEAM_REAR) && rearSlot < st->nrear) {
            vz_peq_processframe(&st->rear, &st->rear_ch[rearSlot], &buf->rear[rearSlot], 0, &y, &y);
            ++rearSlot;
        }
    }
}

} // namespace

extern "C" void abdec_read_floats_sse2(float* dst, const float* x, int n, float g) { abdec_read_floats(dst, x, n, g); }

extern "C" void abdec_rotate_sse2(float* X, float* Y, float* Z, const float (*M)[3], int n) {
    abdec_rotate(X, Y, Z, M, n);
}

// Processes H samples per channel, and consecutive calls must carry consecutive audio because
// windows, filters and output tails live on in buf and st. For planar formats in and out are
// arrays of channel pointers, otherwise single interleaved blocks.
extern "C" void abdec_audioprocess(abdec_state* st, abdec_buffers* buf, abdec_spectra* sp, const void* in, void* out) {
    const int H = st->plan.framesize, O = st->overlap;
    float* scratch = sp->s[ABDEC_SPEC_SCRATCH];

    // 1, 2. Slide the analysis windows and read the new hop.
    for (int c = 0; c < st->nin; ++c) memmove(buf->tin[c], buf->tin[c] + H, (size_t)O * sizeof(float));
    // Has to come after the slide above, which would otherwise read samples this call overwrites.
    readInput(st, buf, in);

    // 3. Side EQ of mid-side input.
    if (st->informat == VZ_IN_MS3 || st->informat == VZ_IN_MS4) {
        vz_peq_processframe(&st->sideeq, &st->sideeq_ch[0], &buf->sideeq[0], 0, &buf->tin[1], &buf->tin[1]);
        if (st->informat == VZ_IN_MS4)
            vz_peq_processframe(&st->sideeq, &st->sideeq_ch[1], &buf->sideeq[1], 0, &buf->tin[3], &buf->tin[3]);
    }

    // 4. Band limits (a plain pass-through unless switched on).
    const int bypass = (st->bhist.flags & VZ_BHIST_BANDFILTER) ? 0 : 1;
    for (int c = 0; c < st->nin; ++c)
        vz_peq_processframe(&st->bandlimit, &st->bandlimit_ch[c], &buf->bandlimit[c], bypass, &buf->tin[c],
                            &buf->tin[c]);

    // 5, 6. Analysis and conversion to B-format.
    for (int c = 0; c < st->nin; ++c) vz_stfft_framed(buf->tin[c], sp->s[ABDEC_SPEC_INPUT + c], scratch, st->plan);
    // Must precede orient and everything after it, which expect slots 1 to 3 to hold X, Y and Z.
    convertInput(st, buf, sp);

    // 7, 8. Mounting and orientation.
    orient(st, sp);

    // 9. Direction analysis.
    vz_bhist_process_frame(&st->bhist, &buf->bhist, sp->s + ABDEC_SPEC_INPUT, st->rotation, st->elevation);

    // 10. Beams.
    renderBeams(st, buf, sp);

    // 11. Synthesis.
    const int nsynth = st->row >= 14 ? st->nbeams : st->nout;
    // The re-encoded rows synthesise every beam, 12 or 20, rather than the 9 or 16 output
    // channels, since the encoder below needs all the beam signals.
    synthesise(st, buf, sp, nsynth);

    // 12. Higher-order re-encoding of the beam signals.
    if (st->row >= 14) vz_hoa_process_frame(&st->hoa, &buf->hoa, buf->tout, buf->tout);

    // 13, 14. Compressor, limiter and the final clip, and the output.
    const unsigned compflags = (unsigned)st->compflags;
    // Either way the compressor sees the same signals; the direct path only saves the copy through
    // buf->tout.
    if (writesStraight(st, nsynth)) {
        vz_complim_process(&st->complim, &buf->complim, buf->tout, static_cast<float**>(out), H, 0, nsynth, compflags);
    } else {
        vz_complim_process(&st->complim, &buf->complim, buf->tout, buf->tout, H, 0, nsynth, compflags);
        writeOutput(st, buf, out);
    }

    // 15, 16.
    if (slidesOutput(st)) {
        // Takes the larger count because either can win: 5.1 has 5 beams and 6 channels, row 14
        // has 12 beams and 9 channels. A buffer left out would overlap its next hop with a stale
        // tail.
        const int nouts = st->nbeams > st->nout ? st->nbeams : st->nout;
        for (int c = 0; c < nouts; ++c) memmove(buf->tout[c], buf->tout[c] + H, (size_t)O * sizeof(float));
    }
    ++buf->framecount;
}
