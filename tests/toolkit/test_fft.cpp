// Real FFT: accuracy against a double-precision DFT, closed-form spectra,
// the tables, bit-exact agreement with a plain scalar rendering of the
// algorithm, and the real-time rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "abdec/common/vz_fft.h"
#include "abdec/common/vz_fft_kernels.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/flush_denormals.h"
#include "tests/toolkit/fft_test_plan.h"

using ffttest::OwnedPlan;

namespace {

// The seed alone decides the sequence, so a failing index or sample comes back on the next run
// with the same standard library. Callers add N to a per-test base seed, which gives sizes and
// tests different data.
std::vector<float> noise(int n, unsigned seed, float amplitude = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Packed spectrum with DC and Nyquist real, as the forward transform gives.
std::vector<float> randomSpectrum(int N, unsigned seed) { return noise(N, seed, float(N) / 4); }

// Comparing patterns instead of values tells -0.0f from 0.0f and lets a NaN match an identical
// NaN, neither of which == would do.
uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// Index of the first element whose bit pattern differs, or -1.
int firstBitDifference(const std::vector<float>& a, const std::vector<float>& b) {
    // The bound comes from a alone, so b must hold at least as many elements.
    for (size_t i = 0; i < a.size(); ++i)
        if (bits(a[i]) != bits(b[i])) return static_cast<int>(i);
    return -1;
}

// ---- double-precision references ------------------------------------------

struct DftTables {
    // One full turn is enough, because callers reduce k * n modulo N before indexing.
    std::vector<double> c, s; // cos and sin of 2 pi m / N
    explicit DftTables(int N) : c(N), s(N) {
        for (int m = 0; m < N; ++m) {
            c[m] = std::cos(2.0 * M_PI * m / N);
            s[m] = std::sin(2.0 * M_PI * m / N);
        }
    }
};

// Forward DFT of real x into the packed layout, in double precision.
std::vector<double> dftPacked(const std::vector<float>& x) {
    const int N = static_cast<int>(x.size());
    DftTables t(N);
    std::vector<double> X(N);
    // Bins above N/2 are conjugates of those below for real input, so the packed layout leaves
    // them out.
    for (int k = 0; k <= N / 2; ++k) {
        double re = 0, im = 0;
        for (int n = 0; n < N; ++n) {
            // Reducing the integer product keeps the angle exact and inside the table. With N =
            // 16, k = 3 and n = 7 the product 21 becomes entry 5. The product is formed as long
            // before the narrowing cast.
            int m = static_cast<int>((static_cast<long>(k) * n) % N);
            re += x[n] * t.c[m];
            im -= x[n] * t.s[m];
        }
        // DC and Nyquist have no imaginary part for real input, so Nyquist's real part takes slot
        // 1, where DC's imaginary part would stand. This keeps the spectrum at N floats.
        if (k == 0)
            X[0] = re;
        else if (k == N / 2)
            X[1] = re;
        else {
            X[2 * k] = re;
            X[2 * k + 1] = im;
        }
    }
    return X;
}

// Inverse DFT (scaled by 1/N) of a packed spectrum, in double precision.
std::vector<double> idftPacked(const std::vector<float>& X) {
    const int N = static_cast<int>(X.size());
    DftTables t(N);
    std::vector<double> x(N);
    for (int n = 0; n < N; ++n) {
        // DC and Nyquist have no mirrored partner and count once. The Nyquist wave is +1 on even
        // samples and -1 on odd ones.
        double acc = X[0] + ((n % 2) ? -X[1] : X[1]);
        for (int k = 1; k < N / 2; ++k) {
            int m = static_cast<int>((static_cast<long>(k) * n) % N);
            // Bin k and its conjugate partner N - k add equal real parts and opposite imaginary
            // parts, hence the factor 2 and the real-only sum.
            acc += 2.0 * (X[2 * k] * t.c[m] - X[2 * k + 1] * t.s[m]);
        }
        x[n] = acc / N;
    }
    return x;
}

// Used to scale tolerances by the largest expected value, since rounding error in an output
// follows the size of the whole transform and not that of the single bin.
double maxAbs(const std::vector<double>& v) {
    double m = 0;
    for (double x : v) m = std::fmax(m, std::fabs(x));
    return m;
}

// ---- scalar rendering of the algorithm, step by step ------------------------
// Complex numbers as two floats; every operation written once, so the
// vectorised transforms must reproduce each rounding exactly.

struct C {
    float r, i;
};
C add(C a, C b) { return {a.r + b.r, a.i + b.i}; }
C sub(C a, C b) { return {a.r - b.r, a.i - b.i}; }
// Two rounded products, then one rounded sum per part. A fused multiply-add rounds only once and
// could change the last bit, which the bit comparisons would report.
C mul(C a, C b) { return {a.r * b.r - a.i * b.i, a.r * b.i + a.i * b.r}; }
C conj(C a) { return {a.r, -a.i}; }
// Swaps the parts and negates one without any arithmetic. A general product with (0, 1) would
// compute 0 * r - i and could turn a -0.0f into 0.0f.
C timesI(C a) { return {-a.i, a.r}; }
C scale(float s, C a) { return {s * a.r, s * a.i}; }

// Complex element k occupies floats 2k and 2k + 1.
C load(const std::vector<float>& v, int k) { return {v[2 * k], v[2 * k + 1]}; }
void store(std::vector<float>& v, int k, C c) {
    v[2 * k] = c.r;
    v[2 * k + 1] = c.i;
}

// In-place radix-2 stages over M = N/2 complex values. The input must already be in bit-reversed
// order; the result then comes out in natural order. Nothing is scaled here, in either direction.
void referenceButterflies(std::vector<float>& z, int N, const float* costab, bool inverse) {
    const int M = N / 2;
    // The first stage joins neighbours, whose only twiddle is 1, so it needs no table.
    for (int k = 0; k < M; k += 2) {
        C a = load(z, k), b = load(z, k + 1);
        store(z, k, add(a, b));
        store(z, k + 1, sub(a, b));
    }
    // b is the distance between the two halves of a butterfly group and doubles per stage. For N =
    // 16 the stages are b = 2 with groups at 0 and 4, then b = 4 with one group at 0.
    for (int b = 2; b < M; b *= 2) {
        for (int g = 0; g < M; g += 2 * b) {
            for (int j = 0; j < b; ++j) {
                C t = load(z, g + b + j);
                // The twiddle for j = 0 is 1 and is skipped on purpose: the table's float cosine
                // at a quarter turn is a tiny nonzero number, so multiplying would disturb the
                // result.
                if (j > 0) {
                    int idx = j * N / (2 * b);
                    // A cosine read a quarter turn further on is minus the sine, so one table
                    // supplies both parts. With N = 16, b = 4 and j = 1, idx is 2, an angle of
                    // pi/4.
                    C w{costab[idx], costab[idx + N / 4]}; // e^(-i pi j / b)
                    t = mul(t, inverse ? conj(w) : w);
                }
                C u = load(z, g + j);
                store(z, g + j, add(u, t));
                store(z, g + b + j, sub(u, t));
            }
        }
    }
}

// Treats the N real samples as N/2 complex ones, transforms those, then separates the spectra of
// the even and odd samples and joins them into the packed result.
std::vector<float> referenceForward(const std::vector<float>& x, const float* costab, const int* bitrev) {
    const int N = static_cast<int>(x.size()), M = N / 2;
    std::vector<float> z(N);
    // For k below M the top bit of k is clear, so its reversal is even and names a pair of
    // neighbouring samples. With N = 16, k = 1 reads x[8] and x[9].
    for (int k = 0; k < M; ++k) store(z, k, C{x[bitrev[k]], x[bitrev[k] + 1]});
    referenceButterflies(z, N, costab, false);

    std::vector<float> X(z);
    C z0 = load(z, 0);
    // Element 0 holds the sum of the even samples in its real part and of the odd ones in its
    // imaginary part. Their sum is DC and their difference is Nyquist.
    store(X, 0, C{z0.r + z0.i, z0.r - z0.i});
    // Bin N/4 is its own partner, as M - N/4 = N/4. There the twiddle is -i, which reduces the
    // general formula to a conjugate.
    store(X, N / 4, conj(load(z, N / 4)));
    for (int k = 1; k < N / 4; ++k) {
        C A = load(z, k), B = load(z, M - k);
        // E is the even-sample spectrum at bin k and O, below, the odd-sample one. Symmetry lets
        // the same two values also yield bin M - k.
        C E = scale(0.5f, add(A, conj(B)));
        C D = sub(A, conj(B));
        C O = {0.5f * D.i, -0.5f * D.r}; // -i/2 (A - conj B)
        C T = {costab[k], costab[k + N / 4]};
        C TO = mul(T, O);
        store(X, k, add(E, TO));
        store(X, M - k, conj(sub(E, TO)));
    }
    return X;
}

// Runs the forward split backwards, then the butterflies with conjugated twiddles. P and Q leave
// out the halves, so the elements are twice their true size and the final factor is 1/N instead of
// 1/M.
std::vector<float> referenceInverse(const std::vector<float>& X, const float* costab, const int* bitrev) {
    const int N = static_cast<int>(X.size()), M = N / 2;
    std::vector<float> z(N);
    auto put = [&](int k, C c) {
        // Scattering to the reversed position equals gathering from it, because bit reversal
        // undoes itself. It gives the butterflies the order they expect.
        z[bitrev[k]] = c.r;
        z[bitrev[k] + 1] = c.i;
    };
    // Undoes DC = even + odd and Nyquist = even - odd: the sum gives twice the even part, the
    // difference twice the odd part.
    put(0, C{X[0] + X[1], X[0] - X[1]});
    put(N / 4, C{2.0f * X[N / 2], -2.0f * X[N / 2 + 1]});
    for (int k = 1; k < N / 4; ++k) {
        C A = load(X, k), B = load(X, M - k);
        C P = add(A, conj(B));
        C Q = sub(A, conj(B));
        C V = {costab[k], -costab[k + N / 4]}; // e^(+2 pi i k / N)
        // Q is twice the twiddled odd spectrum. V removes the twiddle, and the factor i puts the
        // odd samples back into the imaginary parts.
        C iVQ = timesI(mul(V, Q));
        put(k, add(P, iVQ));
        put(M - k, conj(sub(P, iVQ)));
    }
    referenceButterflies(z, N, costab, true);
    const float s = 1.0f / static_cast<float>(N);
    for (float& v : z) v *= s;
    return z;
}

// Goes through the dispatching entry point into a fresh buffer. The plan must have been made for
// x.size().
std::vector<float> forward(const std::vector<float>& x, const vz_fft_plan& p) {
    std::vector<float> X(x.size());
    vz_fft(x.data(), X.data(), static_cast<int>(x.size()), p.costab, p.bitrev);
    return X;
}

std::vector<float> inverse(const std::vector<float>& X, const vz_fft_plan& p) {
    std::vector<float> x(X.size());
    vz_ifft(X.data(), x.data(), static_cast<int>(X.size()), p.costab, p.bitrev);
    return x;
}

// The parameter is the transform length N; the instantiation at the end of the file supplies the
// values.
class EverySize : public ::testing::TestWithParam<int> {};

} // namespace

TEST_P(EverySize, ForwardAndInverseMatchDoubleDft) {
    const int N = GetParam();
    OwnedPlan p(OwnedPlan::forSize(N));
    // ASSERT ends the test for this size before the tables of a plan that reported an error are
    // read.
    ASSERT_EQ(p.status, 0);

    std::vector<float> x = noise(N, 100 + N);
    std::vector<double> want = dftPacked(x);
    std::vector<float> got = forward(x, p.plan);
    double tol = 1e-5 * maxAbs(want);
    for (int i = 0; i < N; ++i) ASSERT_NEAR(got[i], want[i], tol) << "forward, N " << N << ", index " << i;

    // Any N floats form a valid packed spectrum, since DC and Nyquist have no stored imaginary
    // part, so no symmetry has to be imposed on the noise.
    std::vector<float> X = randomSpectrum(N, 200 + N);
    std::vector<double> wantx = idftPacked(X);
    std::vector<float> gotx = inverse(X, p.plan);
    tol = 1e-5 * maxAbs(wantx);
    for (int i = 0; i < N; ++i) ASSERT_NEAR(gotx[i], wantx[i], tol) << "inverse, N " << N << ", sample " << i;
}

TEST_P(EverySize, ClosedFormSpectraAreExact) {
    const int N = GetParam();
    OwnedPlan p(OwnedPlan::forSize(N));
    ASSERT_EQ(p.status, 0);

    std::vector<float> impulse(N, 0.0f);
    // A unit impulse at sample 0 has a spectrum of 1 in each bin.
    impulse[0] = 1.0f;
    std::vector<float> X = forward(impulse, p.plan);
    EXPECT_EQ(X[0], 1.0f);
    EXPECT_EQ(X[1], 1.0f);
    for (int k = 1; k < N / 2; ++k) {
        ASSERT_EQ(X[2 * k], 1.0f) << "slot " << k;
        ASSERT_EQ(X[2 * k + 1], 0.0f) << "slot " << k;
    }

    // -0.375 is a short binary fraction, and doubling it stage by stage loses no bits, so N * a
    // can be demanded exactly. EXPECT_EQ accepts either sign of zero in the other slots.
    const float a = -0.375f;
    std::vector<float> constant(N, a);
    X = forward(constant, p.plan);
    EXPECT_EQ(X[0], N * a);
    for (int i = 1; i < N; ++i) ASSERT_EQ(X[i], 0.0f) << "index " << i;

    std::vector<float> alternating(N);
    // This signal is the Nyquist wave itself, so its whole sum N lands in slot 1.
    for (int n = 0; n < N; ++n) alternating[n] = (n % 2) ? -1.0f : 1.0f;
    X = forward(alternating, p.plan);
    EXPECT_EQ(X[0], 0.0f);
    EXPECT_EQ(X[1], static_cast<float>(N));
    for (int i = 2; i < N; ++i) ASSERT_EQ(X[i], 0.0f) << "index " << i;

    // and back: each spectrum returns its signal exactly
    EXPECT_EQ(inverse(forward(impulse, p.plan), p.plan), impulse);
    EXPECT_EQ(inverse(forward(alternating, p.plan), p.plan), alternating);
}

TEST_P(EverySize, RoundTripRestoresInputAndLeavesArraysAlone) {
    const int N = GetParam();
    OwnedPlan p(OwnedPlan::forSize(N));
    ASSERT_EQ(p.status, 0);
    const std::vector<float> x = noise(N, 300 + N);
    std::vector<float> in = x, X(N), y(N);
    // Called directly and not through the helper, so that the input buffer can be compared
    // afterwards.
    vz_fft(in.data(), X.data(), N, p.plan.costab, p.plan.bitrev);
    EXPECT_EQ(firstBitDifference(in, x), -1) << "forward changed its input";
    const std::vector<float> Xcopy = X;
    vz_ifft(X.data(), y.data(), N, p.plan.costab, p.plan.bitrev);
    EXPECT_EQ(firstBitDifference(X, Xcopy), -1) << "inverse changed its input";
    for (int n = 0; n < N; ++n) ASSERT_NEAR(y[n], x[n], 2e-6) << "sample " << n;
}

TEST_P(EverySize, TablesHoldCosinesAndBitReversal) {
    const int N = GetParam();
    OwnedPlan p(OwnedPlan::forSize(N));
    ASSERT_EQ(p.status, 0);
    int log2N = 0;
    while ((1 << log2N) < N) ++log2N;
    for (int i = 0; i < N; ++i) {
        // reversal built the other way round: shift bits out of i into r
        int r = 0, v = i;
        // Bits leave v at the low end and enter r at the low end, so the first one out ends
        // highest. For N = 8, i = 3 gives r = 1, 3, 6.
        for (int b = 0; b < log2N; ++b, v >>= 1) r = (r << 1) | (v & 1);
        ASSERT_EQ(p.plan.bitrev[i], r) << "i " << i;
    }
    // A quarter turn beyond the full one lets a sine be read at k + N/4 for k up to N - 1 without
    // wrapping.
    for (int k = 0; k < 5 * N / 4; ++k) {
        // The order of the float operations is part of the expectation: multiply, then divide.
        // Another grouping may round differently and fail the bit comparison.
        float want = cosf(static_cast<float>(k) * 6.2831855f / static_cast<float>(N));
        ASSERT_EQ(bits(p.plan.costab[k]), bits(want)) << "k " << k;
        ASSERT_NEAR(p.plan.costab[k], std::cos(2.0 * M_PI * k / N), 1e-6) << "k " << k;
    }
}

using Kernel = void (*)(const float*, float*, int, const float*, const int*);

struct KernelPair {
    const char* name;
    Kernel forward, inverse;
};

// Every kernel this processor can run at size N, the dispatching entry points
// first.
std::vector<KernelPair> kernelsFor(int N) {
    std::vector<KernelPair> k = {{"vz_fft/vz_ifft", vz_fft, vz_ifft},
                                 {"scalar", vz_fft_forward_scalar, vz_fft_inverse_scalar}};
#if defined(__SSE2__)
    // The compile-time guard settles whether the kernel exists, the size guard whether N is large
    // enough for it. AVX below also needs a run-time check of the processor.
    if (N >= VZ_FFT_SSE2_MIN_N) k.push_back({"sse2", vz_fft_forward_sse2, vz_fft_inverse_sse2});
#endif
    if (N >= VZ_FFT_AVX_MIN_N && vz_fft_avx_usable()) k.push_back({"avx", vz_fft_forward_avx, vz_fft_inverse_avx});
    return k;
}

using StagedKernel = void (*)(const float*, float*, int, const float*, const int*, const float*);

struct StagedPair {
    const char* name;
    StagedKernel forward, inverse;
};

// The vector kernels this processor can run at size N with the plan's stage
// table (vz_fft_kernels.h), which the transforms of a plan use.
std::vector<StagedPair> stagedKernelsFor(int N) {
    // Stays empty when neither vector kernel applies, and the caller's loop then does nothing.
    std::vector<StagedPair> k;
#if defined(__SSE2__)
    if (N >= VZ_FFT_SSE2_MIN_N) k.push_back({"sse2 staged", vz_fft_forward_sse2_staged, vz_fft_inverse_sse2_staged});
#endif
    if (N >= VZ_FFT_AVX_MIN_N && vz_fft_avx_usable())
        k.push_back({"avx staged", vz_fft_forward_avx_staged, vz_fft_inverse_avx_staged});
    return k;
}

TEST_P(EverySize, EveryKernelEqualsScalarRenderingBitForBit) {
    const int N = GetParam();
    OwnedPlan p(OwnedPlan::forSize(N));
    ASSERT_EQ(p.status, 0);
    const float* c = p.plan.costab;
    const int* br = p.plan.bitrev;

    // Noise at unit size, at 1e4 and at spectrum scale. Each signal serves both as samples and as
    // a packed spectrum.
    std::vector<std::vector<float>> signals = {noise(N, 400 + N), noise(N, 500 + N, 1e4f), randomSpectrum(N, 600 + N)};
    std::vector<float> signedZeros(N);
    // Mixed zero signs expose a kernel that swaps a negation for a subtraction, or orders a sum
    // differently where the values would still compare equal.
    for (int n = 0; n < N; ++n) signedZeros[n] = (n % 3) ? -0.0f : 0.0f;
    signals.push_back(signedZeros);
    std::vector<float> sparse(N, -0.0f);
    sparse[N / 2 + 1] = 1.0f;
    sparse[3] = -2.5f;
    signals.push_back(sparse);

    for (const KernelPair& k : kernelsFor(N)) {
        for (size_t s = 0; s < signals.size(); ++s) {
            const std::vector<float>& x = signals[s];
            std::vector<float> X(N), y(N), back(N);
            k.forward(x.data(), X.data(), N, c, br);
            EXPECT_EQ(firstBitDifference(X, referenceForward(x, c, br)), -1) << k.name << " forward, signal " << s;
            // The reference inverse starts from the kernel's own X, so this check stands apart
            // from the forward one.
            k.inverse(X.data(), back.data(), N, c, br);
            EXPECT_EQ(firstBitDifference(back, referenceInverse(X, c, br)), -1)
                << k.name << " inverse of forward, signal " << s;
            k.inverse(x.data(), y.data(), N, c, br); // the signal read as a spectrum
            EXPECT_EQ(firstBitDifference(y, referenceInverse(x, c, br)), -1) << k.name << " inverse, signal " << s;
        }
    }
    // The stage table follows the 5N/4 cosine entries in the same array.
    const float* stages = c + 5 * N / 4;
    for (const StagedPair& k : stagedKernelsFor(N)) {
        for (size_t s = 0; s < signals.size(); ++s) {
            const std::vector<float>& x = signals[s];
            std::vector<float> X(N), y(N);
            k.forward(x.data(), X.data(), N, c, br, stages);
            EXPECT_EQ(firstBitDifference(X, referenceForward(x, c, br)), -1) << k.name << " forward, signal " << s;
            k.inverse(x.data(), y.data(), N, c, br, stages);
            EXPECT_EQ(firstBitDifference(y, referenceInverse(x, c, br)), -1) << k.name << " inverse, signal " << s;
        }
    }
    for (size_t s = 0; s < signals.size(); ++s) {
        const std::vector<float>& x = signals[s];
        std::vector<float> X(N), y(N);
        // The planned calls take their tables from the plan, and this loop holds them to the same
        // reference as the direct kernels.
        vz_fft_planned(x.data(), X.data(), &p.plan);
        EXPECT_EQ(firstBitDifference(X, referenceForward(x, c, br)), -1) << "planned forward, signal " << s;
        vz_ifft_planned(x.data(), y.data(), &p.plan);
        EXPECT_EQ(firstBitDifference(y, referenceInverse(x, c, br)), -1) << "planned inverse, signal " << s;
    }
}

TEST_P(EverySize, BuffersAlignedOnlyToFloatsGiveTheSameResults) {
    const int N = GetParam();
    OwnedPlan p(OwnedPlan::forSize(N));
    ASSERT_EQ(p.status, 0);
    const float* c = p.plan.costab;
    const int* br = p.plan.bitrev;
    const std::vector<float> x = noise(N, 800 + N);
    // one float past a 16-byte boundary: 4-byte aligned, never 8
    std::vector<float> storage(3 * N + 16);
    // Skips 0 to 3 floats to reach a 16-byte boundary. If the address is 3 floats past one, 4 - 3
    // = 1 is skipped; if it is on one, the outer % 4 turns 4 into 0.
    float* base = storage.data() + (4 - (reinterpret_cast<uintptr_t>(storage.data()) / 4) % 4) % 4;
    float* in = base + 1;
    // Offsets 1, N + 5 and 2N + 9 each leave one float over when N is a multiple of 4. The buffers
    // do not overlap, and the last ends at most 3N + 12 floats into the storage.
    float* out = base + N + 5;
    float* back = base + 2 * N + 9;
    for (const KernelPair& k : kernelsFor(N)) {
        std::copy(x.begin(), x.end(), in);
        k.forward(in, out, N, c, br);
        std::vector<float> X(out, out + N);
        EXPECT_EQ(firstBitDifference(X, referenceForward(x, c, br)), -1) << k.name << " forward";
        k.inverse(out, back, N, c, br);
        EXPECT_EQ(firstBitDifference(std::vector<float>(back, back + N), referenceInverse(X, c, br)), -1)
            << k.name << " inverse";
    }
}

TEST_P(EverySize, TransformsNeverAllocate) {
    const int N = GetParam();
    OwnedPlan p(OwnedPlan::forSize(N));
    ASSERT_EQ(p.status, 0);
    std::vector<float> x = noise(N, 700 + N), X(N), y(N);
    testsupport::ScopedFlushDenormals ftz;
    // Opened after the plan and the vectors exist, so that their allocations are not counted. No
    // warm-up call comes first, so an allocation made lazily in these calls would count.
    testsupport::AllocationScope scope;
    for (int rep = 0; rep < 3; ++rep) {
        vz_fft(x.data(), X.data(), N, p.plan.costab, p.plan.bitrev);
        vz_ifft(X.data(), y.data(), N, p.plan.costab, p.plan.bitrev);
    }
    EXPECT_EQ(scope.allocations(), 0);
}

// The letter in front gives each size a readable test name made only of letters and digits, as
// GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Sizes, EverySize, ::testing::ValuesIn(ffttest::allSizes()),
                         [](const ::testing::TestParamInfo<int>& info) { return "N" + std::to_string(info.param); });
