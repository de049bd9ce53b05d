// Signal levels for the renderer's reports: peak and RMS per channel, in
// dBFS relative to a full-scale value of 1.0 (so a full-scale square wave
// reads 0 dBFS RMS and a full-scale sine -3.01 dBFS).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/render/audio.h"

namespace render {

struct Level {
    double peak = 0.0; // largest |x|
    double rms = 0.0;  // sqrt(mean x^2)
};

// Level of samples [begin, end) of every channel.
std::vector<Level> measureLevels(const Audio& audio, size_t begin, size_t end);

// 20 log10(x), or -infinity for 0.
double toDbfs(double x);

// "-12.34", or "-inf" for silence, right-aligned in `width` characters.
std::string formatDbfs(double x, int width);

// The name of output channel `channel` in the engine's order for
// `outformat` ("L", "LFE", "W", ...), or "ch<k>" where the code is unknown.
std::string outputChannelName(int outformat, int channel);

} // namespace render
