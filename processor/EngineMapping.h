// How plain parameter values become the engine's configuration fields.
//
// All arithmetic is single precision in the order written, so that a value
// always gives the same field bit for bit. Angles are degrees. Rounding to
// whole degrees goes to the nearest integer with halves upwards: 1.5e-8 is
// added in double precision before rounding to nearest (ties to even), which
// lifts exact halves over the tie.
#pragma once

namespace EngineMapping
{
// Nearest whole number, halves upwards.
float wholeDegrees (float degrees);

// d + 180 below 0, else d - 180, rounded to a whole degree: an angle d in
// -180..180 becomes its opposite direction in -180..179.
float wrapDegrees (float degrees);

// Rotation, plain 0..1: 360 x v brought into -180..180.
float rotationDegrees (float value);
// Elevation, plain 0..1: 360 x (1 - v) brought into -180..180.
float elevationDegrees (float value);

// True for the two formats whose patterns span the full range (Mono,
// Stereo); the others keep between cardioid and omni.
bool usesFullPatternRange (int outFormat);
// Pattern field (1 omni, 0.5 cardioid, 0 figure-of-eight) for a polar
// parameter: 1 - v for Mono and Stereo, else (1 - v) x 0.25 + 0.25.
float patternFor (float value, int outFormat);

// Width, plain 0..1: 180 x v in whole degrees.
float widthDegrees (float value);
// LeftRight and FluFru tilt, plain 0..1: (v - 0.5) x 180.
float frontTiltDegrees (float value);
// LsRs, RlsRrs and RluRru tilt, plain 0..1: (180 x v + 180) - 270.
float sideTiltDegrees (float value);

// Input trim, plain 0..1 for -30..+10 dB, as a linear gain.
float trimGain (float value);
} // namespace EngineMapping
