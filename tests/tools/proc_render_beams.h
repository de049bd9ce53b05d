// The beams of the processor's 7.1.4 output with every parameter at its
// default, in output channel order (LFE, channel 3, has no beam), worked out
// from the parameter meanings rather than from the engine:
//
//   width w = 180 x value degrees, a front pair at +-w/2, a surround or rear
//   pair at +-(180 - w/2); tilt = 180 x value - 90 degrees; the centre at
//   0/0. LeftRightWidth 0.5 -> L/R at -+45; LsRsWidth 1.0 -> Ls/Rs at -+90;
//   RlsRrsWidth 0.5 -> Rls/Rrs at -+135, RlsRrsTilt 0.25 -> -45; FluFruWidth
//   0.335 -> 60 whole degrees -> Flu/Fru at -+30, FluFruTilt 0.75 -> 45;
//   RluRruWidth 0.335 -> Rlu/Rru at -+150, RluRruTilt 0.75 -> 45.
//
// Azimuths clockwise-positive (negative = left), elevations upwards.
// Every pattern parameter defaults to 0.75, which a loudspeaker format
// turns into the engine pattern (1 - 0.75) x 0.25 + 0.25 = 0.3125: a beam's
// gain towards a source at angle g from its axis is |p + (1 - p) cos g|.
#pragma once

#include <cmath>
#include <cstring>

namespace procrendertest {

struct Beam {
    const char* role;
    int channel; // in the 7.1.4 output
    double azimuth, elevation;
};

constexpr double kDefaultPattern = 0.3125;
constexpr int kLfeChannel714 = 3;

inline const Beam (&beams714())[11] {
    static const Beam kBeams[11] = {
        {"L", 0, -45, 0},   {"R", 1, 45, 0},       {"C", 2, 0, 0},       {"Ls", 4, -90, 0},
        {"Rs", 5, 90, 0},   {"Rls", 6, -135, -45}, {"Rrs", 7, 135, -45}, {"Flu", 8, -30, 45},
        {"Fru", 9, 30, 45}, {"Rlu", 10, -150, 45}, {"Rru", 11, 150, 45},
    };
    return kBeams;
}

inline const Beam* beamByRole(const char* role) {
    for (const Beam& b : beams714())
        if (std::strcmp(b.role, role) == 0) return &b;
    return nullptr;
}

// The angle between two directions, in radians, from their unit vectors.
inline double angleBetween(double az1, double el1, double az2, double el2) {
    const double d = 3.14159265358979323846 / 180.0;
    const double a[3] = {std::cos(az1 * d) * std::cos(el1 * d), -std::sin(az1 * d) * std::cos(el1 * d),
                         std::sin(el1 * d)};
    const double b[3] = {std::cos(az2 * d) * std::cos(el2 * d), -std::sin(az2 * d) * std::cos(el2 * d),
                         std::sin(el2 * d)};
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::acos(dot > 1.0 ? 1.0 : (dot < -1.0 ? -1.0 : dot));
}

} // namespace procrendertest
