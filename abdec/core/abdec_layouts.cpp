#include "abdec/core/abdec_layouts.h"

#include "abdec/vz_abdec_records.h"

namespace {

// clang-format off
constexpr int32_t C = VZ_BEAM_CENTRE, F = VZ_BEAM_FRONT, S = VZ_BEAM_SURROUND, R = VZ_BEAM_REAR,
                  U = VZ_BEAM_UPPER, L = VZ_BEAM_LOWER, W = VZ_BEAM_W, X = VZ_BEAM_X, Y = VZ_BEAM_Y,
                  Z = VZ_BEAM_Z, LFE = ABDEC_CHANNEL_LFE;

// The second-order (row 12) and third-order (row 13) sphere layouts also feed
// the re-encoding rows 14 and 15.
#define SPHERE12_AZ {-90, -90, 90, 90, -58, 58, -121, 121, 0, 0, -180, -180}
#define SPHERE12_EL {58, -58, 58, -58, 0, 0, 0, 0, 32, -32, 32, -32}
#define SPHERE12_ROLE {F | U, F | L, F | U, F | L, F, F, R, R, C | U, C | L, R | U, R | L}
#define SPHERE20_AZ \
    {-45, -45, 45, 45, -135, -135, 135, 135, -90, -90, 90, 90, -69, 69, -111, 111, 0, 0, -180, -180}
#define SPHERE20_EL {35, -35, 35, -35, 35, -35, 35, -35, 69, -69, 69, -69, 0, 0, 0, 0, 21, -21, 21, -21}
#define SPHERE20_ROLE                                                                             \
    {F | U, F | L, F | U, F | L, R | U, R | L, R | U, R | L, F | U, F | L, F | U, F | L, F, F, R, R, \
     C | U, C | L, R | U, R | L}
#define IDENTITY12 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}
#define IDENTITY20 {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}
// clang-format on

} // namespace

extern "C" {

// clang-format off
const abdec_layout output_formats[ABDEC_NLAYOUTS] = {
    /* 0: FuMa */
    {4, 4, {0, 0, -90, 0}, {0, 0, 0, 90}, {W, X, Y, Z}, {0, 1, 2, 3}},
    /* 1: AmbiX channel order */
    {4, 4, {0, 0, -90, 0}, {0, 0, 0, 90}, {W, X, Y, Z}, {0, 2, 3, 1}},
    /* 2: mono */
    {1, 1, {0}, {0}, {C}, {0}},
    /* 3: stereo */
    {2, 2, {-45, 45}, {0, 0}, {F, F}, {0, 1}},
    /* 4: quad with two LFE channels */
    {4, 6, {-45, 45, -135, 135}, {0, 0, 0, 0}, {F, F, R, R}, {0, 1, LFE, LFE, 2, 3}},
    /* 5: 5.1 */
    {5, 6, {-45, 45, 0, -135, 135}, {0, 0, 0, 0, 0}, {F, F, C, S, S}, {0, 1, 2, LFE, 3, 4}},
    /* 6: 7.1 */
    {7, 8, {-45, 45, 0, -100, 100, -150, 150}, {0, 0, 0, 0, 0, 0, 0}, {F, F, C, S, S, R, R},
     {0, 1, 2, LFE, 3, 4, 5, 6}},
    /* 7: quad plus four height */
    {8, 8, {-45, 45, -45, 45, -135, 135, -135, 135}, {0, 0, 35, 35, 0, 0, 35, 35},
     {F, F, F | U, F | U, R, R, R | U, R | U}, {0, 1, 2, 3, 4, 5, 6, 7}},
    /* 8: 5.1.2 */
    {7, 8, {-45, 45, 0, -135, 135, -45, 45}, {0, 0, 0, 0, 0, 35, 35}, {F, F, C, S, S, F | U, F | U},
     {0, 1, 2, LFE, 3, 4, 5, 6}},
    /* 9: 7.1.2 */
    {9, 10, {-45, 45, 0, -100, 100, -150, 150, -45, 45}, {0, 0, 0, 0, 0, 0, 0, 35, 35},
     {F, F, C, S, S, R, R, F | U, F | U}, {0, 1, 2, LFE, 3, 4, 5, 6, 7, 8}},
    /* 10: 5.1.4 */
    {9, 10, {-45, 45, 0, -135, 135, -45, 45, -135, 135}, {0, 0, 0, 0, 0, 35, 35, 35, 35},
     {F, F, C, S, S, F | U, F | U, S | U, S | U}, {0, 1, 2, LFE, 3, 4, 5, 6, 7, 8}},
    /* 11: 7.1.4 */
    {11, 12, {-45, 45, 0, -100, 100, -150, 150, -45, 45, -135, 135}, {0, 0, 0, 0, 0, 0, 0, 35, 35, 35, 35},
     {F, F, C, S, S, R, R, F | U, F | U, S | U, S | U}, {0, 1, 2, LFE, 3, 4, 5, 6, 7, 8, 9, 10}},
    /* 12: twelve beams on the sphere */
    {12, 12, SPHERE12_AZ, SPHERE12_EL, SPHERE12_ROLE, IDENTITY12},
    /* 13: twenty beams on the sphere */
    {20, 20, SPHERE20_AZ, SPHERE20_EL, SPHERE20_ROLE, IDENTITY20},
    /* 14: row 12's beams re-encoded to second order (9 channels) */
    {12, 9, SPHERE12_AZ, SPHERE12_EL, SPHERE12_ROLE, IDENTITY12},
    /* 15: row 13's beams re-encoded to third order (16 channels) */
    {20, 16, SPHERE20_AZ, SPHERE20_EL, SPHERE20_ROLE, IDENTITY20},
};
// clang-format on

const int32_t kFormatMapOut[ABDEC_NOUTFORMATS] = {0, 1, 2, 3, 5, 6, 8, 9, 10, 11, 0, 0};

const int32_t kChannelOrderIn[4] = {0, 1, 2, 3};

} // extern "C"
