// A test signal for the renderer: FuMa B-format of a noise source that
// circles the listener once in the horizontal plane.
//
// A plane wave of noise s from azimuth phi (counter-clockwise, 0 ahead,
// +90 degrees to the left) encodes as W = s / sqrt 2, X = s cos phi,
// Y = s sin phi, Z = 0. phi runs from 0 to 360 degrees at a constant speed
// over the signal, so the source starts ahead, passes the left side at a
// quarter, the back at half and the right side at three quarters of it.
// s is uniform white noise of -20 dBFS RMS from a fixed seed, so every run
// writes the same samples.
#pragma once

#include <cstdint>

#include "tools/render/audio.h"

namespace render {

constexpr uint32_t kCircleNoiseRate = 48000;
constexpr double kCircleNoiseSeconds = 4.0;

// Four channels (W X Y Z) of `seconds` at `rate`.
Audio makeCircleNoise(uint32_t rate = kCircleNoiseRate, double seconds = kCircleNoiseSeconds);

} // namespace render
