// Helpers for tests that run whole signals through an engine instance.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "abdec/vz_abdec_QUON.h"

namespace enginetest {

using Signal = std::vector<std::vector<float>>; // [channel][sample]

// Owns one engine handle together with the records it was made from. Engine state carries over
// between run() calls, so a test can change config, call update() and go on with the same stream.
struct Engine {
    vz_abdec_setup setup{};
    vz_abdec_config config{};
    vz_abdec_handle* handle = nullptr;

    Engine(int outformat, float samplerate, int informat, int blocksize = 512,
           const std::function<void(vz_abdec_setup&, vz_abdec_config&)>& edit = {}) {
        // Defaults come first because they fill both records. An outformat above 9 takes the
        // defaults of format 0, yet setup.outformat below still receives the real number.
        vz_abdec_defaultconfig(&setup, &config, outformat <= 9 ? outformat : 0);
        setup.samplerate = samplerate;
        setup.blocksize = blocksize;
        setup.informat = informat;
        setup.outformat = outformat;
        // Last before init, so a test can override anything set above.
        if (edit) edit(setup, config);
        // EXPECT rather than ASSERT, since a constructor cannot return early the way ASSERT does;
        // a failed init is recorded and construction goes on.
        int r = vz_abdec_init(&handle, &setup, &config);
        EXPECT_EQ(r, 0);
    }
    ~Engine() { vz_abdec_done(handle); }
    // A copy would release the same handle twice.
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void update() { vz_abdec_updateconfig(handle, &config); }

    // Runs `in` through the engine in blocks whose lengths come from
    // nextBlock (called until the input is used up). In place when inPlace.
    Signal run(const Signal& in, const std::function<int()>& nextBlock, bool inPlace = false) {
        const int n = (int)in[0].size();
        const int nin = setup.nin, nout = setup.nout;
        Signal out(nout, std::vector<float>(n, 0.0f));
        // In place, one buffer serves both directions: 4 inputs and 6 outputs need 6, with the
        // last two zeroed before each block.
        const int width = std::max(nin, nout);
        std::vector<std::vector<float>> work(width);
        for (int pos = 0; pos < n;) {
            // The last block is cut to fit: 1000 samples in blocks of 480 run as 480, 480 and 40.
            int m = std::min(nextBlock(), n - pos);
            std::vector<float*> ip(width), op(width);
            if (inPlace) {
                for (int c = 0; c < width; ++c) {
                    work[c].assign(m, 0.0f);
                    if (c < nin) std::copy(in[c].begin() + pos, in[c].begin() + pos + m, work[c].begin());
                    ip[c] = op[c] = work[c].data();
                }
            } else {
                // Copied so that the engine never gets a pointer into the caller's signal.
                for (int c = 0; c < nin; ++c) {
                    work[c].assign(in[c].begin() + pos, in[c].begin() + pos + m);
                    ip[c] = work[c].data();
                }
                for (int c = 0; c < nout; ++c) op[c] = out[c].data() + pos;
            }
            vz_abdec_process_var(handle, m, ip.data(), op.data());
            if (inPlace)
                for (int c = 0; c < nout; ++c) std::copy(work[c].begin(), work[c].begin() + m, out[c].begin() + pos);
            pos += m;
        }
        return out;
    }

    // block must be positive, as 0 would never advance the position.
    Signal run(const Signal& in, int block, bool inPlace = false) {
        return run(
            in, [block] { return block; }, inPlace);
    }
};

// One generator fills the channels in turn, so they differ from each other while the same seed
// repeats the whole signal.
inline Signal noise(int channels, int n, unsigned seed, float amplitude = 0.5f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-amplitude, amplitude);
    Signal s(channels, std::vector<float>(n));
    for (auto& ch : s)
        for (float& x : ch) x = u(rng);
    return s;
}

} // namespace enginetest
