// Frame-core set-up, reset and teardown.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "abdec/abdec_api.h"
#include "abdec/common/vz_memory.h"

namespace {

// The hop of the engine's default geometry: 10 ms, in single precision as
// the setup record reports it.
float tenMilliseconds(float samplerate) { return samplerate * 10.0f * 0.001f; }

// Clearing the lowest set bit leaves zero only for a power of two: 1024 & 1023 is 0, while 960 &
// 959 is 896. The n > 0 test keeps zero and negative sizes from passing.
bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

// calloc with the engine's allocation report.
float* allocFloats(size_t n, int line) {
    float* p = static_cast<float*>(vz_calloc_touched(n, sizeof(float)));
    // A failure is reported with the caller's line but null is still returned, so each caller has
    // to test the result itself.
    if (p == nullptr) fprintf(stderr, "ERROR: memory allocation failed -> %s: %d\n", "abdec_setup.cpp", line);
    return p;
}

// The pair geometry a layout starts from: widths of 90 degrees (140/60 for the
// surround and rear pairs of a layout with rear beams), and each group's tilt
// from the elevation its beams have in the table.
void defaultPairGeometry(abdec_apiparams* p, const abdec_layout& row) {
    // Widths are fractions of 180 degrees, so 0.5 stands for 90.
    p->lr_width = p->lsrs_width = p->flufru_width = p->rlurru_width = p->rlsrrs_width = 0.5f;
    bool hasRear = false;
    // A single rear beam is enough to switch the layout to the 140/60 split.
    for (int i = 0; i < row.nbeams; ++i) hasRear = hasRear || (row.role[i] & VZ_BEAM_REAR) != 0;
    if (hasRear) {
        p->lsrs_width = 140.0f / 180.0f;
        p->rlsrrs_width = 60.0f / 180.0f;
    }
    // Beams are visited in table order and a later beam overwrites an earlier one of the same
    // group, so the group's last elevation becomes its tilt. A group with no beam in the layout
    // keeps the tilt p already had.
    for (int i = 0; i < row.nbeams; ++i) {
        int role = row.role[i];
        float e = row.elevation[i];
        if (role & VZ_BEAM_CENTRE)
            p->c_tilt = e;
        else if (role & VZ_BEAM_FRONT)
            (role & VZ_BEAM_UPPER ? p->flufru_tilt : p->lr_tilt) = e;
        else if (role & VZ_BEAM_SURROUND)
            (role & VZ_BEAM_UPPER ? p->rlurru_tilt : p->lsrs_tilt) = e;
        else if (role & VZ_BEAM_REAR)
            p->rlsrrs_tilt = e;
    }
}

// Sets up the four equaliser banks and stops at the first non-zero result, which abdec_init passes
// on. It needs the plan's framesize and the channel counts and overlap in st, so it runs after
// those are set.
int initFilterBanks(abdec_state* st, abdec_buffers* buf) {
    const int hop = st->plan.framesize;
    const float fs = st->samplerate;
    int r;
    // One side channel for a three-channel input, two for a four-channel one.
    for (int s = 0; s < st->nin - 2; ++s)
        if ((r = vz_peq_init(&st->sideeq, &st->sideeq_ch[s], &buf->sideeq[s], 1, 2, hop, fs, st->overlap)) != 0)
            return r;
    for (int s = 0; s < st->nrear; ++s)
        if ((r = vz_peq_init(&st->rear, &st->rear_ch[s], &buf->rear[s], 1, 1, hop, fs, 0)) != 0) return r;
    for (int s = 0; s < ABDEC_LFE_SLOTS; ++s)
        if ((r = vz_peq_init(&st->lfe, &st->lfe_ch[s], &buf->lfe[s], 1, 1, hop, fs, 0)) != 0) return r;
    for (int s = 0; s < st->nin; ++s)
        if ((r = vz_peq_init(&st->bandlimit, &st->bandlimit_ch[s], &buf->bandlimit[s], 1, 2, hop, fs, st->overlap)) !=
            0)
            return r;
    // Only the rear channels delay; the other banks never feed a delay line.
    for (int s = 0; s < st->nin - 2; ++s)
        if ((r = vz_peq_drop_line(&st->sideeq, &st->sideeq_ch[s], &buf->sideeq[s])) != 0) return r;
    for (int s = 0; s < ABDEC_LFE_SLOTS; ++s)
        if ((r = vz_peq_drop_line(&st->lfe, &st->lfe_ch[s], &buf->lfe[s])) != 0) return r;
    for (int s = 0; s < st->nin; ++s)
        if ((r = vz_peq_drop_line(&st->bandlimit, &st->bandlimit_ch[s], &buf->bandlimit[s])) != 0) return r;
    return 0;
}

// Allocates and then initialises each processing module in turn, returning the first error at
// once. The modules share the hop, the bin count and the band edges, so the transform plan and the
// perceptual bands must exist before this runs.
int initModules(abdec_state* st, abdec_buffers* buf, abdec_apiparams* p, float histres) {
    const int hop = st->plan.framesize;
    const int K = st->speclen;
    const int npart = st->bands.npart;
    const int* edges = st->bands.edges;
    const float* weights = st->bands.weights;
    const float fs = st->samplerate;
    int r;

    if ((r = vz_a2b_alloc(&st->a2b, &buf->a2b, hop, K, npart, edges, fs, weights)) != 0) return r;
    if ((r = vz_a2b_init(&st->a2b, &buf->a2b, &p->a2b, hop, K, npart, fs, edges, weights)) != 0) return r;

    if ((r = vz_ms2b_alloc(&st->ms2b, &buf->ms2b, hop, K, npart, edges, fs)) != 0) return r;
    if ((r = vz_ms2b_init(&st->ms2b, &buf->ms2b, &p->ms2b, hop, K, npart, fs, edges)) != 0) return r;

    if ((r = vz_bhist_alloc(&st->bhist, &buf->bhist, hop, K, npart, edges, fs, histres)) != 0) return r;
    if ((r = vz_bhist_init(&st->bhist, &buf->bhist, &p->bhist, hop, K, npart, fs, edges)) != 0) return r;

    if ((r = vz_b2a_alloc(&st->b2a, &buf->b2a, hop, K, fs)) != 0) return r;
    if ((r = vz_b2a_init(&st->b2a, &buf->b2a, &p->b2a, hop, K, fs)) != 0) return r;

    // The beams share one beamformer state and one configuration; only the buffers are separate
    // for each beam.
    for (int i = 0; i < st->nbeams; ++i) {
        if ((r = vz_bf_alloc(&st->bf, &buf->bf[i], hop, K, npart, edges, fs)) != 0) return r;
        if ((r = vz_bf_init(&st->bf, &buf->bf[i], &p->bf, hop, K, npart, fs, edges)) != 0) return r;
    }

    // The re-encoder reads the beam directions through these pointers from
    // its first update on.
    p->hoa.azimuths = st->azimuth;
    // These are pointers into st, not copies, so p->hoa can only be used while st stays alive and
    // at the same address.
    p->hoa.elevations = st->elevations;
    const int order = st->row == 15 ? 3 : 2;
    if ((r = vz_hoa_alloc(&st->hoa, &buf->hoa, st->nbeams, hop, order)) != 0) return r;
    if ((r = vz_hoa_init(&st->hoa, &buf->hoa, &p->hoa, st->nbeams, hop, order)) != 0) return r;

    if ((r = vz_decorr_alloc(&st->decorr, &buf->decorr, hop, K, npart, edges, fs)) != 0) return r;
    if ((r = vz_decorr_init(&st->decorr, &buf->decorr, &p->decorr)) != 0) return r;

    if ((r = vz_complim_init(&st->complim, &buf->complim, &p->complim, fs)) != 0) return r;
    return 0;
}

} // namespace

extern "C" {

// Derives a matching hop, window and transform size. Nothing is validated here; abdec_init rejects
// a geometry it cannot run.
int abdec_defaultframeparams(vz_frameparams* fp, int hop, int fft, float samplerate) {
    if (hop <= 0) {
        float t = tenMilliseconds(samplerate);
        fp->framesize = (int)t;
        // At 48000 Hz the hop is 480 and log2(480) rounds up to 9, so the transform is 2 << 9 =
        // 1024 and holds the 960-sample window.
        fp->fftsize = 2 << (int)ceil(log2((double)t));
        fp->winsize = 2 * fp->framesize;
    } else {
        fp->framesize = hop;
        fp->winsize = 2 * hop;
        // Rounds the requested size up to a power of two, or twice the hop if none is given: fft
        // 1000 gives 1024, and hop 256 with fft 0 gives 512. A requested fft smaller than the
        // window is not raised to fit it, and abdec_init then refuses it.
        fp->fftsize = 1 << (int)ceil(log2((double)(fft > 0 ? fft : 2 * hop)));
    }
    return 0;
}

int abdec_defaultapiparams(abdec_apiparams* p, abdec_audioformat* f, int index) {
    // The unsigned cast makes negative indices fail the same test as those of 32 and above.
    if ((unsigned)index >= 32) return VZ_ERR_INDEX;
    memset(p, 0, sizeof *p);
    p->flags = 0;
    p->c_pattern = p->lr_pattern = p->lsrs_pattern = p->flufru_pattern = p->rlurru_pattern = 0.5f;
    p->rlsrrs_pattern = 0.5f;
    // These widths hold only until abdec_init, which replaces them, and the tilts of the groups
    // present, with the layout's own. Custom values therefore have to be set after abdec_init.
    p->lr_width = p->lsrs_width = p->flufru_width = p->rlurru_width = p->rlsrrs_width = 0.5f;
    p->shelffreq = 6000.0f;
    vz_a2b_default_cfg(&p->a2b);
    vz_ms2b_default_cfg(&p->ms2b);
    vz_bhist_default_cfg(&p->bhist);
    vz_b2a_default_cfg(&p->b2a);
    vz_bf_default_cfg(&p->bf);
    vz_decorr_default_cfg(&p->decorr);
    vz_hoa_default_cfg(&p->hoa);
    vz_complim_default_cfg(&p->complim);
    p->compflags = VZ_COMPLIM_CLIP;

    f->samplerate = 48000.0f;
    f->histres = 15.0f;
    // abdec_init does not read these two counts: it takes the inputs from informat and the beams
    // from the layout row.
    f->nchannels = 4;
    f->nbeams = 20;
    f->informat = 0;
    f->outformat = 0;
    // The low 16 bits are the input sample format and the high 16 bits the output one, as
    // abdec_init splits them.
    f->sampleformat = 0x41 | (0x41 << 16);
    return 0;
}

int abdec_init(abdec_state* st, abdec_buffers* buf, abdec_spectra* sp, vz_frameparams fp, abdec_apiparams* p,
               abdec_audioformat f) {
    // 1. Everything starts zeroed, so abdec_done can release a partial set-up.
    memset(st, 0, sizeof *st);
    // Old pointers are overwritten without being freed, so a set-up that is already in use must go
    // through abdec_done before it is initialised again.
    memset(buf, 0, sizeof *buf);
    memset(sp, 0, sizeof *sp);
    st->samplerate = f.samplerate;
    // Written as a negated range so that a NaN rate, which fails both comparisons, is rejected
    // too.
    if (!(f.samplerate >= 11025.0f && f.samplerate <= 192000.0f)) return VZ_ERR_SAMPLERATE;

    // 2. Layout.
    if ((unsigned)f.outformat >= ABDEC_NOUTFORMATS) return VZ_ERR_INDEX;
    // The output format is first mapped to a layout row, and both numbers are range-checked before
    // they index a table.
    st->row = kFormatMapOut[f.outformat];
    if ((unsigned)st->row >= ABDEC_NLAYOUTS) return VZ_ERR_INDEX;
    const abdec_layout& row = output_formats[st->row];
    st->informat = f.informat;
    st->nin = f.informat == VZ_IN_MS3 ? 3 : 4;
    st->nbeams = row.nbeams;
    st->nout = row.nchannels;
    for (int i = 0; i < row.nbeams; ++i)
        if (row.role[i] & VZ_BEAM_REAR) ++st->nrear;
    st->insamples = f.sampleformat & 0xffff;
    st->outsamples = (f.sampleformat >> 16) & 0xffff;

    // 3. The layout's own pair geometry.
    defaultPairGeometry(p, row);

    // 4. Geometry. Besides an even window that is a whole number of hops and
    // a power-of-two transform, the window must fit the transform and span at
    // least two hops: otherwise the zero padding would be negative and the
    // overlap-add would not reconstruct.
    const int H = fp.framesize, W = fp.winsize, N = fp.fftsize;
    // H <= 0 is tested before W % H, so a zero hop returns an error instead of dividing by zero.
    if (W % 2 != 0 || H <= 0 || W % H != 0 || !isPowerOfTwo(N)) return VZ_ERR_GEOMETRY;
    if (W > N || W < 2 * H || N < 4) return VZ_ERR_GEOMETRY;
    // With H = 480 and W = 960 the overlap is 480, speclen for N = 1024 is 512, and outoffset is
    // (2 - 1) * 480 = 480, the start of the window's last hop.
    st->overlap = W - H;
    st->speclen = N / 2;
    st->outoffset = (W / H - 1) * H;

    // 5. Perceptual bands.
    int r = vz_perc_makepercbands(N, VZ_PERC_NPART_MAX, &st->bands.npart, st->bands.edges, st->bands.weights, 1,
                                  f.samplerate, 1.0f, 0.0f);
    if (r != 0) return r;

    // 6. Time buffers and spectra.
    const int nouts = st->nbeams > st->nout ? st->nbeams : st->nout;
    // Centres the window in the transform: N = 1024 and W = 960 leave 32 samples on each side. The
    // checks above keep this non-negative and exact.
    const int pad = (N - W) / 2;
    for (int c = 0; c < st->nin; ++c) {
        if ((buf->tin_storage[c] = allocFloats((size_t)N, __LINE__)) == nullptr) return VZ_ERR_ALLOC;
        // tin points inside the block, so only tin_storage may be passed to free.
        buf->tin[c] = buf->tin_storage[c] + pad;
    }
    // The time outputs serve whichever is larger, the beam count or the channel count.
    for (int c = 0; c < nouts; ++c)
        if ((buf->tout[c] = allocFloats((size_t)W, __LINE__)) == nullptr) return VZ_ERR_ALLOC;
    for (int i = 0; i < 4; ++i)
        if ((sp->s[ABDEC_SPEC_INPUT + i] = allocFloats((size_t)N, __LINE__)) == nullptr) return VZ_ERR_ALLOC;
    for (int i = 0; i < st->nbeams; ++i)
        if ((sp->s[ABDEC_SPEC_BEAM + i] = allocFloats((size_t)N, __LINE__)) == nullptr) return VZ_ERR_ALLOC;
    // The front and back cardioids; the two scaled copies never exist, as the
    // beam's direct and diffuse parts are formed in one pass over the pair.
    for (int i = 0; i < 2; ++i)
        if ((sp->s[ABDEC_SPEC_WORK + i] = allocFloats((size_t)N, __LINE__)) == nullptr) return VZ_ERR_ALLOC;
    if ((sp->s[ABDEC_SPEC_SCRATCH] = allocFloats((size_t)N + 2, __LINE__)) == nullptr) return VZ_ERR_ALLOC;

    // 7. Transform plan.
    if ((r = vz_fft_alloc(&st->plan, fp)) != 0) return r;
    // The plan has to be complete here, because both helpers below read its framesize and
    // abdec_audioreset reads its winsize.
    vz_fft_init(&st->plan, fp, 1);

    // 8, 9. Filter banks and modules.
    if ((r = initFilterBanks(st, buf)) != 0) return r;
    if ((r = initModules(st, buf, p, f.histres)) != 0) return r;

    // 10.
    abdec_updateparams(st, buf, p);
    abdec_audioreset(st, buf);
    return 0;
}

// Drops the signal history but keeps the memory and parameters, so a new stream can start without
// another abdec_init. The loop counts must match those used at set-up.
int abdec_audioreset(abdec_state* st, abdec_buffers* buf) {
    buf->framecount = 0;
    const int W = st->plan.winsize;
    const int nouts = st->nbeams > st->nout ? st->nbeams : st->nout;
    for (int c = 0; c < st->nin; ++c)
        if (buf->tin[c] != nullptr) memset(buf->tin[c], 0, (size_t)W * sizeof(float));
    for (int c = 0; c < nouts; ++c)
        if (buf->tout[c] != nullptr) memset(buf->tout[c], 0, (size_t)W * sizeof(float));
    for (int s = 0; s < st->nin - 2; ++s) vz_peq_reset(&st->sideeq, &buf->sideeq[s]);
    for (int s = 0; s < st->nrear; ++s) vz_peq_reset(&st->rear, &buf->rear[s]);
    for (int s = 0; s < ABDEC_LFE_SLOTS; ++s) vz_peq_reset(&st->lfe, &buf->lfe[s]);
    for (int s = 0; s < st->nin; ++s) vz_peq_reset(&st->bandlimit, &buf->bandlimit[s]);
    vz_a2b_reset(&st->a2b, &buf->a2b);
    vz_ms2b_reset(&st->ms2b, &buf->ms2b);
    vz_bhist_reset(&st->bhist, &buf->bhist);
    vz_b2a_reset(&st->b2a, &buf->b2a);
    for (int i = 0; i < st->nbeams; ++i) vz_bf_reset(&st->bf, &buf->bf[i]);
    vz_hoa_reset(&st->hoa, &buf->hoa);
    vz_decorr_reset(&st->decorr, &buf->decorr);
    // Cleared together with the decorrelator's reset, so that a flag set for the earlier signal
    // does not survive it.
    st->decorr_valid = 0;
    vz_complim_reset(&st->complim, &buf->complim);
    return 0;
}

// Releases a full or partial set-up. The loops run over the fixed array sizes rather than the
// counts in st, which may not be set after an early error; slots that were never filled are null,
// and free ignores null. This relies on abdec_init having zeroed the structures first.
void abdec_done(abdec_state* st, abdec_buffers* buf, abdec_spectra* sp) {
    vz_fft_release(&st->plan);
    for (int c = 0; c < 4; ++c) {
        free(buf->tin_storage[c]);
        buf->tin_storage[c] = nullptr;
        // tin only aliased the block just freed, so it is cleared with it.
        buf->tin[c] = nullptr;
    }
    for (int c = 0; c < ABDEC_MAXCHANNELS; ++c) {
        free(buf->tout[c]);
        buf->tout[c] = nullptr;
    }
    for (int i = 0; i < ABDEC_NSPECTRA; ++i) {
        free(sp->s[i]);
        sp->s[i] = nullptr;
    }
    vz_a2b_done(&st->a2b, &buf->a2b);
    vz_ms2b_done(&st->ms2b, &buf->ms2b);
    vz_bhist_done(&st->bhist, &buf->bhist);
    vz_b2a_done(&st->b2a, &buf->b2a);
    // Covers every beam slot, including those beyond the layout's beam count, whose buffers are
    // still zeroed.
    for (int i = 0; i < ABDEC_MAXBEAMS; ++i) vz_bf_done(&st->bf, &buf->bf[i]);
    vz_hoa_done(&st->hoa, &buf->hoa);
    vz_decorr_done(&st->decorr, &buf->decorr);
}

} // extern "C"
