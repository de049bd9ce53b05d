// The processor renderer's test scene: four steady sine sources recorded by
// an ideal tetrahedral microphone, as the microphone's four capsule signals
// (A-format).
//
// Capsules, x to the front, y to the left, z up, in the order the engine
// reads them: 1 front-left-up (1, 1, 1), 2 front-right-down (1, -1, -1),
// 3 back-left-down (-1, 1, -1), 4 back-right-up (-1, -1, 1), each u_i the
// normalised direction. A capsule is an ideal cardioid: a plane wave s from
// direction d gives s (1 + u_i . d) / 2 on capsule i, and the capsules sum
// the waves of all sources.
//
// The sources sit where a default 7.1.4 set-up of the plug-in points four of
// its beams (engine angles: azimuth clockwise-positive, negative = left;
// elevation positive upwards), each a sine of amplitude 0.1 at a frequency
// of its own, so a spectrum of any output channel shows how much of each
// source that channel picks up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/render/audio.h"

namespace procrender {

struct SceneSource {
    double frequency; // Hz
    double azimuth;   // degrees, clockwise-positive (negative = left)
    double elevation; // degrees, positive upwards
    const char* beam; // the 7.1.4 channel aimed at it by default
};

constexpr uint32_t kSceneRate = 48000; // Hz
constexpr double kSceneSeconds = 4.0;
constexpr double kSceneAmplitude = 0.1; // peak of every sine
constexpr size_t kSceneSourceCount = 4;

// 500 Hz at C, 800 Hz at Ls, 1250 Hz at Rrs, 2000 Hz at Flu.
const SceneSource* sceneSources();

// The unit vector (x front, y left, z up) of an engine direction.
void directionVector(double azimuthDeg, double elevationDeg, double v[3]);

// The normalised direction of capsule `capsule` (0..3).
void capsuleDirection(int capsule, double u[3]);

// Four capsule channels of `seconds` at `rate`; every sine starts at phase 0.
render::Audio makeScene(uint32_t rate = kSceneRate, double seconds = kSceneSeconds);

} // namespace procrender
