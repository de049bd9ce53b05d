// The engine interface: an opaque instance around the frame core that
// accepts any block length, buffering input and output in whole hops.

#include "abdec/vz_abdec_QUON.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "abdec/abdec_api.h"
#include "abdec/core/vz_abdec_clamp.h"

// Owns the six structs it points to: init allocates them and destroy frees them. For variable
// block lengths, samples queue in the input buffer, whole hops pass through the core, and results
// wait in the output buffer. The handle starts zeroed, so an unfinished one has null pointers that
// destroy can test.
struct vz_abdec_handle {
    abdec_apiparams* params;
    abdec_state* state;
    abdec_buffers* buffers;
    abdec_spectra* spectra;
    vz_circbuf* in;
    vz_circbuf* out;
    int32_t blocksize; /* largest piece handed to the circular buffers */
    int32_t hop;
    int32_t nin;
    int32_t nout;
};

namespace {

void* allocZeroed(size_t size, int line) {
    void* p = calloc(1, size);
    if (p == nullptr) fprintf(stderr, "ERROR: memory allocation failed -> %s: %d\n", "vz_abdec_QUON.cpp", line);
    return p;
}

// Also ends a half-built handle after a failed init. Contents are released before the structs that
// hold them, and the handle goes last because every pointer is read from it.
void destroy(vz_abdec_handle* h) {
    if (h == nullptr) return;
    if (h->state != nullptr && h->buffers != nullptr && h->spectra != nullptr)
        abdec_done(h->state, h->buffers, h->spectra);
    vz_circbuf_destroy(h->in);
    vz_circbuf_destroy(h->out);
    free(h->params);
    free(h->state);
    free(h->buffers);
    free(h->spectra);
    free(h->in);
    free(h->out);
    free(h);
}

// A requested resolution must lie less than 180 degrees from at least one of
// the supported ones (5 .. 45); anything else has no meaning.
bool histresSupported(float histres) { return histres > -175.0f && histres < 225.0f; }

// Any non-zero value of on sets the bit, and its neighbours stay as they are: clearing 4 in 5
// leaves 1.
void setBit(int32_t* word, int32_t bit, int32_t on) { *word = on ? (*word | bit) : (*word & ~bit); }

// Mute substitutes -180 dB, an amplitude factor of 1e-9, rather than switching the group off; the
// gain in the config is kept for unmuting.
float groupGain(float gaindB, int32_t mute) { return mute ? -180.0f : gaindB; }

// Runs every whole hop that the input holds and the output has room for,
// straight in the buffers' storage.
void runHops(vz_abdec_handle* h) {
    float* rd[VZ_CIRCBUF_MAXCHANNELS];
    float* wr[VZ_CIRCBUF_MAXCHANNELS];
    for (;;) {
        // Both calls fill the pointer arrays and return how much is there. The core needs a full
        // hop behind these pointers, so either side falling short ends the loop, and the input
        // waits for a later call.
        if (vz_circbuf_readN(h->in, rd) < h->hop || vz_circbuf_writeN(h->out, wr) < h->hop) return;
        abdec_audioprocess(h->state, h->buffers, h->spectra, rd, wr);
        // The core has already used the storage directly, so no data is passed here; the calls
        // just move the positions on. They must follow the processing, as they give up the regions
        // it works on.
        vz_circbuf_popN(h->in, nullptr, (size_t)h->hop);
        vz_circbuf_pushN(h->out, nullptr, (size_t)h->hop);
    }
}

void processPiece(vz_abdec_handle* h, int n, float** in, float** out, int offset) {
    float* src[VZ_CIRCBUF_MAXCHANNELS];
    float* dst[VZ_CIRCBUF_MAXCHANNELS];
    for (int c = 0; c < h->nin; ++c) src[c] = in[c] + offset;
    if (vz_circbuf_pushN(h->in, src, (size_t)n) != 0)
        fprintf(stderr, "ERROR: pushing data (%d) to input circular buffer\n", n);
    runHops(h);
    for (int c = 0; c < h->nout; ++c) dst[c] = out[c] + offset;
    // This asks for n samples even if no hop ran, as with 100 pushed and a hop of 256. The prefill
    // from init has to cover that shortfall.
    if (vz_circbuf_popN(h->out, dst, (size_t)n) != 0)
        fprintf(stderr, "ERROR: popping data (%d) from output circular buffer\n", n);
}

} // namespace

extern "C" {

int vz_abdec_init(vz_abdec_handle** handle, vz_abdec_setup* setup, vz_abdec_config* config) {
    if (handle == nullptr) return VZ_ERR_INVALID;
    *handle = nullptr;
    if (setup == nullptr || config == nullptr) return VZ_ERR_INVALID;
    const float fs = setup->samplerate;
    if (!(fs >= 11025.0f && fs <= 192000.0f)) return VZ_ERR_SAMPLERATE;
    // As unsigned, a negative format turns into a huge number, so one comparison refuses both
    // ends.
    if ((unsigned)setup->outformat >= ABDEC_NOUTFORMATS) return VZ_ERR_INDEX;
    if (!histresSupported(setup->histres)) return VZ_ERR_INVALID;
    // A blocksize of 0 would make vz_abdec_process_var loop forever on pieces of length 0.
    if (setup->blocksize < 1) return VZ_ERR_INVALID;

    // 1.
    vz_abdec_handle* h = static_cast<vz_abdec_handle*>(calloc(1, sizeof(vz_abdec_handle)));
    if (h == nullptr) return VZ_ERR_GEOMETRY;
    // The chain stops at the first failure; later pointers stay null from calloc, which destroy
    // relies on.
    if ((h->params = static_cast<abdec_apiparams*>(allocZeroed(sizeof(abdec_apiparams), __LINE__))) == nullptr ||
        (h->state = static_cast<abdec_state*>(allocZeroed(sizeof(abdec_state), __LINE__))) == nullptr ||
        (h->buffers = static_cast<abdec_buffers*>(allocZeroed(sizeof(abdec_buffers), __LINE__))) == nullptr ||
        (h->spectra = static_cast<abdec_spectra*>(allocZeroed(sizeof(abdec_spectra), __LINE__))) == nullptr ||
        (h->in = static_cast<vz_circbuf*>(allocZeroed(sizeof(vz_circbuf), __LINE__))) == nullptr ||
        (h->out = static_cast<vz_circbuf*>(allocZeroed(sizeof(vz_circbuf), __LINE__))) == nullptr) {
        destroy(h);
        return VZ_ERR_ALLOC;
    }

    // 2, 3, 4.
    abdec_audioformat format;
    abdec_defaultapiparams(h->params, &format, 0);
    // These are results, not requests: whatever the caller put there is dropped, and they stay 0
    // if abdec_init fails.
    setup->framesize = 0;
    setup->fftsize = 0;
    vz_frameparams fp;
    abdec_defaultframeparams(&fp, 0, 0, fs);
    format.samplerate = fs;
    format.histres = setup->histres;
    format.informat = setup->informat;
    format.outformat = setup->outformat;
    format.nchannels = 4;
    format.sampleformat =
        (ABDEC_SAMPLES_FLOAT32 | ABDEC_SAMPLES_PLANAR) | ((ABDEC_SAMPLES_FLOAT32 | ABDEC_SAMPLES_PLANAR) << 16);

    // 5.
    int r = abdec_init(h->state, h->buffers, h->spectra, fp, h->params, format);
    if (r != 0) {
        destroy(h);
        return r;
    }

    // 6, 7.
    h->hop = fp.framesize;
    h->nin = h->state->nin;
    h->nout = h->state->nout;
    h->blocksize = setup->blocksize;
    setup->nin = h->state->nin;
    setup->nout = h->state->nout;
    setup->nbeams = h->state->nbeams;
    setup->nbins = h->state->bhist.nbins;
    setup->fftsize = fp.fftsize;
    setup->framesize = fp.framesize;
    vz_abdec_updateconfig(h, config);

    // 8, 9, 10.
    size_t capacity = 0, prefill = 0;
    r = vz_circbuf_smartinit2(h->in, h->out, (size_t)h->nin, (size_t)h->nout, (size_t)setup->blocksize, (size_t)h->hop,
                              1, &capacity, &prefill);
    // A sample waits for its hop to fill and behind the prefill: a prefill of 512 and a hop of 256
    // report 768.
    setup->latency = (int32_t)prefill + h->hop;
    setup->tail = (int32_t)(fs * 200.0f / 1000.0f);
    if (r != 0) {
        destroy(h);
        return r;
    }
    *handle = h;
    return 0;
}

int vz_abdec_updateconfig(vz_abdec_handle* h, vz_abdec_config* c) {
    if (h == nullptr || c == nullptr) return 0;
    // Clamps the caller's own struct, so it may hold other values afterwards. It comes first
    // because the mapping below checks no ranges.
    vz_abdec_clamp_config(c);
    abdec_apiparams* p = h->params;

    // The switches live in four separate flag words; setBit keeps the bits that no switch here
    // covers.
    setBit(&p->a2b.flags, VZ_A2B_PHASEALIGN, c->mic_phasealign);
    setBit(&p->flags, ABDEC_FLAG_MIC_HORIZONTAL, c->mic_horizontal);
    setBit(&p->flags, ABDEC_FLAG_MIC_INVERTED, c->mic_inverted);
    setBit(&p->flags, ABDEC_FLAG_REARDELAY, c->rlsrrs_delayon);
    setBit(&p->flags, ABDEC_FLAG_REARSHELF, c->rlsrrs_shelfon);
    setBit(&p->flags, ABDEC_FLAG_BEAMFORMING, c->bf_on);
    setBit(&p->bhist.flags, VZ_BHIST_BANDFILTER, c->band_filter);
    setBit(&p->compflags, VZ_COMPLIM_COMPRESSOR, c->comp_on);
    setBit(&p->compflags, VZ_COMPLIM_LIMITER, c->lim_on);

    p->micyaw = c->mic_yaw;
    p->micpitch = c->mic_pitch;
    p->rotation = c->global_rotation;
    p->elevation = c->global_elevation;

    p->lr_tilt = c->lr_tilt;
    p->lsrs_tilt = c->lsrs_tilt;
    p->flufru_tilt = c->flufru_tilt;
    p->rlurru_tilt = c->rlurru_tilt;
    p->rlsrrs_tilt = c->rlsrrs_tilt;

    p->lr_width = c->lr_width / 180.0f;
    p->lsrs_width = c->lsrs_width / 180.0f;
    p->flufru_width = c->flufru_width / 180.0f;
    p->rlurru_width = c->rlurru_width / 180.0f;
    p->rlsrrs_width = c->rlsrrs_width / 180.0f;

    p->c_gain = groupGain(c->c_gain, c->c_mute);
    p->lr_gain = groupGain(c->lr_gain, c->lr_mute);
    p->lsrs_gain = groupGain(c->lsrs_gain, c->lsrs_mute);
    p->flufru_gain = groupGain(c->flufru_gain, c->flufru_mute);
    p->rlurru_gain = groupGain(c->rlurru_gain, c->rlurru_mute);
    p->rlsrrs_gain = groupGain(c->rlsrrs_gain, c->rlsrrs_mute);

    // While beamforming, a beam's shape comes from its group's beam width.
    const bool bf = c->bf_on != 0;
    // The same field has two sources: with beamforming on, a beam width of 0.5 gives 1.5 and the
    // polar value is ignored. Changing bf_on switches the source of all six patterns.
    p->c_pattern = bf ? 3.0f * c->c_beamwidth : c->c_polar;
    p->lr_pattern = bf ? 3.0f * c->lr_beamwidth : c->lr_polar;
    p->lsrs_pattern = bf ? 3.0f * c->lsrs_beamwidth : c->lsrs_polar;
    p->flufru_pattern = bf ? 3.0f * c->flufru_beamwidth : c->flufru_polar;
    p->rlurru_pattern = bf ? 3.0f * c->rlurru_beamwidth : c->rlurru_polar;
    p->rlsrrs_pattern = bf ? 3.0f * c->rlsrrs_beamwidth : c->rlsrrs_polar;

    p->reardelay = c->rlsrrs_delay;
    p->shelffreq = c->rlsrrs_shelffreq * 1000.0f;
    // The cast drops the fraction towards zero: -3.7 becomes -3.
    p->shelfgain = (int32_t)c->rlsrrs_shelfgain;
    p->lfe_gain = c->lfe_gain;
    p->bf.directgain = c->bf_directgain;
    p->bf.diffusegain = c->bf_diffusegain;
    p->bhist.freq_low = c->band_low;
    p->bhist.freq_high = c->band_high;
    p->complim.makeup = c->comp_makeup;
    p->complim.threshold = c->comp_threshold;
    p->complim.limit = c->lim_threshold;

    // Must stay last, so that the core gets the complete new set in one call.
    abdec_updateparams(h->state, h->buffers, p);
    return 0;
}

void vz_abdec_done(vz_abdec_handle* h) { destroy(h); }

// The circular buffers are left alone: queued samples still come out, and the prefill that
// processPiece needs stays in place.
int vz_abdec_audioreset(vz_abdec_handle* h) {
    if (h == nullptr) return 0;
    return abdec_audioreset(h->state, h->buffers);
}

int vz_abdec_getdiagnostics(vz_abdec_handle* h, vz_abdec_diagnostics* d) {
    if (h == nullptr || d == nullptr) return 0;
    const vz_bhist_state& st = h->state->bhist;
    const vz_bhist_buffers& b = h->buffers->bhist;
    // -80 dB maps to 0 and +20 dB to 1; no energy (and anything non-finite)
    // reads as 0.
    auto scale = [](float energy, float n) {
        if (!isfinite(energy)) return 0.0f;
        // A ratio of 0.001 is -30 dB and gives 0.5. Zero energy makes log10 minus infinity, which
        // the clamp turns into 0; for negative energy fmaxf drops the NaN.
        const float v = (10.0f * log10f(energy / n) + 80.0f) / 100.0f;
        return fminf(fmaxf(v, 0.0f), 1.0f);
    };
    const int n = st.nbins;
    // Both arrays in d must have room for nbins entries, the count that init reported in setup.
    for (int i = 0; i < n; ++i) {
        d->azimuthhist[i] = scale(b.azimuthhist[i], (float)n);
        d->circlehist[i] = scale(b.circlehist[i], (float)n);
    }
    d->diffuse = scale(b.diffuse, (float)h->state->bands.npart);
    return 0;
}

// The unnamed setup and config are not consulted; the answers come from the state and params as
// the last update left them.
int vz_abdec_beamids(vz_abdec_handle* h, const vz_abdec_setup*, const vz_abdec_config*, vz_abdec_beamid* ids,
                     vz_abdec_beamdir* dirs) {
    if (h == nullptr || ids == nullptr || dirs == nullptr) return 0;
    abdec_beamids(h->state, h->params, ids, dirs);
    return h->state->nbeams;
}

int vz_abdec_beamresponses(vz_abdec_handle* h, const vz_abdec_setup*, const vz_abdec_config*,
                           vz_abdec_beampoint* points, float logrange, float angle) {
    if (h == nullptr || points == nullptr) return 0;
    abdec_beamresponses(h->state, h->params, points, logrange, angle);
    return h->state->nbeams;
}

void vz_abdec_process_var(vz_abdec_handle* h, int n, float** in, float** out) {
    if (h == nullptr) return;
    // A negative length is reported like a failed push and pop, and the output is left unwritten;
    // 0 passes silently.
    if (n < 0) {
        fprintf(stderr, "ERROR: pushing data (%d) to input circular buffer\n", n);
        fprintf(stderr, "ERROR: popping data (%d) from output circular buffer\n", n);
        return;
    }
    // The buffers are sized for pieces of up to blocksize samples; a longer
    // block is processed piece by piece so it never overflows them.
    for (int done = 0; done < n;) {
        // With blocksize 480, a block of 1000 runs as 480, 480 and 40. Each piece is at least 1
        // because init refuses smaller blocksizes, so the loop ends.
        const int piece = n - done < h->blocksize ? n - done : h->blocksize;
        processPiece(h, piece, in, out, done);
        done += piece;
    }
}

// Goes straight to the core without the circular buffers, so each channel array must hold one hop,
// the framesize that init reported. Samples queued by vz_abdec_process_var are not seen here.
void vz_abdec_process(vz_abdec_handle* h, float** in, float** out) {
    if (h == nullptr) return;
    abdec_audioprocess(h->state, h->buffers, h->spectra, in, out);
}

} // extern "C"
