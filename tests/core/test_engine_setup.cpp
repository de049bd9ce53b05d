// Engine instance set-up: geometry and counts for every rate and format, the
// refusals, and release after every failed allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "abdec/vz_abdec_QUON.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/stderr_capture.h"

namespace {

struct Records {
    vz_abdec_setup setup;
    vz_abdec_config config;
};

Records preset(int outformat, float samplerate, int informat = VZ_IN_FUMA, int blocksize = 512) {
    Records r;
    EXPECT_EQ(vz_abdec_defaultconfig(&r.setup, &r.config, outformat <= 9 ? outformat : 0), 0);
    r.setup.samplerate = samplerate;
    r.setup.blocksize = blocksize;
    r.setup.informat = informat;
    r.setup.outformat = outformat;
    return r;
}

} // namespace

TEST(EngineSetup, EveryRateFormatAndInputBuilds) {
    const float rates[] = {11025, 22050, 44100, 48000, 88200, 96000, 176400, 192000};
    // nout and nbeams per output code (10 and 11 are FuMa).
    const int nout[12] = {4, 4, 1, 2, 6, 8, 8, 10, 10, 12, 4, 4};
    const int nbeams[12] = {4, 4, 1, 2, 5, 7, 7, 9, 9, 11, 4, 4};
    for (float fs : rates) {
        for (int out = 0; out < 12; ++out) {
            for (int in = 0; in <= 4; ++in) {
                SCOPED_TRACE(testing::Message() << fs << " Hz, out " << out << ", in " << in);
                Records r = preset(out, fs, in);
                vz_abdec_handle* h = nullptr;
                std::string printed =
                    testsupport::captureStderr([&] { ASSERT_EQ(vz_abdec_init(&h, &r.setup, &r.config), 0); });
                EXPECT_EQ(printed, "");
                ASSERT_NE(h, nullptr);
                EXPECT_EQ(r.setup.nin, in == VZ_IN_MS3 ? 3 : 4);
                EXPECT_EQ(r.setup.nout, nout[out]);
                EXPECT_EQ(r.setup.nbeams, nbeams[out]);
                EXPECT_EQ(r.setup.latency, 2 * r.setup.framesize);
                vz_abdec_done(h);
            }
        }
    }
}

TEST(EngineSetup, FrameGeometryPerRate) {
    struct Row {
        float fs;
        int framesize, fftsize, latency, tail;
    } rows[] = {
        {11025, 110, 256, 220, 2205},    {44100, 441, 1024, 882, 8820},     {48000, 480, 1024, 960, 9600},
        {96000, 960, 2048, 1920, 19200}, {192000, 1920, 4096, 3840, 38400},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fs);
        Records r = preset(VZ_OUT_5_1, row.fs);
        vz_abdec_handle* h = nullptr;
        ASSERT_EQ(vz_abdec_init(&h, &r.setup, &r.config), 0);
        EXPECT_EQ(r.setup.framesize, row.framesize);
        EXPECT_EQ(r.setup.fftsize, row.fftsize);
        EXPECT_EQ(r.setup.latency, row.latency);
        EXPECT_EQ(r.setup.tail, row.tail);
        vz_abdec_done(h);
    }
}

TEST(EngineSetup, HistogramBinsFollowTheResolution) {
    struct Row {
        float histres;
        int nbins;
    } rows[] = {{5, 72}, {10, 36}, {15, 24}, {20, 18}, {30, 12}, {45, 8}, {7.5f, 72}, {200, 8}, {-170, 72}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.histres);
        Records r = preset(VZ_OUT_STEREO, 48000);
        r.setup.histres = row.histres;
        vz_abdec_handle* h = nullptr;
        ASSERT_EQ(vz_abdec_init(&h, &r.setup, &r.config), 0);
        EXPECT_EQ(r.setup.nbins, row.nbins);
        vz_abdec_done(h);
    }
}

TEST(EngineSetup, FiveOneAt44k1Geometry) {
    Records r = preset(VZ_OUT_5_1, 44100);
    r.setup.histres = 5;
    vz_abdec_handle* h = nullptr;
    ASSERT_EQ(vz_abdec_init(&h, &r.setup, &r.config), 0);
    EXPECT_EQ(r.setup.framesize, 441);
    EXPECT_EQ(r.setup.fftsize, 1024);
    EXPECT_EQ(r.setup.nin, 4);
    EXPECT_EQ(r.setup.nout, 6);
    EXPECT_EQ(r.setup.nbeams, 5);
    EXPECT_EQ(r.setup.nbins, 72);
    EXPECT_EQ(r.setup.latency, 882);
    EXPECT_EQ(r.setup.tail, 8820);
    vz_abdec_done(h);
}

TEST(EngineSetup, RefusalsLeaveTheHandleNull) {
    struct Row {
        const char* what;
        void (*edit)(Records&);
        int code;
    } rows[] = {
        {"rate 8000", [](Records& r) { r.setup.samplerate = 8000; }, VZ_ERR_SAMPLERATE},
        {"rate NaN", [](Records& r) { r.setup.samplerate = NAN; }, VZ_ERR_SAMPLERATE},
        {"rate 0", [](Records& r) { r.setup.samplerate = 0; }, VZ_ERR_SAMPLERATE},
        {"rate -1", [](Records& r) { r.setup.samplerate = -1; }, VZ_ERR_SAMPLERATE},
        {"rate 1e12", [](Records& r) { r.setup.samplerate = 1e12f; }, VZ_ERR_SAMPLERATE},
        {"rate 192001", [](Records& r) { r.setup.samplerate = 192001; }, VZ_ERR_SAMPLERATE},
        {"outformat -1", [](Records& r) { r.setup.outformat = -1; }, VZ_ERR_INDEX},
        {"outformat 12", [](Records& r) { r.setup.outformat = 12; }, VZ_ERR_INDEX},
        {"histres NaN", [](Records& r) { r.setup.histres = NAN; }, VZ_ERR_INVALID},
        {"histres -175", [](Records& r) { r.setup.histres = -175; }, VZ_ERR_INVALID},
        {"histres 225", [](Records& r) { r.setup.histres = 225; }, VZ_ERR_INVALID},
        {"blocksize 0", [](Records& r) { r.setup.blocksize = 0; }, VZ_ERR_INVALID},
        {"blocksize -5", [](Records& r) { r.setup.blocksize = -5; }, VZ_ERR_INVALID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Records r = preset(VZ_OUT_5_1, 48000);
        row.edit(r);
        vz_abdec_handle* h = reinterpret_cast<vz_abdec_handle*>(0x1);
        testsupport::AllocationScope scope;
        EXPECT_EQ(vz_abdec_init(&h, &r.setup, &r.config), row.code);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(scope.allocations(), 0);
    }
    Records r = preset(VZ_OUT_5_1, 48000);
    vz_abdec_handle* h = reinterpret_cast<vz_abdec_handle*>(0x1);
    EXPECT_EQ(vz_abdec_init(nullptr, &r.setup, &r.config), VZ_ERR_INVALID);
    EXPECT_EQ(vz_abdec_init(&h, nullptr, &r.config), VZ_ERR_INVALID);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(vz_abdec_init(&h, &r.setup, nullptr), VZ_ERR_INVALID);
    EXPECT_EQ(h, nullptr);
}

// Every allocation of the set-up failing in turn: a refusal with a null
// handle and nothing left allocated, until the set-up succeeds.
TEST(EngineSetup, EveryFailedAllocationIsReleased) {
    struct Case {
        int outformat, informat;
    } cases[] = {{VZ_OUT_7_1_4, VZ_IN_AFORMAT}, {VZ_OUT_FUMA, VZ_IN_FUMA}, {VZ_OUT_5_1, VZ_IN_MS3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "out " << c.outformat << " in " << c.informat);
        long attempts = 0;
        for (long k = 1;; ++k) {
            Records r = preset(c.outformat, 48000, c.informat);
            vz_abdec_handle* h = nullptr;
            int code = 0;
            long failed = 0, live = 0;
            std::string printed = testsupport::captureStderr([&] {
                testsupport::AllocationScope scope;
                scope.failAllocation(k);
                code = vz_abdec_init(&h, &r.setup, &r.config);
                if (code == 0) vz_abdec_done(h);
                failed = scope.counts().failed;
                live = scope.liveBlocks();
            });
            EXPECT_EQ(live, 0) << "k = " << k;
            attempts = k;
            if (failed == 0) {
                EXPECT_EQ(code, 0);
                break;
            }
            EXPECT_TRUE(code == VZ_ERR_GEOMETRY || code == VZ_ERR_ALLOC || code == 12)
                << "k = " << k << " code " << code;
            EXPECT_EQ(h, nullptr);
            // The frame core and the FFT plan report their own allocations;
            // the modules fail silently.
            EXPECT_TRUE(printed.empty() || printed.rfind("ERROR: memory allocation failed -> ", 0) == 0) << printed;
            ASSERT_LT(k, 1000);
        }
        EXPECT_GT(attempts, 10);
    }
}

TEST(EngineSetup, NullHandleIsAnEmptyRequest) {
    vz_abdec_diagnostics d;
    std::memset(&d, 0x7f, sizeof d);
    vz_abdec_diagnostics before = d;
    vz_abdec_beamid ids[20];
    vz_abdec_beamdir dirs[20];
    vz_abdec_beampoint pts[20];
    vz_abdec_config c;
    vz_abdec_setup s;
    vz_abdec_defaultconfig(&s, &c, 0);
    EXPECT_EQ(vz_abdec_updateconfig(nullptr, &c), 0);
    EXPECT_EQ(vz_abdec_audioreset(nullptr), 0);
    EXPECT_EQ(vz_abdec_getdiagnostics(nullptr, &d), 0);
    EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);
    EXPECT_EQ(vz_abdec_beamids(nullptr, &s, &c, ids, dirs), 0);
    EXPECT_EQ(vz_abdec_beamresponses(nullptr, &s, &c, pts, 0, 0), 0);
    vz_abdec_process_var(nullptr, 64, nullptr, nullptr);
    vz_abdec_process(nullptr, nullptr, nullptr);
    vz_abdec_done(nullptr);
}
