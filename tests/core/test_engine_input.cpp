// Input the engine must survive: a burst far beyond full scale leaves no
// lasting trace once it has passed, in any input conversion, with and
// without beamforming.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/core/engine_fixture.h"
#include "tests/core/engine_signals.h"
#include "tests/support/flush_denormals.h"

using enginetest::Engine;
using enginetest::Signal;

namespace {

Signal concat(const Signal& a, const Signal& b) {
    Signal s = a;
    for (size_t c = 0; c < s.size(); ++c) s[c].insert(s[c].end(), b[c].begin(), b[c].end());
    return s;
}

} // namespace

// After 0.1 s of noise at up to 3e38 the statistics of the A-format
// converter, the direction analysis and the beamformer recover: once the
// beamformer's slowest smoothing has forgotten the burst (3.5 s), the output is
// what it is after a burst at a merely loud level.
TEST(Input, HugeBurstLeavesNoLastingTrace) {
    testsupport::ScopedFlushDenormals ftz;
    struct Row {
        int outformat, informat, bf;
    } rows[] = {
        {VZ_OUT_FUMA, VZ_IN_AFORMAT, 0},
        {VZ_OUT_7_1_4, VZ_IN_AFORMAT, 1},
        {VZ_OUT_5_1, VZ_IN_FUMA, 1},
        {VZ_OUT_STEREO, VZ_IN_MS4, 1},
    };
    const int fs = 48000, burstLen = fs / 10, n = 9 * fs / 2;
    const int from = burstLen + 7 * fs / 2, to = burstLen + n;
    const Signal after = enginetest::noise(4, n, 241, 0.3f);
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "outformat " << row.outformat << " informat " << row.informat << " bf "
                                        << row.bf);
        auto edit = [&](vz_abdec_setup&, vz_abdec_config& c) { c.bf_on = row.bf; };
        Engine ref(row.outformat, fs, row.informat, 512, edit);
        const Signal expect = ref.run(concat(enginetest::noise(4, burstLen, 242, 10.0f), after), 512);
        for (float amplitude : {1e10f, 3e38f}) {
            SCOPED_TRACE(testing::Message() << "burst " << amplitude);
            Engine e(row.outformat, fs, row.informat, 512, edit);
            const Signal got = e.run(concat(enginetest::noise(4, burstLen, 242, amplitude), after), 512);
            for (size_t c = 0; c < got.size(); ++c) {
                const double level = enginetest::peak(expect[c], from, to);
                EXPECT_GT(level, 0.01) << "channel " << c;
                EXPECT_LE(enginetest::maxDeviation(got[c], expect[c], 1.0, 0, from, to), 1e-4 * level)
                    << "channel " << c;
            }
            vz_abdec_diagnostics d;
            vz_abdec_getdiagnostics(e.handle, &d);
            float most = 0.0f;
            for (int i = 0; i < e.setup.nbins; ++i) {
                EXPECT_TRUE(d.azimuthhist[i] >= 0.0f && d.azimuthhist[i] <= 1.0f) << i;
                most = std::max(most, d.azimuthhist[i]);
            }
            EXPECT_GT(most, 0.3f);
        }
    }
}
