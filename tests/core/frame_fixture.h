// A frame-core instance built directly (no circular buffers), for tests that
// need the parameter record, the sample-format word or the state itself.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "abdec/abdec_api.h"

namespace frametest {

using Signal = std::vector<std::vector<float>>; // [channel][sample]

constexpr int kPlanarFloat =
    (ABDEC_SAMPLES_FLOAT32 | ABDEC_SAMPLES_PLANAR) | ((ABDEC_SAMPLES_FLOAT32 | ABDEC_SAMPLES_PLANAR) << 16);

struct Core {
    abdec_apiparams p{};
    abdec_audioformat f{};
    vz_frameparams fp{};
    // The records are large (28 filter-bank slots with their delay lines),
    // so they live on the heap, zeroed as the engine interface allocates them.
    abdec_state* st = static_cast<abdec_state*>(calloc(1, sizeof(abdec_state)));
    abdec_buffers* buf = static_cast<abdec_buffers*>(calloc(1, sizeof(abdec_buffers)));
    abdec_spectra* sp = static_cast<abdec_spectra*>(calloc(1, sizeof(abdec_spectra)));
    int code = 0;

    // Defaults, the 10 ms geometry of `samplerate`, the given formats; edit
    // may change any record before abdec_init.
    Core(int outformat, float samplerate, int informat, int sampleformat = kPlanarFloat,
         const std::function<void(Core&)>& edit = {}) {
        abdec_defaultapiparams(&p, &f, 0);
        abdec_defaultframeparams(&fp, 0, 0, samplerate);
        f.samplerate = samplerate;
        f.histres = 10.0f;
        f.informat = informat;
        f.outformat = outformat;
        f.sampleformat = sampleformat;
        if (edit) edit(*this);
        code = abdec_init(st, buf, sp, fp, &p, f);
    }
    ~Core() {
        abdec_done(st, buf, sp);
        free(st);
        free(buf);
        free(sp);
    }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    int hop() const { return fp.framesize; }
    void update() { abdec_updateparams(st, buf, &p); }

    // Planar float hops; the signal length is cut to whole hops.
    Signal run(const Signal& in) {
        const int H = hop();
        const int n = (int)in[0].size() / H * H;
        Signal out(st->nout, std::vector<float>(n, 0.0f));
        for (int pos = 0; pos < n; pos += H) {
            const float* ip[4] = {};
            float* op[ABDEC_MAXCHANNELS] = {};
            for (int c = 0; c < st->nin; ++c) ip[c] = in[c].data() + pos;
            for (int c = 0; c < st->nout; ++c) op[c] = out[c].data() + pos;
            abdec_audioprocess(st, buf, sp, ip, op);
        }
        return out;
    }
};

} // namespace frametest
