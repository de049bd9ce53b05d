// Signal paths through the whole engine: identities, block partitions, in
// place processing, the real-time rule and non-finite input.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tests/core/engine_fixture.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/flush_denormals.h"
#include "tests/support/stderr_capture.h"

using enginetest::Engine;
using enginetest::Signal;

namespace {

// The largest |out[c][t] - in[map[c]][t - delay] * scale[c]| over the signal.
float delayedError(const Signal& out, const Signal& in, int delay, const int* map, const float* scale) {
    float worst = 0.0f;
    for (size_t c = 0; c < out.size(); ++c)
        for (size_t t = 0; t < out[c].size(); ++t) {
            // The first delay samples must be zero, and t - delay is evaluated only once t has
            // reached delay, so the unsigned index can't wrap. With a delay of 480, output sample
            // 500 is checked against input sample 20.
            float want = t >= (size_t)delay ? in[map[c]][t - delay] * scale[c] : 0.0f;
            worst = std::max(worst, std::fabs(out[c][t] - want));
        }
    return worst;
}

} // namespace

TEST(EngineSignal, FumaIdentityIsTheDelayedInputForEveryPartition) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 48000;
    Signal in = enginetest::noise(4, n, 7);
    Engine ref(VZ_OUT_FUMA, 48000, VZ_IN_FUMA, 512);
    Signal expect = ref.run(in, 512);
    const int map[4] = {0, 1, 2, 3};
    const float one[4] = {1, 1, 1, 1};
    // The reference is first tied to the input itself within a tolerance. The partitions below are
    // then compared with the reference, so an error common to all of them would still show here.
    EXPECT_LE(delayedError(expect, in, ref.setup.latency, map, one), 1e-5f);

    std::mt19937 rng(3);
    struct Partition {
        const char* name;
        // The random entry captures rng by reference, so each call advances one fixed-seed
        // sequence. Its lengths run from 0 to 512, which lets empty blocks occur.
        std::function<int()> next;
        bool inPlace;
    } partitions[] = {
        {"1", [] { return 1; }, false},
        {"7", [] { return 7; }, false},
        {"64 in place", [] { return 64; }, true},
        {"hop", [] { return 480; }, false},
        {"blocksize in place", [] { return 512; }, true},
        {"random", [&rng] { return int(rng() % 513); }, false},
        {"longer than blocksize", [] { return 3 * 512 + 17; }, false},
        {"longer than blocksize in place", [] { return 3 * 512 + 17; }, true},
    };
    for (auto& p : partitions) {
        SCOPED_TRACE(p.name);
        // A new engine for each partition keeps filter and buffer state from one run out of the
        // next.
        Engine e(VZ_OUT_FUMA, 48000, VZ_IN_FUMA, 512);
        std::string printed;
        Signal out;
        printed = testsupport::captureStderr([&] { out = e.run(in, p.next, p.inPlace); });
        EXPECT_EQ(printed, "");
        // The comparison is exact, with no tolerance: how the signal is cut into blocks may not
        // change a single sample.
        for (int c = 0; c < 4; ++c) ASSERT_EQ(out[c], expect[c]) << "channel " << c;
    }
}

TEST(EngineSignal, AmbixPaths) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 9600;
    Signal in = enginetest::noise(4, n, 11, 0.3f);
    {
        Engine e(VZ_OUT_AMBIX, 48000, VZ_IN_AMBIX);
        Signal out = e.run(in, 256);
        const int map[4] = {0, 1, 2, 3};
        const float one[4] = {1, 1, 1, 1};
        EXPECT_LE(delayedError(out, in, e.setup.latency, map, one), 1e-5f);
    }
    {
        // FuMa in, AmbiX out: W x sqrt 2, then Y, Z, X.
        Engine e(VZ_OUT_AMBIX, 48000, VZ_IN_FUMA);
        Signal out = e.run(in, 256);
        // Output channel c is checked against input map[c], so output 1 must carry input 2. A W
        // sample of 0.2 must leave as about 0.2828.
        const int map[4] = {0, 2, 3, 1};
        const float scale[4] = {1.4142135f, 1, 1, 1};
        EXPECT_LE(delayedError(out, in, e.setup.latency, map, scale), 1e-5f);
    }
}

TEST(EngineSignal, NonFiniteInputReadsAsSilence) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 9600;
    Signal clean = enginetest::noise(4, n, 5, 0.3f);
    Signal dirty = clean;
    Signal zeroed = clean;
    for (int c = 0; c < 4; ++c)
        for (int t = 2000; t < 2100; ++t) {
            // The three kinds alternate through the gap: sample 2000 is -INFINITY, 2001 is NAN and
            // 2002 is INFINITY.
            dirty[c][t] = (t % 3 == 0) ? NAN : ((t % 3 == 1) ? INFINITY : -INFINITY);
            zeroed[c][t] = 0.0f;
        }
    for (int out : {VZ_OUT_FUMA, VZ_OUT_7_1_4}) {
        for (int bf : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "out " << out << " bf " << bf);
            auto edit = [bf](vz_abdec_setup&, vz_abdec_config& c) { c.bf_on = bf; };
            Engine a(out, 48000, VZ_IN_AFORMAT, 512, edit), b(out, 48000, VZ_IN_AFORMAT, 512, edit);
            // Both engines have the same settings and differ only in the input. In blocks of 300
            // the bad samples fall in the seventh block, which covers 1800 to 2099.
            Signal ya = a.run(dirty, 300), yb = b.run(zeroed, 300);
            // Exact equality also rules out a NaN in the output, since NaN never equals itself.
            for (size_t c = 0; c < ya.size(); ++c) ASSERT_EQ(ya[c], yb[c]) << "channel " << c;
        }
    }
}

// Nothing on the audio path allocates or prints, in any layout, with and
// without beamforming, for any block length.
TEST(EngineSignal, ProcessingAllocatesAndPrintsNothing) {
    testsupport::ScopedFlushDenormals ftz;
    Signal in = enginetest::noise(4, 4096, 9, 0.3f);
    for (int out = 0; out < 12; ++out) {
        for (int bf : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "out " << out << " bf " << bf);
            Engine e(out, 48000, VZ_IN_AFORMAT, 512, [bf](vz_abdec_setup&, vz_abdec_config& c) { c.bf_on = bf; });
            std::vector<std::vector<float>> buf(12, std::vector<float>(4096));
            std::vector<float*> ptr(12);
            for (int c = 0; c < 12; ++c) ptr[c] = buf[c].data();
            // Source and destination both hold 4096 samples, so the assignment reuses the existing
            // storage and the pointers taken above stay valid.
            for (int c = 0; c < 4; ++c) buf[c] = in[c];
            long allocations = 0;
            std::string printed = testsupport::captureStderr([&] {
                // The counter starts inside the capture, after the buffers are built, so only the
                // processing calls are counted.
                testsupport::AllocationScope scope;
                // The lengths straddle the 512 block size and end at the full buffer. Input and
                // output share pointers, so each call after the first reads what the previous one
                // left in the first four channels.
                for (int n : {0, 1, 64, 480, 511, 512, 513, 2000, 4096})
                    vz_abdec_process_var(e.handle, n, ptr.data(), ptr.data());
                allocations = scope.allocations();
            });
            EXPECT_EQ(allocations, 0);
            EXPECT_EQ(printed, "");
        }
    }
}
