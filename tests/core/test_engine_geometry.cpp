// Beam geometry against closed forms: azimuths from the width rule, rotation,
// tilt and elevation (with the lean over the zenith), the beam queries for the
// display, the orientation matrix and the renderer's opposite cardioid pairs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "tests/core/engine_fixture.h"
#include "tests/core/engine_signals.h"
#include "tests/core/frame_fixture.h"
#include "tests/support/flush_denormals.h"

using enginetest::Engine;
using frametest::Core;

namespace {

constexpr double kDeg = enginetest::kPi / 180.0;
constexpr int F = VZ_BEAM_FRONT, C = VZ_BEAM_CENTRE, S = VZ_BEAM_SURROUND, R = VZ_BEAM_REAR, U = VZ_BEAM_UPPER;

// Difference of two angles in degrees, wrapped into -180..180.
double angleDiff(double a, double b) {
    double d = std::fmod(a - b, 360.0);
    if (d > 180.0) d -= 360.0;
    if (d < -180.0) d += 360.0;
    return d;
}

using ConfigEdit = std::function<void(vz_abdec_config&)>;

} // namespace

TEST(Geometry, AzimuthsFromTheWidthRule) {
    struct Row {
        const char* what;
        int outformat;
        ConfigEdit edit;
        std::vector<int> roles;
        std::vector<double> azimuth;
        // clang-format off
    } rows[] = {
        {"FuMa", VZ_OUT_FUMA, [](vz_abdec_config& c) { c.global_rotation = 30; }, {VZ_BEAM_W, VZ_BEAM_X, VZ_BEAM_Y, VZ_BEAM_Z},
         {0, 0, 0, 0}},
        {"AmbiX", VZ_OUT_AMBIX, {}, {VZ_BEAM_W, VZ_BEAM_X, VZ_BEAM_Y, VZ_BEAM_Z}, {0, 0, 0, 0}},
        {"mono", VZ_OUT_MONO, {}, {C}, {0}},
        {"stereo", VZ_OUT_STEREO, {}, {F, F}, {-45, 45}},
        {"5.1", VZ_OUT_5_1, {}, {F, F, C, S, S}, {-45, 45, 0, -135, 135}},
        {"5.1 rotated 10", VZ_OUT_5_1, [](vz_abdec_config& c) { c.global_rotation = 10; }, {F, F, C, S, S},
         {-35, 55, 10, -125, 145}},
        {"7.1 preset widths 140/60", VZ_OUT_7_1, {}, {F, F, C, S, S, R, R}, {-45, 45, 0, -110, 110, -150, 150}},
        {"5.1 lr_width 180", VZ_OUT_5_1, [](vz_abdec_config& c) { c.lr_width = 180; }, {F, F, C, S, S},
         {-90, 90, 0, -135, 135}},
        {"5.1 lsrs_width 0", VZ_OUT_5_1, [](vz_abdec_config& c) { c.lsrs_width = 0; }, {F, F, C, S, S},
         {-45, 45, 0, 180, 180}},
        {"5.1 tilts leave azimuths", VZ_OUT_5_1,
         [](vz_abdec_config& c) {
             c.lr_tilt = 120;
             c.lsrs_tilt = -150;
             c.global_elevation = 40;
         },
         {F, F, C, S, S}, {-45, 45, 0, -135, 135}},
        {"7.1.4 rotated -170", VZ_OUT_7_1_4, [](vz_abdec_config& c) { c.global_rotation = -170; },
         {F, F, C, S, S, R, R, F | U, F | U, S | U, S | U},
         {145, -125, -170, 80, -60, 40, -20, 145, -125, 55, -35}},
        {"5.1.2 widths 60/170", VZ_OUT_5_1_2,
         [](vz_abdec_config& c) {
             c.flufru_width = 60;
             c.lsrs_width = 170;
         },
         {F, F, C, S, S, F | U, F | U}, {-45, 45, 0, -95, 95, -30, 30}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engine e(row.outformat, 48000, VZ_IN_AFORMAT, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
            if (row.edit) row.edit(c);
        });
        vz_abdec_beamid ids[20];
        vz_abdec_beamdir dirs[20];
        for (auto& d : dirs) d.reserved = -7.0f;
        for (auto& id : ids) id.reserved[0] = id.reserved[1] = -7;
        ASSERT_EQ(vz_abdec_beamids(e.handle, &e.setup, &e.config, ids, dirs), (int)row.azimuth.size());
        for (size_t i = 0; i < row.azimuth.size(); ++i) {
            EXPECT_EQ(ids[i].role, row.roles[i]) << "beam " << i;
            EXPECT_NEAR(angleDiff(dirs[i].azimuth, row.azimuth[i]), 0.0, 1e-4) << "beam " << i;
            EXPECT_GE(dirs[i].azimuth, -180.0f);
            EXPECT_LE(dirs[i].azimuth, 180.0f);
            // B-format channels have no direction at all.
            if (row.roles[i] >= VZ_BEAM_W) {
                EXPECT_EQ(dirs[i].azimuth, 0.0f);
                EXPECT_EQ(dirs[i].circleangle, 0.0f);
            }
            EXPECT_EQ(dirs[i].reserved, -7.0f);
            EXPECT_EQ(ids[i].reserved[0], -7);
            EXPECT_EQ(ids[i].reserved[1], -7);
        }
    }
}

// The state's beam directions (radians, clockwise azimuth) and what the
// display is told: the circle angle is t + elevation for centre and front
// beams and 180 - (t - elevation) for surround and rear beams.
TEST(Geometry, TiltElevationAndTheLeanOverTheZenith) {
    struct Beam {
        int index;
        double azimuth, elevation, circleangle; // degrees; circleangle as reported
    };
    struct Row {
        const char* what;
        int outformat;
        std::function<void(abdec_apiparams&)> edit;
        std::vector<Beam> beams;
    } rows[] = {
        {"5.1 tilt 30, elevation 20",
         VZ_OUT_5_1,
         [](abdec_apiparams& p) {
             p.lr_tilt = 30;
             p.elevation = 20;
         },
         {{0, -45, 50, 50}, {1, 45, 50, 50}, {2, 0, 20, 20}, {3, -135, -20, -160}, {4, 135, -20, -160}}},
        {"5.1 front tilt 120",
         VZ_OUT_5_1,
         [](abdec_apiparams& p) { p.lr_tilt = 120; },
         {{0, 135, 60, 120}, {1, -135, 60, 120}, {2, 0, 0, 0}, {3, -135, 0, 180}}},
        {"7.1 rear tilt 150",
         VZ_OUT_7_1,
         [](abdec_apiparams& p) { p.rlsrrs_tilt = 150; },
         {{5, 30, 30, 30}, {6, -30, 30, 30}, {3, -110, 0, 180}}},
        {"7.1.4 elevation 10",
         VZ_OUT_7_1_4,
         [](abdec_apiparams& p) { p.elevation = 10; },
         {{0, -45, 10, 10}, {5, -150, -10, -170}, {7, -45, 45, 45}, {9, -135, 25, 155}, {10, 135, 25, 155}}},
        {"5.1 rotation 100 with tilt 30",
         VZ_OUT_5_1,
         [](abdec_apiparams& p) {
             p.rotation = 100;
             p.lr_tilt = 30;
         },
         {{0, 55, 30, 30}, {1, 145, 30, 30}, {4, -125, 0, 180}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Core core(row.outformat, 48000, VZ_IN_FUMA);
        ASSERT_EQ(core.code, 0);
        row.edit(core.p);
        core.update();
        vz_abdec_beamid ids[20];
        vz_abdec_beamdir dirs[20];
        abdec_beamids(core.st, &core.p, ids, dirs);
        for (const Beam& b : row.beams) {
            SCOPED_TRACE(testing::Message() << "beam " << b.index);
            EXPECT_NEAR(angleDiff(core.st->azimuth[b.index] / kDeg, b.azimuth), 0.0, 1e-4);
            EXPECT_NEAR(core.st->elevations[b.index] / kDeg, b.elevation, 1e-4);
            EXPECT_NEAR(angleDiff(dirs[b.index].circleangle, b.circleangle), 0.0, 1e-4);
        }
    }
    // The display keeps the untilted azimuth of a beam that leans over.
    Core core(VZ_OUT_5_1, 48000, VZ_IN_FUMA);
    core.p.lr_tilt = 120;
    core.update();
    vz_abdec_beamid ids[20];
    vz_abdec_beamdir dirs[20];
    abdec_beamids(core.st, &core.p, ids, dirs);
    EXPECT_NEAR(dirs[0].azimuth, -45.0, 1e-4);
    EXPECT_NEAR(dirs[1].azimuth, 45.0, 1e-4);
}

// One polar point per beam: first-order patterns, the beamformer's narrowed
// shape max(0, (1 + cos) / 2 - p (1 - cos) / 2), logarithmic radii, and the
// W / Z scales of the B-format layout.
TEST(Geometry, BeamResponses) {
    struct Row {
        const char* what;
        int outformat;
        int bf;
        int beam;
        float angle, logrange;
        double x, y; // expected point, x front, y right
        float rotation = 0;
    };
    const double r45 = std::sqrt(0.5);
    const double c30 = 2.0 * std::cos(30.0 * kDeg) - 1.0; // beam width 1: pattern 3
    const float tenth = (float)(std::acos(0.1) / kDeg);   // X's figure-of-eight is 0.1 here
    const Row rows[] = {
        {"W circle", VZ_OUT_FUMA, 0, 0, 0, 0, 0.7071, 0},
        {"W circle at 200", VZ_OUT_FUMA, 0, 0, 200, 0, 0.7071 * std::cos(200 * kDeg), 0.7071 * std::sin(200 * kDeg)},
        {"X front lobe", VZ_OUT_FUMA, 0, 1, 0, 0, 1, 0},
        {"X back lobe", VZ_OUT_FUMA, 0, 1, 180, 0, -1, 0},
        {"X null", VZ_OUT_FUMA, 0, 1, 90, 0, 0, 0},
        {"Y lobe on the left", VZ_OUT_FUMA, 0, 2, 0, 0, 0, -1},
        {"Y other lobe", VZ_OUT_FUMA, 0, 2, 180, 0, 0, 1},
        {"Z circle", VZ_OUT_FUMA, 0, 3, 60, 0, 0.25 * std::cos(60 * kDeg), 0.25 * std::sin(60 * kDeg)},
        {"B-format ignores beamforming", VZ_OUT_FUMA, 1, 1, 180, 0, -1, 0},
        {"cardioid L on axis", VZ_OUT_5_1, 0, 0, 0, 0, r45, -r45},
        {"cardioid R at 90", VZ_OUT_5_1, 0, 1, 90, 0, 0.5 * std::cos(135 * kDeg), 0.5 * std::sin(135 * kDeg)},
        {"cardioid Rs behind its axis", VZ_OUT_5_1, 0, 4, 180, 0, 0, 0},
        {"narrowed L on axis", VZ_OUT_5_1, 1, 0, 0, 0, r45, -r45},
        {"narrowed L at 30", VZ_OUT_5_1, 1, 0, 30, 0, c30 * std::cos(-15 * kDeg), c30 * std::sin(-15 * kDeg)},
        {"narrowed L at -30", VZ_OUT_5_1, 1, 0, -30, 0, c30 * std::cos(-75 * kDeg), c30 * std::sin(-75 * kDeg)},
        {"narrowed L at 60", VZ_OUT_5_1, 1, 0, 60, 0, 0, 0},
        {"narrowed L at 120", VZ_OUT_5_1, 1, 0, 120, 0, 0, 0},
        {"log: -20 dB to 0.6", VZ_OUT_FUMA, 0, 1, tenth, 1, 0.6 * std::cos(tenth * kDeg), 0.6 * std::sin(tenth * kDeg)},
        {"log range capped at 1", VZ_OUT_FUMA, 0, 1, tenth, 3, 0.6 * std::cos(tenth * kDeg),
         0.6 * std::sin(tenth * kDeg)},
        {"log range 0.5: -20 dB to 0.2", VZ_OUT_FUMA, 0, 1, tenth, 0.5f, 0.2 * std::cos(tenth * kDeg),
         0.2 * std::sin(tenth * kDeg)},
        {"log: below -50 dB to 0", VZ_OUT_FUMA, 0, 1, 89.9f, 1, 0, 0},
        {"log: full level stays 1", VZ_OUT_5_1, 0, 2, 0, 1, 1, 0},
        {"log W scaled after", VZ_OUT_FUMA, 0, 0, 90, 1, 0, 0.7071},
        {"rotation turns the curve", VZ_OUT_5_1, 0, 2, 0, 0, std::cos(30 * kDeg), std::sin(30 * kDeg), 30},
        {"rotation turns L onto the front", VZ_OUT_5_1, 0, 0, 0, 0, 1, 0, 45},
        {"rotation turns L's side", VZ_OUT_5_1, 0, 0, 45, 0, (0.5 + 0.5 * r45) * r45, (0.5 + 0.5 * r45) * r45, 45},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Engine e(row.outformat, 48000, VZ_IN_AFORMAT, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
            c.bf_on = row.bf;
            c.lr_beamwidth = 1;
            c.global_rotation = row.rotation;
        });
        vz_abdec_beampoint pts[20];
        for (auto& p : pts) p.z = -7.0f;
        ASSERT_EQ(vz_abdec_beamresponses(e.handle, &e.setup, &e.config, pts, row.logrange, row.angle), e.setup.nbeams);
        EXPECT_NEAR(pts[row.beam].x, row.x, 2e-5);
        EXPECT_NEAR(pts[row.beam].y, row.y, 2e-5);
        for (int i = 0; i < e.setup.nbeams; ++i) EXPECT_EQ(pts[i].z, 0.0f);
    }
}

// The orientation correction turns the field by yaw about the vertical axis
// (counter-clockwise seen from above) and then by pitch about the left-right
// axis. A unit signal on one B-format component comes out on the others.
TEST(Geometry, OrientationMatrixTurnsTheField) {
    struct Row {
        float yaw, pitch;
        double in[3];  // X Y Z of the input
        double out[3]; // X Y Z expected
    } rows[] = {
        {90, 0, {0, 1, 0}, {-1, 0, 0}}, // a source at the left comes from behind
        {90, 0, {1, 0, 0}, {0, 1, 0}},  // the front turns to the left
        {-90, 0, {0, 1, 0}, {1, 0, 0}},
        {180, 0, {1, 0, 0}, {-1, 0, 0}},
        {0, 90, {1, 0, 0}, {0, 0, -1}},
        {0, 90, {0, 0, 1}, {1, 0, 0}},
        {0, 90, {0, 1, 0}, {0, 1, 0}},
        {90, 90, {0, 1, 0}, {0, 0, 1}}, // yaw first: left to back, then pitch: back to up
        {30, 0, {1, 0, 0}, {std::cos(30 * kDeg), std::sin(30 * kDeg), 0}},
    };
    testsupport::ScopedFlushDenormals ftz;
    const int n = 9600;
    const std::vector<float> s = enginetest::monoNoise(n, 51, 0.4f);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "yaw " << row.yaw << " pitch " << row.pitch << " in (" << row.in[0] << ", "
                                        << row.in[1] << ", " << row.in[2] << ")");
        Engine e(VZ_OUT_FUMA, 48000, VZ_IN_FUMA, 512, [&](vz_abdec_setup&, vz_abdec_config& c) {
            c.mic_yaw = row.yaw;
            c.mic_pitch = row.pitch;
        });
        enginetest::Signal in(4, s);
        for (int c = 0; c < 3; ++c)
            for (float& v : in[c + 1]) v = (float)(v * row.in[c]);
        enginetest::Signal out = e.run(in, 480);
        const int L = e.setup.latency;
        EXPECT_LE(enginetest::maxDeviation(out[0], s, 1.0, L, L, n), 1e-5) << "W";
        for (int c = 0; c < 3; ++c)
            EXPECT_LE(enginetest::maxDeviation(out[c + 1], s, row.out[c], L, L, n), 1e-5) << "component " << c;
    }
}

// With beamforming each beam is made of a front cardioid along the beam and
// a back cardioid pointing exactly the opposite way, for every layout and
// any rotation or tilt (also where the opposite azimuth lies beyond 180).
TEST(Geometry, CardioidPairsPointOppositeWays) {
    struct Setting {
        const char* what;
        std::function<void(abdec_apiparams&)> edit;
    } settings[] = {
        {"defaults", [](abdec_apiparams&) {}},
        {"rotation 170", [](abdec_apiparams& p) { p.rotation = 170; }},
        {"rotation -135, elevation 30",
         [](abdec_apiparams& p) {
             p.rotation = -135;
             p.elevation = 30;
         }},
        {"tilts over the zenith",
         [](abdec_apiparams& p) {
             p.lr_tilt = 120;
             p.lsrs_tilt = -60;
             p.rlsrrs_tilt = 100;
             p.flufru_tilt = 80;
         }},
    };
    auto unit = [](float az, float el) {
        return enginetest::Vec3{std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    };
    for (int out = VZ_OUT_MONO; out <= VZ_OUT_7_1_4; ++out) {
        for (const Setting& s : settings) {
            SCOPED_TRACE(testing::Message() << "outformat " << out << ", " << s.what);
            Core core(out, 48000, VZ_IN_AFORMAT);
            ASSERT_EQ(core.code, 0);
            core.p.flags |= ABDEC_FLAG_BEAMFORMING;
            s.edit(core.p);
            core.update();
            for (int i = 0; i < core.st->nbeams; ++i) {
                const vz_b2a_state& pair = core.st->pairs[i];
                const enginetest::Vec3 front = unit(pair.azimuth[0], pair.elevation[0]);
                const enginetest::Vec3 back = unit(pair.azimuth[1], pair.elevation[1]);
                // The renderer's azimuths are counter-clockwise: the beam at -a_i.
                const enginetest::Vec3 beam = unit(-core.st->azimuth[i], core.st->elevations[i]);
                EXPECT_NEAR(enginetest::dot(front, back), -1.0, 1e-6) << "beam " << i;
                EXPECT_NEAR(enginetest::dot(front, beam), 1.0, 1e-6) << "beam " << i;
                EXPECT_EQ(pair.pattern[0], 0.5f);
                EXPECT_EQ(pair.pattern[1], 0.5f);
            }
        }
    }
}
