/*
 * Creates engine instances and runs a complete signal through one of them. createEngine must
 * succeed first, because renderBlocks takes its channel counts and latency from the set-up that
 * the engine filled in. describeInitFailure turns a refusal code into text for the user.
 */
#include "tools/render/render_driver.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace render {

int createEngine(vz_abdec_setup& setup, vz_abdec_config& config, EnginePtr& engine) {
    vz_abdec_handle* h = nullptr;
    const int code = vz_abdec_init(&h, &setup, &config);
    // On failure engine ends up empty. An instance it held before is released only now, after the
    // new one has been attempted.
    engine.reset(code == 0 ? h : nullptr);
    return code;
}

std::string describeInitFailure(const vz_abdec_setup& setup, int code) {
    // snprintf cuts a message at this size, so a longer text would lose its end but not overrun
    // the buffer.
    char text[160];
    switch (code) {
    case VZ_ERR_SAMPLERATE:
        std::snprintf(text, sizeof text,
                      "sample rate %.0f Hz refused by the engine (code %d; 11025..192000 Hz accepted)",
                      (double)setup.samplerate, code);
        break;
    case VZ_ERR_INDEX:
        std::snprintf(text, sizeof text, "output format %d refused by the engine (code %d; 0..11 accepted)",
                      (int)setup.outformat, code);
        break;
    case VZ_ERR_INVALID:
        std::snprintf(text, sizeof text, "set-up refused by the engine (code %d): histres %g or block %d not supported",
                      code, (double)setup.histres, (int)setup.blocksize);
        break;
    default: std::snprintf(text, sizeof text, "the engine could not be created (code %d)", code); break;
    }
    return text;
}

RenderStats renderBlocks(vz_abdec_handle* engine, const vz_abdec_setup& setup, const Audio& in, int block,
                         bool compensate, Audio& out) {
    const int nin = setup.nin, nout = setup.nout;
    const size_t frames = in.frames();
    const size_t latency = (size_t)setup.latency;
    // The output lags by latency samples, so that many extra input samples are needed to push the
    // last real ones out.
    const size_t total = frames + latency;
    const size_t skip = compensate ? latency : 0;
    out.rate = in.rate;
    out.resize((size_t)nout, total - skip);

    std::vector<std::vector<float>> inBlock((size_t)nin, std::vector<float>((size_t)block, 0.0f));
    std::vector<std::vector<float>> outBlock((size_t)nout, std::vector<float>((size_t)block, 0.0f));
    std::vector<float*> inPtr((size_t)nin), outPtr((size_t)nout);
    for (int c = 0; c < nin; ++c) inPtr[c] = inBlock[c].data();
    for (int c = 0; c < nout; ++c) outPtr[c] = outBlock[c].data();

    const auto start = std::chrono::steady_clock::now();
    // For example, 1000 frames with a latency of 240 and blocks of 512 make a total of 1240,
    // processed as 512, 512 and 216. The second block holds 488 real samples and 24 zeros, the
    // third only zeros. With compensate, the first block drops 240 samples and stores 272; the
    // next two land at 272 and 784, filling exactly 1000.
    for (size_t pos = 0; pos < total; pos += (size_t)block) {
        const size_t n = std::min((size_t)block, total - pos);
        // Input, then the zeros that flush the engine's delay line.
        const size_t real = pos < frames ? std::min(n, frames - pos) : 0;
        for (int c = 0; c < nin; ++c) {
            float* dst = inBlock[c].data();
            std::copy_n(in.channels[c].begin() + pos, real, dst);
            std::fill(dst + real, dst + n, 0.0f);
        }
        vz_abdec_process_var(engine, (int)n, inPtr.data(), outPtr.data());
        // Keep output samples from index `skip` on.
        const size_t from = pos < skip ? std::min(n, skip - pos) : 0;
        for (int c = 0; c < nout; ++c)
            std::copy(outBlock[c].begin() + from, outBlock[c].begin() + n,
                      out.channels[c].begin() + (pos + from - skip));
    }
    RenderStats stats;
    // The time covers the copying in the loop as well as the engine calls, but not the buffer
    // set-up. The audio length likewise includes the flushed latency.
    stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stats.audioSeconds = in.rate > 0 ? (double)total / in.rate : 0.0;
    return stats;
}

} // namespace render
