// The renderer's block driver: runs a whole signal through an engine
// instance in blocks of a fixed length, as a host would.
#pragma once

#include <memory>
#include <string>

#include "abdec/vz_abdec_QUON.h"
#include "tools/render/audio.h"

namespace render {

struct EngineDeleter {
    void operator()(vz_abdec_handle* h) const { vz_abdec_done(h); }
};
using EnginePtr = std::unique_ptr<vz_abdec_handle, EngineDeleter>;

// Creates an instance; `setup` receives the derived fields and `config`
// comes back clamped. Returns the engine's code (0 on success).
int createEngine(vz_abdec_setup& setup, vz_abdec_config& config, EnginePtr& engine);

// Text for a refused set-up, e.g. "sample rate 8000 Hz refused by the
// engine (code -7)".
std::string describeInitFailure(const vz_abdec_setup& setup, int code);

struct RenderStats {
    double seconds = 0.0;      // wall time of the block loop
    double audioSeconds = 0.0; // audio passed through the engine
    double realtimeFactor() const { return seconds > 0.0 ? audioSeconds / seconds : 0.0; }
};

// Feeds `in` (setup.nin channels) followed by `latency` zero samples through
// `engine` in blocks of `block` samples (1 <= block <= setup.blocksize) and
// collects the output: in.frames() + latency samples per channel, or, with
// `compensate`, the same number of samples as the input, aligned with it
// (the first `latency` output samples dropped).
RenderStats renderBlocks(vz_abdec_handle* engine, const vz_abdec_setup& setup, const Audio& in, int block,
                         bool compensate, Audio& out);

} // namespace render
