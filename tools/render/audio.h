// Planar audio in memory, the form the renderer passes between file, engine
// and meters: one vector of float samples per channel, full scale 1.0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace render {

struct Audio {
    uint32_t rate = 0;                        // Hz
    std::vector<std::vector<float>> channels; // [channel][frame]

    size_t channelCount() const { return channels.size(); }
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
    void resize(size_t nchannels, size_t nframes) { channels.assign(nchannels, std::vector<float>(nframes, 0.0f)); }
};

} // namespace render
