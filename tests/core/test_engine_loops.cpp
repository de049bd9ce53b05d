// The frame core's loops over a hop's samples and a spectrum's floats, in
// every form this processor runs, against plain loops of the same steps,
// bit for bit: the bounded input read (non-finite samples read as 0, the
// rest bounded at 2^15, then the input gain) and the orientation matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "abdec/common/vz_cpu.h"
#include "abdec/core/abdec_loops.h"

namespace {

template <class F> std::vector<std::pair<std::string, F>> forms(F sse2, F avx) {
    std::vector<std::pair<std::string, F>> f = {{"sse2", sse2}};
    if (vz_cpu_avx()) f.push_back({"avx", avx});
    return f;
}

} // namespace

TEST(EngineLoops, BoundedReadEqualsThePlainSteps) {
    std::mt19937 rng(41);
    std::normal_distribution<float> n(0.0f, 1.0f);
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e30f,
                              -1e30f,
                              32768.0f,
                              -32768.5f,
                              -0.0f,
                              1e-40f,
                              3.0e38f};
    for (int len : {1, 7, 480, 1920}) {
        std::vector<float> x((size_t)len);
        for (float& v : x) v = 1000.0f * n(rng);
        for (size_t i = 0; i < x.size(); i += 3) x[i] = specials[(i / 3) % 10];
        for (float g : {1.0f, 0.25f, 3.5f}) {
            std::vector<float> want((size_t)len);
            for (int j = 0; j < len; ++j) {
                float v = std::isfinite(x[j]) ? x[j] : 0.0f;
                v = v > 32768.0f ? 32768.0f : (v < -32768.0f ? -32768.0f : v);
                want[j] = g * v;
            }
            for (const auto& form : forms(abdec_read_floats_sse2, abdec_read_floats_avx)) {
                std::vector<float> got((size_t)len, 7.0f);
                form.second(got.data(), x.data(), len, g);
                ASSERT_EQ(std::memcmp(got.data(), want.data(), sizeof(float) * (size_t)len), 0)
                    << form.first << ", " << len << " samples, gain " << g;
            }
        }
    }
}

TEST(EngineLoops, RotationEqualsThePlainMatrixProduct) {
    std::mt19937 rng(43);
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (int len : {2, 17, 1024, 4096}) {
        float M[3][3];
        for (auto& row : M)
            for (float& v : row) v = n(rng);
        std::vector<float> X((size_t)len), Y((size_t)len), Z((size_t)len);
        for (auto* v : {&X, &Y, &Z})
            for (float& e : *v) e = n(rng);
        std::vector<float> wx(X), wy(Y), wz(Z);
        for (int k = 0; k < len; ++k) {
            const float x = X[k], y = Y[k], z = Z[k];
            wx[k] = M[0][0] * x + M[0][1] * y + M[0][2] * z;
            wy[k] = M[1][0] * x + M[1][1] * y + M[1][2] * z;
            wz[k] = M[2][0] * x + M[2][1] * y + M[2][2] * z;
        }
        for (const auto& form : forms(abdec_rotate_sse2, abdec_rotate_avx)) {
            std::vector<float> gx(X), gy(Y), gz(Z);
            form.second(gx.data(), gy.data(), gz.data(), M, len);
            ASSERT_EQ(std::memcmp(gx.data(), wx.data(), sizeof(float) * (size_t)len), 0) << form.first << " X";
            ASSERT_EQ(std::memcmp(gy.data(), wy.data(), sizeof(float) * (size_t)len), 0) << form.first << " Y";
            ASSERT_EQ(std::memcmp(gz.data(), wz.data(), sizeof(float) * (size_t)len), 0) << form.first << " Z";
        }
    }
}
