// The frame core built directly: set-up per layout, the frame-geometry and
// index checks, default records, reset, the sample-format word with integer
// saturation, and the mono beamformer's missing decorrelation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>

#include "tests/core/engine_fixture.h"
#include "tests/core/engine_signals.h"
#include "tests/core/frame_fixture.h"
#include "tests/support/flush_denormals.h"

using frametest::Core;
using frametest::Signal;

namespace {

// Counts the outputs of the state's layout row that carry the LFE marker instead of a beam number.
// The comparison binds tighter than the +=, so each channel adds 0 or 1: a map of 0 1 2 E 3 4
// gives 1. The loop ends at nout because entries past it do not belong to the layout.
int lfeChannels(const abdec_state* st) {
    int n = 0;
    for (int c = 0; c < st->nout; ++c) n += output_formats[st->row].channelmap[c] == ABDEC_CHANNEL_LFE;
    return n;
}

} // namespace

// The layout table, written out here once more as azimuth/elevation and
// role letters per beam (C centre, F front, S surround, R rear, U upper,
// L lower, W X Y Z B-format) and the channel map (E for the LFE).
TEST(FrameCore, LayoutTable) {
    // Each string must stand at the index of its row in output_formats. Words before the bar
    // describe beams, words after it give the beam number each output channel takes, so the two
    // counts may differ: 5.1 has five beams and six channels, and the last two rows have more
    // beams than channels. In the second row the map 0 2 3 1 sends the beams W X Y Z out in the
    // order W Y Z X.
    const char* rows[ABDEC_NLAYOUTS] = {
        "0/0W 0/0X -90/0Y 0/90Z | 0 1 2 3",
        "0/0W 0/0X -90/0Y 0/90Z | 0 2 3 1",
        "0/0C | 0",
        "-45/0F 45/0F | 0 1",
        "-45/0F 45/0F -135/0R 135/0R | 0 1 E E 2 3",
        "-45/0F 45/0F 0/0C -135/0S 135/0S | 0 1 2 E 3 4",
        "-45/0F 45/0F 0/0C -100/0S 100/0S -150/0R 150/0R | 0 1 2 E 3 4 5 6",
        "-45/0F 45/0F -45/35FU 45/35FU -135/0R 135/0R -135/35RU 135/35RU | 0 1 2 3 4 5 6 7",
        "-45/0F 45/0F 0/0C -135/0S 135/0S -45/35FU 45/35FU | 0 1 2 E 3 4 5 6",
        "-45/0F 45/0F 0/0C -100/0S 100/0S -150/0R 150/0R -45/35FU 45/35FU | 0 1 2 E 3 4 5 6 7 8",
        "-45/0F 45/0F 0/0C -135/0S 135/0S -45/35FU 45/35FU -135/35SU 135/35SU | 0 1 2 E 3 4 5 6 7 8",
        "-45/0F 45/0F 0/0C -100/0S 100/0S -150/0R 150/0R -45/35FU 45/35FU -135/35SU 135/35SU"
        " | 0 1 2 E 3 4 5 6 7 8 9 10",
        "-90/58FU -90/-58FL 90/58FU 90/-58FL -58/0F 58/0F -121/0R 121/0R 0/32CU 0/-32CL -180/32RU -180/-32RL"
        " | 0 1 2 3 4 5 6 7 8 9 10 11",
        "-45/35FU -45/-35FL 45/35FU 45/-35FL -135/35RU -135/-35RL 135/35RU 135/-35RL -90/69FU -90/-69FL 90/69FU"
        " 90/-69FL -69/0F 69/0F -111/0R 111/0R 0/21CU 0/-21CL -180/21RU -180/-21RL"
        " | 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19",
        "-90/58FU -90/-58FL 90/58FU 90/-58FL -58/0F 58/0F -121/0R 121/0R 0/32CU 0/-32CL -180/32RU -180/-32RL"
        " | 0 1 2 3 4 5 6 7 8",
        "-45/35FU -45/-35FL 45/35FU 45/-35FL -135/35RU -135/-35RL 135/35RU 135/-35RL -90/69FU -90/-69FL 90/69FU"
        " 90/-69FL -69/0F 69/0F -111/0R 111/0R 0/21CU 0/-21CL -180/21RU -180/-21RL"
        " | 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15",
    };
    // Combines the letters into one role word by OR, so FU becomes VZ_BEAM_FRONT | VZ_BEAM_UPPER
    // and the order of letters does not matter.
    auto roleOf = [](const std::string& letters) {
        int role = 0;
        for (char ch : letters) {
            switch (ch) {
            case 'C': role |= VZ_BEAM_CENTRE; break;
            case 'F': role |= VZ_BEAM_FRONT; break;
            case 'S': role |= VZ_BEAM_SURROUND; break;
            case 'R': role |= VZ_BEAM_REAR; break;
            case 'U': role |= VZ_BEAM_UPPER; break;
            case 'L': role |= VZ_BEAM_LOWER; break;
            case 'W': role |= VZ_BEAM_W; break;
            case 'X': role |= VZ_BEAM_X; break;
            case 'Y': role |= VZ_BEAM_Y; break;
            case 'Z': role |= VZ_BEAM_Z; break;
            // ADD_FAILURE records the error and carries on. An ASSERT macro would not compile
            // here, because it returns without a value and this lambda returns an int.
            default: ADD_FAILURE() << "role letter " << ch;
            }
        }
        return role;
    };
    for (int r = 0; r < ABDEC_NLAYOUTS; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r);
        const abdec_layout& row = output_formats[r];
        std::istringstream text(rows[r]);
        std::string word;
        int beam = 0;
        // The read that finds the bar also consumes it, so the channel loop further down starts at
        // the first channel word.
        while (text >> word && word != "|") {
            // Has to be fatal and come before the lookups, since a surplus beam in the text would
            // otherwise index past the beams of the row. The opposite case, too few beams in the
            // text, is caught by the count comparison after the loop.
            ASSERT_LT(beam, row.nbeams);
            float az = 0, el = 0;
            char slash = 0;
            std::istringstream cell(word);
            // Stream extraction splits the word by type: -135/35SU gives the azimuth -135, the
            // slash, the elevation 35, and leaves SU for the role letters.
            cell >> az >> slash >> el;
            std::string letters;
            cell >> letters;
            EXPECT_EQ(row.azimuth[beam], az) << "beam " << beam;
            EXPECT_EQ(row.elevation[beam], el) << "beam " << beam;
            EXPECT_EQ(row.role[beam], roleOf(letters)) << "beam " << beam;
            ++beam;
        }
        EXPECT_EQ(row.nbeams, beam);
        int channel = 0;
        while (text >> word) {
            ASSERT_LT(channel, ABDEC_MAXCHANNELS);
            EXPECT_EQ(row.channelmap[channel], word == "E" ? ABDEC_CHANNEL_LFE : std::stoi(word))
                << "channel " << channel;
            ++channel;
        }
        EXPECT_EQ(row.nchannels, channel);
    }
    // Output code to table row. The codes skip rows 4 and 7 and the last four rows, so code 4
    // lands on row 5. Codes 10 and 11 both fall back to row 0, which RateAndRowAreRechecked relies
    // on.
    const int map[ABDEC_NOUTFORMATS] = {0, 1, 2, 3, 5, 6, 8, 9, 10, 11, 0, 0};
    for (int i = 0; i < ABDEC_NOUTFORMATS; ++i) EXPECT_EQ(kFormatMapOut[i], map[i]) << i;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(kChannelOrderIn[i], i);
    // One sign triple per capsule. The four directions are the corners of a tetrahedron, so each
    // axis sums to zero over the capsules; a single flipped sign would break that balance.
    const float mics[4][3] = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(A2B_MICS_MM[i][k], mics[i][k]) << "capsule " << i + 1;
}

TEST(FrameCore, SetUpPerLayout) {
    // Expected state for each output code. Widths are fractions of 180 degrees: 0.5 is 90 degrees
    // and puts a surround pair at 135 to either side, while 140/180 puts it at 180 - 70 = 110,
    // matching the table row of 7.1.
    struct Row {
        int outformat;
        int nbeams, nout, nlfe, nrear;
        float lsrs_width, rlsrrs_width; // of the record after set-up, before any update
        float flufru_tilt, rlurru_tilt;
    } rows[] = {
        {VZ_OUT_FUMA, 4, 4, 0, 0, 0.5f, 0.5f, 0, 0},
        {VZ_OUT_MONO, 1, 1, 0, 0, 0.5f, 0.5f, 0, 0},
        {VZ_OUT_5_1, 5, 6, 1, 0, 0.5f, 0.5f, 0, 0},
        {VZ_OUT_7_1, 7, 8, 1, 2, 140.0f / 180.0f, 60.0f / 180.0f, 0, 0},
        {VZ_OUT_5_1_2, 7, 8, 1, 0, 0.5f, 0.5f, 35, 0},
        {VZ_OUT_7_1_4, 11, 12, 1, 2, 140.0f / 180.0f, 60.0f / 180.0f, 35, 35},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "outformat " << row.outformat);
        // The value 0.9 equals none of the expected widths (0.5, 140/180 and 60/180), so a width
        // that set-up left alone shows up as a mismatch.
        Core core(row.outformat, 48000, VZ_IN_AFORMAT, frametest::kPlanarFloat, [](Core& c) {
            // Widths the set-up must overwrite with the layout's own.
            c.p.lr_width = c.p.lsrs_width = c.p.flufru_width = c.p.rlurru_width = c.p.rlsrrs_width = 0.9f;
        });
        ASSERT_EQ(core.code, 0);
        const abdec_state* st = core.st;
        // The sizes follow from one another at 48 kHz: a hop of 10 ms is 480 samples, the window
        // is two hops or 960, and the transform is the next power of two, 1024. The spectrum
        // length is half the transform, and the overlap is the window less one hop.
        EXPECT_EQ(st->plan.framesize, 480);
        EXPECT_EQ(st->plan.fftsize, 1024);
        EXPECT_EQ(st->plan.winsize, 960);
        EXPECT_EQ(st->speclen, 512);
        EXPECT_EQ(st->overlap, 480);
        EXPECT_EQ(st->outoffset, 480);
        EXPECT_EQ(st->nin, 4);
        EXPECT_EQ(st->nbeams, row.nbeams);
        EXPECT_EQ(st->nout, row.nout);
        EXPECT_EQ(lfeChannels(st), row.nlfe);
        EXPECT_EQ(st->nrear, row.nrear);
        // A rear bank exists only with rear beams (a bank of no channels is
        // refused by the filter bank).
        EXPECT_EQ(st->rear.hop, row.nrear > 0 ? 480 : 0);
        EXPECT_EQ(core.p.lr_width, 0.5f);
        EXPECT_EQ(core.p.lsrs_width, row.lsrs_width);
        EXPECT_EQ(core.p.flufru_width, 0.5f);
        EXPECT_EQ(core.p.rlurru_width, 0.5f);
        EXPECT_EQ(core.p.rlsrrs_width, row.rlsrrs_width);
        EXPECT_EQ(core.p.lr_tilt, 0.0f);
        // The preset tilt equals the elevation of the upper beams in the layout table: 35 where a
        // pair exists, 0 where the layout has none. 5.1.2 has an upper front pair but no upper
        // rear pair, hence 35 and 0.
        EXPECT_EQ(core.p.flufru_tilt, row.flufru_tilt);
        EXPECT_EQ(core.p.rlurru_tilt, row.rlurru_tilt);
        // Time buffers: one per input, one per beam or output channel.
        const int nouts = std::max(row.nbeams, row.nout);
        // The larger of the two counts decides, as a time buffer serves a beam or an output
        // channel. 5.1 has five beams but six outputs because of the LFE, so six buffers must
        // exist and the remaining pointers must be null.
        for (int c = 0; c < ABDEC_MAXCHANNELS; ++c) EXPECT_EQ(core.buf->tout[c] != nullptr, c < nouts) << c;
        for (int i = 0; i < ABDEC_MAXBEAMS; ++i)
            EXPECT_EQ(core.sp->s[ABDEC_SPEC_BEAM + i] != nullptr, i < row.nbeams) << i;
    }
}

// Input slots per input code: side EQ for nin - 2 inputs, band limits for
// every input; the four input spectra exist whatever nin is.
TEST(FrameCore, FilterSlotsFollowTheInputCount) {
    struct Row {
        int informat, nin, sideeq, bandlimit;
    } rows[] = {{VZ_IN_AFORMAT, 4, 2, 4}, {VZ_IN_MS3, 3, 1, 3}, {VZ_IN_MS4, 4, 2, 4}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "informat " << row.informat);
        // Both band edges are set, so that a used band-limit slot has two sections to show. The
        // output layout is the same for all rows; the input code alone changes the slot counts.
        Core core(VZ_OUT_5_1, 48000, row.informat, frametest::kPlanarFloat, [](Core& c) {
            c.p.bhist.freq_low = 100.0f;
            c.p.bhist.freq_high = 10000.0f;
        });
        ASSERT_EQ(core.code, 0);
        EXPECT_EQ(core.st->nin, row.nin);
        for (int s = 0; s < ABDEC_SIDEEQ_SLOTS; ++s) {
            // Slots fill from 0 upwards. With three inputs one side EQ slot is in use, with four
            // inputs two are; a slot beyond that must keep order 0 in both sections.
            const bool used = s < row.sideeq;
            EXPECT_EQ(core.st->sideeq_ch[s].section[0].order, used ? 4 : 0) << "side EQ slot " << s;
            EXPECT_EQ(core.st->sideeq_ch[s].section[1].order, used ? 2 : 0) << "side EQ slot " << s;
        }
        for (int s = 0; s < ABDEC_BANDLIMIT_SLOTS; ++s) {
            const bool used = s < row.bandlimit;
            EXPECT_EQ(core.st->bandlimit_ch[s].section[0].order, used ? 2 : 0) << "band-limit slot " << s;
            EXPECT_EQ(core.st->bandlimit_ch[s].section[1].order, used ? 2 : 0) << "band-limit slot " << s;
        }
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(core.buf->tin[c] != nullptr, c < row.nin) << c;
            EXPECT_NE(core.sp->s[ABDEC_SPEC_INPUT + c], nullptr) << c;
        }
    }
}

// The window must be even, a whole number of hops, at least two hops and no
// longer than the transform; the transform a power of two. A window of three
// hops is a valid geometry and reconstructs the input two hops late.
TEST(FrameCore, FrameGeometryChecks) {
    // The hop has rows of its own because a remainder test on the window cannot cover it: hop 0
    // would divide by zero, and 960 % -480 is 0, so a negative hop would look like a whole number
    // of hops. The last row differs from the refused 320/960/512 in its transform length alone.
    struct Row {
        const char* what;
        int hop, window, fft, code;
    } rows[] = {
        {"default", 480, 960, 1024, 0},
        {"odd window", 480, 961, 1024, VZ_ERR_GEOMETRY},
        {"window 1.5 hops", 320, 480, 1024, VZ_ERR_GEOMETRY},
        {"transform 768", 480, 960, 768, VZ_ERR_GEOMETRY},
        {"transform 0", 480, 960, 0, VZ_ERR_GEOMETRY},
        {"window of one hop", 480, 480, 1024, VZ_ERR_GEOMETRY},
        {"window longer than the transform", 480, 960, 512, VZ_ERR_GEOMETRY},
        {"three hops, transform too short", 320, 960, 512, VZ_ERR_GEOMETRY},
        {"hop 0", 0, 960, 1024, VZ_ERR_GEOMETRY},
        {"negative hop", -480, 960, 1024, VZ_ERR_GEOMETRY},
        {"three hops", 320, 960, 1024, 0},
    };
    testsupport::ScopedFlushDenormals ftz;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Core core(VZ_OUT_FUMA, 48000, VZ_IN_FUMA, frametest::kPlanarFloat, [&](Core& c) {
            // The numbers go straight into the record. abdec_defaultframeparams would raise a
            // transform of 768 to 1024, and the check in set-up would then have nothing to refuse.
            c.fp.framesize = row.hop;
            c.fp.winsize = row.window;
            c.fp.fftsize = row.fft;
        });
        EXPECT_EQ(core.code, row.code);
        // A refused geometry leaves no instance to run, so the signal part is for the accepted
        // rows.
        if (core.code != 0) continue;
        EXPECT_EQ(core.st->overlap, row.window - row.hop);
        EXPECT_EQ(core.st->outoffset, row.window - row.hop);
        Signal in = enginetest::noise(4, 60 * row.hop, 21, 0.4f);
        Signal out = core.run(in);
        // The output lags by the window less one hop: 480 samples for the default, 640 (two hops
        // of 320) for the three-hop window. The comparison starts after this lead-in, and B-format
        // in and out must then agree at unit gain.
        const int delay = row.window - row.hop;
        double worst = 0.0;
        for (int c = 0; c < 4; ++c)
            worst = std::max(worst, enginetest::maxDeviation(out[c], in[c], 1.0, delay, delay, (int)out[c].size()));
        EXPECT_LE(worst, 1e-5);
    }
}

TEST(FrameCore, RateAndRowAreRechecked) {
    struct Row {
        // 192001 lies just above the accepted 192000, and 8000 lies below the accepted 11025. NAN
        // compares false with everything, so the range check must refuse whatever is not provably
        // inside; a test for "too low or too high" would let it through. Code 12 is one past the
        // twelve codes listed in LayoutTable, and 1 << 20 is far outside.
        float fs;
        int outformat, code;
    } rows[] = {
        {8000, VZ_OUT_FUMA, VZ_ERR_SAMPLERATE},
        {192001, VZ_OUT_FUMA, VZ_ERR_SAMPLERATE},
        {NAN, VZ_OUT_FUMA, VZ_ERR_SAMPLERATE},
        {48000, 12, VZ_ERR_INDEX},
        {48000, -1, VZ_ERR_INDEX},
        {48000, 1 << 20, VZ_ERR_INDEX},
        {11025, 11, 0},
        {192000, 10, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.fs << " Hz, outformat " << row.outformat);
        // The core is built for a valid 48000 Hz and the rate is replaced afterwards, so it is the
        // check in set-up itself that has to catch the bad value.
        Core core(row.outformat, 48000, VZ_IN_FUMA, frametest::kPlanarFloat, [&](Core& c) { c.f.samplerate = row.fs; });
        EXPECT_EQ(core.code, row.code);
        if (row.code == 0) {
            EXPECT_EQ(core.st->row, 0);
        }
    }
}

TEST(FrameCore, DefaultRecords) {
    abdec_apiparams p;
    abdec_audioformat f;
    ASSERT_EQ(abdec_defaultapiparams(&p, &f, 0), 0);
    EXPECT_EQ(p.flags, 0);
    EXPECT_EQ(p.compflags, 0x4);
    EXPECT_EQ(p.shelffreq, 6000.0f);
    EXPECT_EQ(p.shelfgain, 0);
    for (float v : {p.c_pattern, p.lr_pattern, p.lsrs_pattern, p.flufru_pattern, p.rlurru_pattern, p.rlsrrs_pattern})
        EXPECT_EQ(v, 0.5f);
    for (float v : {p.lr_width, p.lsrs_width, p.flufru_width, p.rlurru_width, p.rlsrrs_width}) EXPECT_EQ(v, 0.5f);
    EXPECT_EQ(f.samplerate, 48000.0f);
    EXPECT_EQ(f.histres, 15.0f);
    EXPECT_EQ(f.nchannels, 4);
    // This is the beam count of the largest layouts in the table, not the 4 beams that output code
    // 0 uses.
    EXPECT_EQ(f.nbeams, 20);
    EXPECT_EQ(f.informat, 0);
    EXPECT_EQ(f.outformat, 0);
    // The low 16 bits describe the input and the high 16 bits the output, so both directions share
    // one default format. SampleFormats builds its words the same way.
    EXPECT_EQ(f.sampleformat, 0x00410041);

    abdec_apiparams p31;
    abdec_audioformat f31;
    ASSERT_EQ(abdec_defaultapiparams(&p31, &f31, 31), 0);
    // Indices 0 and 31 must give identical records. memcmp also compares padding bytes, so the
    // function has to write the whole of each record, not just its fields.
    EXPECT_EQ(std::memcmp(&p, &p31, sizeof p), 0);
    EXPECT_EQ(std::memcmp(&f, &f31, sizeof f), 0);

    // A fill pattern makes any write visible: with index 32 refused, both records must come back
    // byte for byte as they went in.
    std::memset(&p31, 0x5a, sizeof p31);
    std::memset(&f31, 0x5a, sizeof f31);
    abdec_apiparams pu = p31;
    abdec_audioformat fu = f31;
    EXPECT_EQ(abdec_defaultapiparams(&p31, &f31, 32), VZ_ERR_INDEX);
    EXPECT_EQ(std::memcmp(&p31, &pu, sizeof p31), 0);
    EXPECT_EQ(std::memcmp(&f31, &fu, sizeof f31), 0);

    // Inputs, then the expected hop, transform and window. A hop of 0 is taken from the rate as fs
    // / 100, cut to an integer: 11025 gives 110. The window is two hops, 220, and the transform
    // the smallest power of two that holds it, 256. A requested transform is raised if too short
    // or not a power of two (512 and 768 both become 1024) but kept if larger, like 4096. With a
    // hop given, the rate may be 0.
    struct Geometry {
        int hop, fft;
        float fs;
        int H, N, W;
    } rows[] = {
        {0, 0, 44100, 441, 1024, 882},  {0, 0, 11025, 110, 256, 220},    {0, 0, 192000, 1920, 4096, 3840},
        {0, 0, 96000, 960, 2048, 1920}, {0, 512, 48000, 480, 1024, 960}, {320, 0, 0, 320, 1024, 640},
        {480, 768, 0, 480, 1024, 960},  {256, 0, 0, 256, 512, 512},      {100, 4096, 0, 100, 4096, 200},
    };
    for (const Geometry& g : rows) {
        SCOPED_TRACE(testing::Message() << "hop " << g.hop << " fft " << g.fft << " fs " << g.fs);
        vz_frameparams fp{};
        EXPECT_EQ(abdec_defaultframeparams(&fp, g.hop, g.fft, g.fs), 0);
        EXPECT_EQ(fp.framesize, g.H);
        EXPECT_EQ(fp.fftsize, g.N);
        EXPECT_EQ(fp.winsize, g.W);
    }
}

// After a reset an instance behaves exactly like a new one.
TEST(FrameCore, ResetReturnsToAFreshInstance) {
    testsupport::ScopedFlushDenormals ftz;
    const Signal first = enginetest::noise(4, 40 * 480, 31, 0.4f);
    const Signal second = enginetest::noise(4, 40 * 480, 32, 0.4f);
    for (int out : {VZ_OUT_FUMA, VZ_OUT_5_1, VZ_OUT_7_1_4}) {
        for (int bf : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "outformat " << out << " bf " << bf);
            // Switches on the stages that carry history from hop to hop, such as the rear delay,
            // the band filter and the compressor and limiter. State that a reset forgot in one of
            // them would then leak into the second run.
            auto edit = [bf](Core& c) {
                if (bf) c.p.flags |= ABDEC_FLAG_BEAMFORMING;
                c.p.flags |= ABDEC_FLAG_REARDELAY;
                c.p.reardelay = 12.0f;
                c.p.bhist.flags |= VZ_BHIST_BANDFILTER;
                c.p.bhist.freq_low = 80.0f;
                c.p.bhist.freq_high = 12000.0f;
                c.p.compflags |= VZ_COMPLIM_COMPRESSOR | VZ_COMPLIM_LIMITER;
            };
            Core used(out, 48000, VZ_IN_AFORMAT, frametest::kPlanarFloat, edit);
            Core fresh(out, 48000, VZ_IN_AFORMAT, frametest::kPlanarFloat, edit);
            ASSERT_EQ(used.code, 0);
            ASSERT_EQ(fresh.code, 0);
            // Fills the histories of one core with a different signal. The other core has not run
            // at all, so after the reset both must start from the same state.
            used.run(first);
            EXPECT_EQ(abdec_audioreset(used.st, used.buf), 0);
            EXPECT_EQ(used.buf->framecount, 0u);
            Signal a = used.run(second), b = fresh.run(second);
            // Exact equality is right here: both cores do the same arithmetic on the same input,
            // so a difference in the last bit already means leftover state.
            for (size_t c = 0; c < a.size(); ++c) ASSERT_EQ(a[c], b[c]) << "channel " << c;
            // The direction analysis starts afresh too.
            const int nb = fresh.st->bhist.nbins;
            // Compares the nbins entries in use, which the same configuration makes equal in
            // number for both cores.
            EXPECT_TRUE(std::equal(used.buf->bhist.azimuthhist, used.buf->bhist.azimuthhist + nb,
                                   fresh.buf->bhist.azimuthhist));
            EXPECT_TRUE(
                std::equal(used.buf->bhist.circlehist, used.buf->bhist.circlehist + nb, fresh.buf->bhist.circlehist));
            EXPECT_EQ(used.buf->bhist.diffuse, fresh.buf->bhist.diffuse);
        }
    }
}

// Sample-format word: planar or interleaved, 16-bit, 32-bit or float, the
// type bits tested 16-bit first; integer output saturates at full scale.
TEST(FrameCore, SampleFormats) {
    constexpr int F = ABDEC_SAMPLES_FLOAT32, I16 = ABDEC_SAMPLES_INT16, I32 = ABDEC_SAMPLES_INT32;
    constexpr int P = ABDEC_SAMPLES_PLANAR, L = ABDEC_SAMPLES_INTERLEAVED;
    // Input levels per channel (full scale 1): the final clip turns 1.5 into
    // exactly 1.0, which no integer type holds at 2^15 or 2^31.
    const double level[4] = {0.5, -0.25, 1.5, -1.5};
    // Expected values follow from the scale: 0.5 * 32768 = 16384 and -0.25 * 32768 = -8192. 1.5 is
    // clipped to 1.0, and 32768 then saturates to 32767, whereas -32768 fits exactly. Integer
    // input cannot hold 1.5, so the row "int16 to float" starts from 32767 and returns
    // 32767/32768. Without an output type the buffers keep their -7; without an input type the
    // output is silence.
    struct Row {
        const char* what;
        int in, out;
        double expect[4]; // output per channel, in the output's own units
    } rows[] = {
        {"float to int16", F | P, I16 | P, {16384, -8192, 32767, -32768}},
        {"float to int32", F | P, I32 | P, {1073741824.0, -536870912.0, 2147483647.0, -2147483648.0}},
        {"float to interleaved float", F | P, F | L, {0.5, -0.25, 1.0, -1.0}},
        {"interleaved float to interleaved int16", F | L, I16 | L, {16384, -8192, 32767, -32768}},
        {"int16 to float", I16 | P, F | P, {0.5, -0.25, 32767.0 / 32768.0, -1.0}},
        {"interleaved int32 to int16", I32 | L, I16 | P, {16384, -8192, 32767, -32768}},
        {"int16 wins over float", F | P, I16 | F | P, {16384, -8192, 32767, -32768}},
        {"int32 wins over float", F | P, I32 | F | L, {1073741824.0, -536870912.0, 2147483647.0, -2147483648.0}},
        {"no output type", F | P, P, {-7, -7, -7, -7}},
        {"no input type", P, F | P, {0, 0, 0, 0}},
    };
    testsupport::ScopedFlushDenormals ftz;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Core core(VZ_OUT_FUMA, 48000, VZ_IN_FUMA, row.in | (row.out << 16));
        ASSERT_EQ(core.code, 0);
        const int H = core.hop();
        const bool inPlanar = row.in & P, outPlanar = row.out & P;
        // Decodes the word in the engine's order of priority, 16-bit before 32-bit before float.
        // Another order here would pick the wrong buffer in the rows with two type bits set.
        const int inType = (row.in & I16) ? 16 : (row.in & I32) ? 32 : (row.in & F) ? 1 : 0;
        const int outType = (row.out & I16) ? 16 : (row.out & I32) ? 32 : (row.out & F) ? 1 : 0;

        // Input in its own type: clip 1.5 to full scale for integers.
        std::vector<int16_t> i16(4 * H);
        std::vector<int32_t> i32(4 * H);
        std::vector<float> f32(4 * H);
        for (int c = 0; c < 4; ++c)
            for (int j = 0; j < H; ++j) {
                // Sample j of channel c: with a hop of 480, sample 1 of channel 2 is at 961 in the
                // planar buffer and at 6 in the interleaved one.
                const int k = inPlanar ? c * H + j : j * 4 + c;
                const double v = level[c];
                // The limits are applied while the value is still a double, since converting an
                // out-of-range double to an integer is undefined: 1.5 * 32768 = 49152 becomes
                // 32767 first.
                i16[k] = (int16_t)std::max(-32768.0, std::min(32767.0, v * 32768.0));
                i32[k] = (int32_t)std::max(-2147483648.0, std::min(2147483647.0, v * 2147483648.0));
                f32[k] = (float)v;
            }
        const void* inPtrs[4];
        const void* inBase = inType == 16   ? (const void*)i16.data()
                             : inType == 32 ? (const void*)i32.data()
                                            : (const void*)f32.data();
        const size_t inSize = inType == 16 ? 2 : 4;
        for (int c = 0; c < 4; ++c) inPtrs[c] = static_cast<const char*>(inBase) + (size_t)c * H * inSize;
        // Planar calls pass an array of channel pointers, interleaved calls the sample buffer
        // itself. Both travel as void pointers, so a mix-up would not be caught by the compiler.
        const void* in = inPlanar ? (const void*)inPtrs : inBase;

        // Output buffers filled with a sentinel (-7 in every type).
        std::vector<int16_t> o16(4 * H, -7);
        std::vector<int32_t> o32(4 * H, -7);
        std::vector<float> of(4 * H, -7.0f);
        // Type 0 falls through to the float buffer, which is also the one read back below, so the
        // row without an output type finds its -7 there.
        void* outBase = outType == 16 ? (void*)o16.data() : outType == 32 ? (void*)o32.data() : (void*)of.data();
        const size_t outSize = outType == 16 ? 2 : 4;
        void* outPtrs[4];
        for (int c = 0; c < 4; ++c) outPtrs[c] = static_cast<char*>(outBase) + (size_t)c * H * outSize;
        void* out = outPlanar ? (void*)outPtrs : outBase;

        // The constant input appears one hop later and holds from then on.
        for (int hop = 0; hop < 3; ++hop) abdec_audioprocess(core.st, core.buf, core.sp, in, out);
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(testing::Message() << "channel " << c);
            // The signal is constant, so every 97th sample is enough: 0, 97, 194, 291 and 388 for
            // a hop of 480.
            for (int j = 0; j < H; j += 97) {
                const int k = outPlanar ? c * H + j : j * 4 + c;
                const double got = outType == 16 ? (double)o16[k] : outType == 32 ? (double)o32[k] : (double)of[k];
                const double want = row.expect[c];
                // The transforms reconstruct to float rounding: exact after
                // 16-bit rounding and at the clipped full scale, a few hundred
                // steps of 2^-31 otherwise.
                const double tol = outType == 16   ? 0.0
                                   : outType == 32 ? (std::fabs(want) >= 2147483647.0 ? 0.0 : 512.0)
                                                   : 1e-6;
                EXPECT_NEAR(got, want, tol) << "sample " << j;
            }
        }
    }
}

// Interleaved samples step by the channel count of their own direction:
// three inputs and six outputs interleaved give what planar arrays give.
TEST(FrameCore, InterleavedMatchesPlanar) {
    testsupport::ScopedFlushDenormals ftz;
    constexpr int F = ABDEC_SAMPLES_FLOAT32, I16 = ABDEC_SAMPLES_INT16;
    constexpr int P = ABDEC_SAMPLES_PLANAR, L = ABDEC_SAMPLES_INTERLEAVED;
    // The rows have different input and output counts (3 and 6, 4 and 2, 4 and 12), so using one
    // direction's stride for the other would scramble the samples.
    struct Row {
        int informat, outformat, type; // type: float or 16-bit both ways
    } rows[] = {{VZ_IN_MS3, VZ_OUT_5_1, F}, {VZ_IN_AFORMAT, VZ_OUT_STEREO, F}, {VZ_IN_FUMA, VZ_OUT_7_1_4, I16}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "informat " << row.informat << " outformat " << row.outformat);
        Core planar(row.outformat, 48000, row.informat, (row.type | P) | ((row.type | P) << 16));
        Core inter(row.outformat, 48000, row.informat, (row.type | L) | ((row.type | L) << 16));
        ASSERT_EQ(planar.code, 0);
        ASSERT_EQ(inter.code, 0);
        const int H = planar.hop(), nin = planar.st->nin, nout = planar.st->nout;
        const Signal in = enginetest::noise(4, 20 * H, 311, 0.4f);
        for (int hop = 0; hop < 20; ++hop) {
            // The planar input has four channels even when the engine takes three, so the fourth
            // pointer still refers to valid memory. The interleaved buffer holds exactly nin * H
            // samples, because its stride is the input count.
            std::vector<float> pf(4 * H), lf(nin * H), po(nout * H, -7.0f), lo(nout * H, -7.0f);
            std::vector<int16_t> pi(4 * H), li(nin * H), pio(nout * H, -7), lio(nout * H, -7);
            for (int c = 0; c < nin; ++c)
                for (int j = 0; j < H; ++j) {
                    const float v = in[c][hop * H + j];
                    // One value goes into both layouts, so rounding in the 16-bit conversion
                    // cannot cause a difference between the two cores.
                    pf[c * H + j] = lf[j * nin + c] = v;
                    pi[c * H + j] = li[j * nin + c] = (int16_t)(v * 32767.0f);
                }
            const bool i16 = row.type == I16;
            const void* ip[4];
            void* op[ABDEC_MAXCHANNELS];
            for (int c = 0; c < 4; ++c)
                ip[c] = i16 ? (const void*)(pi.data() + c * H) : (const void*)(pf.data() + c * H);
            for (int c = 0; c < nout; ++c) op[c] = i16 ? (void*)(pio.data() + c * H) : (void*)(po.data() + c * H);
            // Both cores advance by the same hop in step, as each carries overlap from one call to
            // the next.
            abdec_audioprocess(planar.st, planar.buf, planar.sp, ip, op);
            abdec_audioprocess(inter.st, inter.buf, inter.sp, i16 ? (const void*)li.data() : (const void*)lf.data(),
                               i16 ? (void*)lio.data() : (void*)lo.data());
            for (int c = 0; c < nout; ++c)
                for (int j = 0; j < H; ++j) {
                    if (i16) {
                        // The comparison is exact, since the layout changes where samples lie and
                        // not how they are computed.
                        ASSERT_EQ(lio[j * nout + c], pio[c * H + j]) << "hop " << hop << " channel " << c;
                    } else {
                        ASSERT_EQ(lo[j * nout + c], po[c * H + j]) << "hop " << hop << " channel " << c;
                    }
                }
        }
    }
}

// Mono has no second loudspeaker to decorrelate against: its diffuse part
// passes without the decorrelation filters, so their amount changes nothing.
// Stereo does decorrelate.
TEST(FrameCore, MonoIgnoresTheDecorrelatorAmount) {
    testsupport::ScopedFlushDenormals ftz;
    const Signal in = enginetest::noise(4, 100 * 480, 41, 0.3f); // independent channels: a diffuse field
    for (int out : {VZ_OUT_MONO, VZ_OUT_STEREO}) {
        SCOPED_TRACE(testing::Message() << "outformat " << out);
        Signal reference;
        bool anyDifferent = false;
        for (float amount : {0.0f, 50.0f, 100.0f}) {
            Core core(out, 48000, VZ_IN_FUMA, frametest::kPlanarFloat, [&](Core& c) {
                // The centre pattern serves mono and the left/right pattern stereo, so both
                // layouts get equally narrowed beams. A pattern of 3 gives the shape 2 cos - 1,
                // which reaches zero at 60 degrees off the axis.
                c.p.flags |= ABDEC_FLAG_BEAMFORMING;
                c.p.c_pattern = c.p.lr_pattern = 3.0f;
                c.p.decorr.amount = amount;
            });
            ASSERT_EQ(core.code, 0);
            Signal y = core.run(in);
            // The run with amount 0 becomes the reference, and the runs with 50 and 100 are
            // compared with it sample for sample.
            if (reference.empty())
                reference = y;
            else
                anyDifferent = anyDifferent || y != reference;
        }
        // Stereo is the control: it must differ for at least one amount, which proves that this
        // signal and these settings would reveal decorrelation in mono too.
        EXPECT_EQ(anyDifferent, out != VZ_OUT_MONO);
    }
}
