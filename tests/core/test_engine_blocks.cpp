// The variable-block interface: blocks longer than the declared block size
// in place, negative and empty counts, the unbuffered single hop, and null
// records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/core/engine_fixture.h"
#include "tests/core/engine_signals.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/flush_denormals.h"
#include "tests/support/stderr_capture.h"

using enginetest::Engine;
using enginetest::Signal;

// A block of 3 x blocksize + 17 processed in place gives exactly what short
// blocks give: the caller's buffer never keeps raw input or stale channels.
TEST(Blocks, LongInPlaceBlocksEqualShortBlocks) {
    testsupport::ScopedFlushDenormals ftz;
    struct Row {
        int outformat, informat, bf, blocksize;
    } rows[] = {
        {VZ_OUT_7_1_4, VZ_IN_AFORMAT, 1, 512}, {VZ_OUT_7_1_4, VZ_IN_AFORMAT, 0, 512},
        {VZ_OUT_5_1, VZ_IN_AFORMAT, 0, 100},   {VZ_OUT_STEREO, VZ_IN_MS3, 1, 256},
        {VZ_OUT_MONO, VZ_IN_AMBIX, 1, 64},     {VZ_OUT_AMBIX, VZ_IN_FUMA, 0, 1},
    };
    const int n = 24000;
    const Signal in = enginetest::noise(4, n, 211, 0.3f);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "outformat " << row.outformat << " informat " << row.informat << " bf "
                                        << row.bf << " blocksize " << row.blocksize);
        auto edit = [&](vz_abdec_setup&, vz_abdec_config& c) { c.bf_on = row.bf; };
        Engine shortBlocks(row.outformat, 48000, row.informat, row.blocksize, edit);
        Engine longBlocks(row.outformat, 48000, row.informat, row.blocksize, edit);
        const int shortLen = std::max(1, row.blocksize / 3);
        const Signal expect = shortBlocks.run(in, shortLen);
        Signal got;
        const std::string printed =
            testsupport::captureStderr([&] { got = longBlocks.run(in, 3 * row.blocksize + 17, true); });
        EXPECT_EQ(printed, "");
        for (size_t c = 0; c < expect.size(); ++c) ASSERT_EQ(got[c], expect[c]) << "channel " << c;
    }
}

// A negative count prints both messages and moves nothing; 0 moves nothing
// and prints nothing. Neither disturbs the stream that follows.
TEST(Blocks, NegativeAndEmptyCounts) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 4800;
    const Signal in = enginetest::noise(4, n, 221, 0.3f);
    Engine plain(VZ_OUT_5_1, 48000, VZ_IN_AFORMAT, 512);
    const Signal expect = plain.run(in, 240);

    Engine e(VZ_OUT_5_1, 48000, VZ_IN_AFORMAT, 512);
    std::vector<std::vector<float>> buf(6, std::vector<float>(512, -7.0f));
    std::vector<float*> ptr(6);
    for (int c = 0; c < 6; ++c) ptr[c] = buf[c].data();
    const auto before = buf;
    for (int count : {-1, -512, -100000}) {
        SCOPED_TRACE(count);
        const std::string printed =
            testsupport::captureStderr([&] { vz_abdec_process_var(e.handle, count, ptr.data(), ptr.data()); });
        const std::string c = std::to_string(count);
        EXPECT_EQ(printed, "ERROR: pushing data (" + c + ") to input circular buffer\nERROR: popping data (" + c +
                               ") from output circular buffer\n");
        EXPECT_EQ(buf, before);
    }
    const std::string printed =
        testsupport::captureStderr([&] { vz_abdec_process_var(e.handle, 0, ptr.data(), ptr.data()); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(buf, before);

    const Signal got = e.run(in, 240);
    for (size_t c = 0; c < expect.size(); ++c) ASSERT_EQ(got[c], expect[c]) << "channel " << c;
}

// The reported latency is two hops whatever the declared block size, and an
// impulse comes out exactly that late for any block length up to it.
TEST(Blocks, LatencyIsTwoHopsForEveryBlockSize) {
    testsupport::ScopedFlushDenormals ftz;
    const int n = 12000, at = 3001;
    Signal in(4, std::vector<float>(n, 0.0f));
    in[0][at] = 0.5f;
    for (int blocksize : {1, 7, 479, 480, 481, 959, 960, 961, 4096}) {
        for (int block : {1, 7, 480, blocksize}) {
            if (block > blocksize) continue;
            SCOPED_TRACE(testing::Message() << "blocksize " << blocksize << " block " << block);
            Engine e(VZ_OUT_FUMA, 48000, VZ_IN_FUMA, blocksize);
            ASSERT_EQ(e.setup.latency, 960);
            const Signal out = e.run(in, block);
            int first = -1;
            for (int t = 0; t < n && first < 0; ++t)
                if (std::fabs(out[0][t]) > 0.25f) first = t;
            EXPECT_EQ(first - at, 960);
        }
    }
}

// vz_abdec_process runs one hop directly: one hop of latency, no buffering.
TEST(Blocks, UnbufferedHopHasOneHopOfLatency) {
    testsupport::ScopedFlushDenormals ftz;
    for (float fs : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(fs);
        Engine e(VZ_OUT_FUMA, fs, VZ_IN_FUMA, 512);
        const int H = e.setup.framesize, n = 30 * H;
        const Signal in = enginetest::noise(4, n, 231, 0.4f);
        Signal out(4, std::vector<float>(n, 0.0f));
        for (int pos = 0; pos < n; pos += H) {
            float* ip[4];
            float* op[4];
            std::vector<std::vector<float>> hop(4);
            for (int c = 0; c < 4; ++c) {
                hop[c].assign(in[c].begin() + pos, in[c].begin() + pos + H);
                ip[c] = hop[c].data();
                op[c] = out[c].data() + pos;
            }
            vz_abdec_process(e.handle, ip, op);
        }
        for (int c = 0; c < 4; ++c) EXPECT_LE(enginetest::maxDeviation(out[c], in[c], 1.0, H, H, n), 1e-5) << c;
    }
}

// A null handle pointer, setup or config is refused with -3, and the records
// that were given come back unchanged.
TEST(Blocks, NullRecordsChangeNothing) {
    vz_abdec_setup setup, setup0;
    vz_abdec_config config, config0;
    ASSERT_EQ(vz_abdec_defaultconfig(&setup, &config, VZ_OUT_5_1), 0);
    config.lr_width = 400; // would be clamped by an update
    setup.framesize = -7;  // would be written by a set-up
    setup0 = setup;
    config0 = config;
    vz_abdec_handle* h = reinterpret_cast<vz_abdec_handle*>(0x1);
    EXPECT_EQ(vz_abdec_init(nullptr, &setup, &config), VZ_ERR_INVALID);
    EXPECT_EQ(vz_abdec_init(&h, nullptr, &config), VZ_ERR_INVALID);
    EXPECT_EQ(h, nullptr);
    h = reinterpret_cast<vz_abdec_handle*>(0x1);
    EXPECT_EQ(vz_abdec_init(&h, &setup, nullptr), VZ_ERR_INVALID);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(std::memcmp(&setup, &setup0, sizeof setup), 0);
    EXPECT_EQ(std::memcmp(&config, &config0, sizeof config), 0);
}

// Every input conversion runs its hops without allocating or printing, for
// any block length (longer than blocksize included).
TEST(Blocks, EveryInputFormatAllocatesAndPrintsNothing) {
    testsupport::ScopedFlushDenormals ftz;
    const Signal in = enginetest::noise(4, 4096, 261, 0.3f);
    for (int informat : {(int)VZ_IN_AFORMAT, (int)VZ_IN_FUMA, (int)VZ_IN_AMBIX, (int)VZ_IN_MS3, (int)VZ_IN_MS4, 7}) {
        for (int out : {VZ_OUT_FUMA, VZ_OUT_MONO, VZ_OUT_7_1_4}) {
            for (int bf : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "informat " << informat << " outformat " << out << " bf " << bf);
                Engine e(out, 48000, informat, 512, [bf](vz_abdec_setup&, vz_abdec_config& c) { c.bf_on = bf; });
                std::vector<std::vector<float>> buf(12, std::vector<float>(4096));
                std::vector<float*> ptr(12);
                for (int c = 0; c < 12; ++c) ptr[c] = buf[c].data();
                long allocations = 0;
                const std::string printed = testsupport::captureStderr([&] {
                    testsupport::AllocationScope scope;
                    for (int n : {0, 1, 480, 512, 1553, 4096}) {
                        for (int c = 0; c < 4; ++c) std::copy(in[c].begin(), in[c].begin() + n, buf[c].begin());
                        vz_abdec_process_var(e.handle, n, ptr.data(), ptr.data());
                    }
                    allocations = scope.allocations();
                });
                EXPECT_EQ(allocations, 0);
                EXPECT_EQ(printed, "");
            }
        }
    }
}
