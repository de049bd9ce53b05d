// Engine records, presets and configuration clamping.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "abdec/core/vz_abdec_clamp.h"
#include "abdec/vz_abdec_QUON.h"

// The records are an interface: their widths and field order are fixed.
static_assert(sizeof(vz_abdec_setup) == 52, "setup is 13 words");
// 59 words of 4 bytes make 236, which is also the number of rows kFields must have.
static_assert(sizeof(vz_abdec_config) == 236, "config is 59 words");
static_assert(sizeof(vz_abdec_beamid) == 12 && sizeof(vz_abdec_beamdir) == 12 && sizeof(vz_abdec_beampoint) == 12,
              "beam records are 3 words");
static_assert(sizeof(vz_abdec_diagnostics) == 580, "diagnostics are 145 floats");
// 52 + 236 = 288, so there is no padding between or after the two records.
static_assert(sizeof(vz_abdec_preset) == 288, "a preset is setup + config");
static_assert(offsetof(vz_abdec_config, lim_threshold) == 232, "last config word");
// The word numbers in these messages count from one, the offsets from zero: word 31 starts at byte
// 120.
static_assert(offsetof(vz_abdec_config, spare_flag) == 30 * 4, "word 31");
static_assert(offsetof(vz_abdec_config, bf_on) == 42 * 4, "word 43");
static_assert(offsetof(vz_abdec_setup, tail) == 48, "last setup word");
static_assert(offsetof(vz_abdec_diagnostics, circlehist) == 72 * 4, "circle histogram at 72");
// The circle histogram fills floats 72 to 143, and this single float at byte 576 ends the 580-byte
// record.
static_assert(offsetof(vz_abdec_diagnostics, diffuse) == 144 * 4, "diffuse at 144");

namespace {

// One config word as the tests see it. The flag member says whether the word is read as int32_t or
// as float, and p0 is both the preset-0 value and what a non-finite float must be replaced with.
struct Field {
    const char* name;
    size_t offset;
    bool flag;
    float lo, hi, p0;
};

// clang-format off
#define F(n, lo, hi, p0) {#n, offsetof(vz_abdec_config, n), false, lo, hi, p0}
// Name and offset come from the same token, so a row can't label one field and test another.
#define B(n, p0) {#n, offsetof(vz_abdec_config, n), true, 0, 1, p0}

// Ranges and preset-0 values as the interface documents them.
const Field kFields[] = {
    B(mic_phasealign, 1), B(mic_horizontal, 0), B(mic_inverted, 0),
    F(mic_yaw, -180, 180, 0), F(mic_pitch, -180, 180, 0),
    F(global_rotation, -180, 180, 0), F(global_elevation, -180, 180, 0),
    F(c_polar, 0, 1, 0.5f), F(c_gain, -10, 10, 0), B(c_mute, 0),
    F(lr_tilt, -180, 180, 0), F(lr_polar, 0, 1, 0.5f), F(lr_width, 0, 180, 90), F(lr_gain, -10, 10, 0),
    B(lr_mute, 0),
    F(lsrs_tilt, -180, 180, 0), F(lsrs_polar, 0, 1, 0.5f), F(lsrs_width, 0, 180, 90),
    F(lsrs_gain, -10, 10, 0), B(lsrs_mute, 0),
    F(flufru_tilt, -180, 180, 35), F(flufru_polar, 0, 1, 0.5f), F(flufru_width, 0, 180, 90),
    F(flufru_gain, -10, 10, 0), B(flufru_mute, 0),
    F(rlurru_tilt, -180, 180, 35), F(rlurru_polar, 0, 1, 0.5f), F(rlurru_width, 0, 180, 90),
    F(rlurru_gain, -10, 10, 0), B(rlurru_mute, 0),
    B(spare_flag, 1),
    F(rlsrrs_tilt, -180, 180, 0), F(rlsrrs_polar, 0, 1, 0.5f), F(rlsrrs_width, 0, 180, 90),
    F(rlsrrs_gain, -10, 10, 0), B(rlsrrs_mute, 0),
    B(rlsrrs_delayon, 0), F(rlsrrs_delay, 0, 100, 20),
    B(rlsrrs_shelfon, 0), F(rlsrrs_shelffreq, 2, 20, 6), F(rlsrrs_shelfgain, -20, 0, -3),
    F(lfe_gain, -20, 20, 0),
    B(bf_on, 0),
    F(c_beamwidth, 0, 1, 1), F(lr_beamwidth, 0, 1, 1), F(lsrs_beamwidth, 0, 1, 1),
    F(flufru_beamwidth, 0, 1, 1), F(rlurru_beamwidth, 0, 1, 1), F(rlsrrs_beamwidth, 0, 1, 1),
    F(bf_directgain, -10, 10, 0), F(bf_diffusegain, -10, 10, 0),
    B(band_filter, 0), F(band_low, 0, 24000, 100), F(band_high, 0, 24000, 10000),
    B(comp_on, 0), F(comp_makeup, 0, 20, 0), F(comp_threshold, -30, 0, -6),
    B(lim_on, 0), F(lim_threshold, -20, 0, -3),
};
// clang-format on
#undef F
#undef B

static_assert(sizeof kFields / sizeof kFields[0] == 59, "59 fields");

// These accessors reach a field by byte offset. Copying with memcpy avoids reading the record
// through a pointer of another type and keeps the exact bits, which matters for NaN.
float getFloat(const vz_abdec_config& c, const Field& f) {
    float v;
    std::memcpy(&v, reinterpret_cast<const char*>(&c) + f.offset, 4);
    return v;
}
int32_t getInt(const vz_abdec_config& c, const Field& f) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const char*>(&c) + f.offset, 4);
    return v;
}
void setFloat(vz_abdec_config& c, const Field& f, float v) {
    std::memcpy(reinterpret_cast<char*>(&c) + f.offset, &v, 4);
}
void setInt(vz_abdec_config& c, const Field& f, int32_t v) {
    std::memcpy(reinterpret_cast<char*>(&c) + f.offset, &v, 4);
}
// Stricter than ==: it tells -0 from +0, and it lets a NaN match an identical NaN.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

// The setup record is filled and dropped; it is passed because the call refuses a null one.
vz_abdec_config preset0() {
    vz_abdec_setup s;
    vz_abdec_config c;
    EXPECT_EQ(vz_abdec_defaultconfig(&s, &c, 0), 0);
    return c;
}

// Holds only the values in which presets differ. storedPhasealign is what the preset table
// contains, not what a caller receives.
struct PresetRow {
    int outformat, nout, nbeams;
    float histres;
    int storedPhasealign;
    float lsrsWidth, rlsrrsWidth;
    int bfOn;
    float bfDiffuseGain;
    const char* name;
};

// From 5.1 upwards nout is one more than nbeams, as in 6 outputs for 5 beams.
const PresetRow kPresets[10] = {
    {0, 4, 4, 10, 0, 90, 90, 0, 0, "B-format FuMa"}, {1, 4, 4, 10, 0, 90, 90, 0, 0, "B-format AmbiX"},
    {2, 1, 1, 10, 0, 90, 90, 1, 0, "Mono"},          {3, 2, 2, 10, 0, 90, 90, 1, 2, "Stereo"},
    {4, 6, 5, 10, 0, 90, 90, 1, 2, "5.1"},           {5, 8, 7, 10, 0, 140, 60, 1, 2, "7.1"},
    {6, 8, 7, 5, 0, 90, 90, 1, 2, "5.1 + 2H"},       {7, 10, 9, 5, 0, 140, 60, 1, 2, "7.1 + 2H"},
    {8, 10, 9, 10, 1, 90, 90, 1, 2, "5.1 + 4H"},     {9, 12, 11, 10, 1, 140, 60, 1, 2, "7.1 + 4H"},
};

} // namespace

TEST(Presets, EveryPresetIsPresetZeroPlusItsOverrides) {
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        const PresetRow& row = kPresets[i];
        vz_abdec_setup s;
        vz_abdec_config c;
        ASSERT_EQ(vz_abdec_defaultconfig(&s, &c, i), 0);

        EXPECT_EQ(s.samplerate, 48000.0f);
        EXPECT_EQ(s.blocksize, 480);
        EXPECT_EQ(s.histres, row.histres);
        EXPECT_EQ(s.informat, 0);
        EXPECT_EQ(s.outformat, row.outformat);
        EXPECT_EQ(s.framesize, 480);
        EXPECT_EQ(s.fftsize, 1024);
        EXPECT_EQ(s.nin, 4);
        EXPECT_EQ(s.nout, row.nout);
        EXPECT_EQ(s.nbeams, row.nbeams);
        EXPECT_EQ(s.nbins, 0);
        EXPECT_EQ(s.latency, 0);
        EXPECT_EQ(s.tail, 0);

        // The stored flag never reaches the caller: capsule input gets alignment.
        EXPECT_EQ(vz_presets[i].config.mic_phasealign, row.storedPhasealign);
        EXPECT_EQ(c.mic_phasealign, 1);

        for (const Field& f : kFields) {
            SCOPED_TRACE(f.name);
            std::string n = f.name;
            if (n == "mic_phasealign") continue;
            // Starts from the preset-0 value and lets the row replace it for four fields. Preset
            // 5, for instance, expects widths of 140 and 60, bf_on 1 and a diffuse gain of 2,
            // while the other 54 fields compared here keep their preset-0 values.
            float expect = f.p0;
            if (n == "lsrs_width") expect = row.lsrsWidth;
            if (n == "rlsrrs_width") expect = row.rlsrrsWidth;
            if (n == "bf_on") expect = float(row.bfOn);
            if (n == "bf_diffusegain") expect = row.bfDiffuseGain;
            // Flags have to be read as integers: the bits of integer 1 are not those of 1.0f.
            if (f.flag)
                EXPECT_EQ(getInt(c, f), int32_t(expect));
            else
                EXPECT_TRUE(sameBits(getFloat(c, f), expect)) << getFloat(c, f) << " vs " << expect;
        }
        EXPECT_STREQ(default_preset_names[i], row.name);
    }
}

TEST(Presets, OutOfRangeIndexTouchesNothing) {
    // -1 and 10 are the nearest indices outside 0 to 9; the two extremes catch arithmetic done on
    // the index before it is checked.
    for (int preset : {-1, 10, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(preset);
        vz_abdec_setup s;
        vz_abdec_config c;
        // Filling with a non-zero pattern makes a stray clear visible, and using a different one
        // for each record also exposes a copy between them.
        std::memset(&s, 0xA5, sizeof s);
        std::memset(&c, 0x5A, sizeof c);
        vz_abdec_setup s0 = s;
        vz_abdec_config c0 = c;
        EXPECT_EQ(vz_abdec_defaultconfig(&s, &c, preset), VZ_ERR_INDEX);
        EXPECT_EQ(std::memcmp(&s, &s0, sizeof s), 0);
        EXPECT_EQ(std::memcmp(&c, &c0, sizeof c), 0);
    }
}

TEST(Presets, NullRecordIsRefused) {
    vz_abdec_setup s;
    vz_abdec_config c;
    // The config gets a known pattern so that a write made before the null setup is noticed. The
    // setup stays uninitialised and is therefore not compared.
    std::memset(&c, 0x5A, sizeof c);
    vz_abdec_config c0 = c;
    EXPECT_EQ(vz_abdec_defaultconfig(nullptr, &c, 0), VZ_ERR_INVALID);
    EXPECT_EQ(vz_abdec_defaultconfig(&s, nullptr, 0), VZ_ERR_INVALID);
    EXPECT_EQ(std::memcmp(&c, &c0, sizeof c), 0);
}

TEST(Clamp, PresetZeroIsInRange) {
    vz_abdec_config c = preset0();
    vz_abdec_config before = c;
    EXPECT_EQ(vz_abdec_clamp_config(&c), 0);
    EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);
}

// One field at a time, every other field at its preset-0 value.
TEST(Clamp, EveryFieldBoundsAndNonFiniteValues) {
    const float inf = INFINITY;
    int floats = 0;
    for (const Field& f : kFields) {
        SCOPED_TRACE(f.name);
        vz_abdec_config c = preset0();
        if (f.flag) {
            // A flag is clamped as a number, not tested for truth: -1 becomes 0, while 7 becomes
            // 1.
            struct {
                int32_t in, out;
            } cases[] = {{-1, 0}, {INT_MIN, 0}, {0, 0}, {1, 1}, {2, 1}, {7, 1}, {INT_MAX, 1}};
            for (auto cs : cases) {
                setInt(c, f, cs.in);
                vz_abdec_clamp_config(&c);
                EXPECT_EQ(getInt(c, f), cs.out) << "from " << cs.in;
            }
            continue;
        }
        ++floats;
        // For lr_width, with range 0 to 180 and preset value 90, -1 gives 0 and 181 gives 180,
        // while the float just below 180 must survive untouched. Infinity is not treated as a very
        // large number: 1e30 gives 180, but infinity gives 90, as NaN does.
        struct {
            float in, out;
        } cases[] = {
            {f.lo - 1.0f, f.lo},
            {f.hi + 1.0f, f.hi},
            {-1e30f, f.lo},
            {1e30f, f.hi},
            {std::nextafterf(f.lo, -inf), f.lo},
            {std::nextafterf(f.hi, inf), f.hi},
            {f.lo, f.lo},
            {f.hi, f.hi},
            {std::nextafterf(f.lo, inf), std::nextafterf(f.lo, inf)},
            {std::nextafterf(f.hi, -inf), std::nextafterf(f.hi, -inf)},
            {NAN, f.p0},
            {inf, f.p0},
            {-inf, f.p0},
        };
        for (auto cs : cases) {
            setFloat(c, f, cs.in);
            // Taken after the test value is set and before clamping, so that any other field the
            // clamp alters shows up in the comparison below.
            vz_abdec_config before = c;
            int changed = vz_abdec_clamp_config(&c);
            EXPECT_TRUE(sameBits(getFloat(c, f), cs.out)) << "from " << cs.in << " got " << getFloat(c, f);
            // Only the field under test moves.
            setFloat(before, f, getFloat(c, f));
            EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);
            // The return value counts altered fields. A value already on its bound counts as 0, a
            // replaced NaN as 1.
            EXPECT_EQ(changed, sameBits(cs.in, cs.out) ? 0 : 1);
        }
    }
    // 59 rows less 16 flags leaves 43, so a float row marked as a flag by mistake would fail here.
    EXPECT_EQ(floats, 43);
}

TEST(Clamp, OutOfRangeFieldsClampToTheirBoundsKeepingFractions) {
    vz_abdec_config c = preset0();
    c.lr_width = 200;
    c.c_gain = -15;
    c.lsrs_beamwidth = 1.5f;
    c.bf_on = 7;
    // Lies inside -20 to 0 and has a fraction, so passing it through an integer would be caught.
    c.rlsrrs_shelfgain = -2.7f;
    c.band_low = 5000;
    c.band_high = 1000;
    // Seven fields are set but only lr_width, c_gain, lsrs_beamwidth and bf_on are out of range.
    // The shelf gain and both band limits must not be counted.
    EXPECT_EQ(vz_abdec_clamp_config(&c), 4);
    EXPECT_EQ(c.lr_width, 180.0f);
    EXPECT_EQ(c.c_gain, -10.0f);
    EXPECT_EQ(c.lsrs_beamwidth, 1.0f);
    EXPECT_EQ(c.bf_on, 1);
    EXPECT_EQ(c.rlsrrs_shelfgain, -2.7f);
    // The band limits are clamped independently, not ordered.
    EXPECT_EQ(c.band_low, 5000.0f);
    EXPECT_EQ(c.band_high, 1000.0f);
}
