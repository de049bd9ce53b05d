// Short-time analysis and synthesis, and the plan's life cycle: geometry
// refusals, allocation failures, re-initialisation guards, windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_fft.h"
#include "abdec/common/vz_fft_kernels.h"
#include "abdec/common/vz_stft_hop.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/flush_denormals.h"
#include "tests/support/stderr_capture.h"
#include "tests/toolkit/fft_test_plan.h"

using ffttest::OwnedPlan;
using testsupport::AllocationScope;

namespace {

// Hop, window length and transform size of one case, in that order. The library's vz_frameparams
// takes hop, transform size, window, so the two are not interchangeable as brace lists. The name
// labels the parameterised cases and the trace of the hop synthesis test.
struct Geometry {
    const char* name;
    int H, W, N;
};

// The engine's geometries at 44.1, 48, 88.2, 96 and 192 kHz, and one with a
// window of three hops.
const Geometry kGeometries[] = {
    {"Rate44k1", 441, 882, 1024}, {"Rate48k", 480, 960, 1024},    {"Rate88k2", 882, 1764, 2048},
    {"Rate96k", 960, 1920, 2048}, {"Rate192k", 1920, 3840, 4096}, {"ThreeHops", 320, 960, 1024},
};

// Reorders the members: the transform size comes second and the window last in vz_frameparams.
vz_frameparams params(const Geometry& g) { return vz_frameparams{g.H, g.N, g.W}; }

// How GoogleTest shows a geometry, also in the names CTest gives the cases
// (without it they carry the bytes of the record, its name's address
// included, which change from build to build).
void PrintTo(const Geometry& g, std::ostream* os) { *os << "hop " << g.H << ", window " << g.W << ", N " << g.N; }

// Window value at sample i of the full length W. The plan's window is read as a rising half of W /
// 2 values and mirrored for the rest: with W = 882, index 441 reads entry 440 and index 881 reads
// entry 0.
float w(const vz_fft_plan& p, int i) { return i < p.winsize / 2 ? p.window[i] : p.window[p.winsize - 1 - i]; }

// Uniform values between -1 and 1 from a fixed seed, so a failing case repeats with the same input
// on the next run.
std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = dist(rng);
    return v;
}

// Runs x through analysis and synthesis hop by hop with the caller's side of
// the overlap-add: a sliding window of the W newest samples in, the first H
// samples of the overlap-add buffer out, then the buffer moved down by H.
std::vector<float> analyseAndResynthesise(const vz_fft_plan& p, const std::vector<float>& x) {
    // Both the frame and the overlap-add buffer start as zeros, as if silence had come before x.
    // The first W - H output samples are therefore the resynthesis of that silence.
    const int H = p.framesize, W = p.winsize, N = p.fftsize;
    std::vector<float> frame(W, 0.0f), ola(W, 0.0f), spectrum(N), scratch(N), y;
    // Takes whole hops; a remainder shorter than H is left out, so y has the length of x only when
    // that is a multiple of H.
    for (size_t start = 0; start + H <= x.size(); start += H) {
        // memmove because source and destination overlap when W - H exceeds H, as with a hop of
        // 320 in a window of 960 (640 values moved down by 320).
        std::memmove(frame.data(), frame.data() + H, (W - H) * sizeof(float));
        std::memcpy(frame.data() + W - H, x.data() + start, H * sizeof(float));
        vz_stfft(frame.data(), spectrum.data(), scratch.data(), p);
        vz_istfft(spectrum.data(), ola.data(), scratch.data(), p);
        // The first H values have now received their last contribution, so they are taken before
        // the buffer moves. The H values left stale at the end after the move do no harm, since
        // vz_istfft assigns that part instead of adding to it.
        y.insert(y.end(), ola.begin(), ola.begin() + H);
        std::memmove(ola.data(), ola.data() + H, (W - H) * sizeof(float));
    }
    return y;
}

// "ERROR: memory allocation failed -> vz_fft.cpp: <line>\n", line > 0.
bool isAllocationMessage(const std::string& text) {
    const std::string prefix = "ERROR: memory allocation failed -> vz_fft.cpp: ";
    // The comparison with the prefix comes first, so text.back() and the later substr are not
    // reached with a shorter or empty text. The two extra characters are at least one digit and
    // the newline.
    if (text.compare(0, prefix.size(), prefix) != 0 || text.size() < prefix.size() + 2 || text.back() != '\n')
        return false;
    const std::string line = text.substr(prefix.size(), text.size() - prefix.size() - 1);
    return line.find_first_not_of("0123456789") == std::string::npos && line[0] != '0';
}

// Fixture without state of its own; the tests below fetch their case through GetParam().
class EveryGeometry : public ::testing::TestWithParam<Geometry> {};

} // namespace

TEST_P(EveryGeometry, ChainReproducesInputDelayedByWindowMinusHop) {
    const Geometry g = GetParam();
    OwnedPlan p(params(g));
    ASSERT_EQ(p.status, 0);
    // The padding is the same on both sides: 71 at 44.1 kHz, 32 at 48 kHz and 128 at 192 kHz.
    EXPECT_EQ(p.plan.zeropad, (g.N - g.W) / 2);
    testsupport::ScopedFlushDenormals ftz;
    // 120 whole hops, so the chain returns as many samples as it was given.
    const std::vector<float> x = noise(static_cast<size_t>(g.H) * 120, 7);
    const std::vector<float> y = analyseAndResynthesise(p.plan, x);
    ASSERT_EQ(y.size(), x.size());
    // A sample enters in the last hop of the window and leaves when it has reached the first, W -
    // H samples later: 480 for hop 480 and window 960, 640 for the three-hop case.
    const size_t delay = static_cast<size_t>(g.W - g.H);
    double worst = 0;
    for (size_t n = 0; n < y.size(); ++n) {
        // before the delay the output holds the rounding of empty frames
        const float want = n >= delay ? x[n - delay] : 0.0f;
        worst = std::fmax(worst, std::fabs(static_cast<double>(y[n]) - want));
    }
    // One bound for delay, gain and window together: a delay wrong by one sample or a window sum
    // off by 1e-4 would exceed it by far on noise of this size.
    EXPECT_LE(worst, 2e-6);
}

// The window is applied once in analysis and once in synthesis, so a sample comes back weighted by
// the sum of the squared windows lying over it. Unity there is what lets the chain above return
// its input without a separate scaling.
TEST_P(EveryGeometry, ShiftedSquaredWindowsSumToOne) {
    const Geometry g = GetParam();
    OwnedPlan p(params(g));
    ASSERT_EQ(p.status, 0);
    for (int i = 0; i < g.H; ++i) {
        double sum = 0;
        // Steps through the window positions one sample takes from hop to hop. For H = 320 and W =
        // 960, offset 0 adds the squares at 0, 320 and 640; for two-hop windows there are two
        // terms.
        for (int n = i; n < g.W; n += g.H) sum += static_cast<double>(w(p.plan, n)) * w(p.plan, n);
        ASSERT_NEAR(sum, 1.0, 1e-6) << "offset " << i;
    }
}

// Analysis of a frame read in place between its pad zeros, windowed as the
// transform gathers it, equals the windowed copy's transform bit for bit, in
// every form this processor runs and through the dispatching entry point,
// over noise, loud noise, signed zeros and a frame whose every sample is
// the smallest normal float (products below it flush like the copy's).
TEST_P(EveryGeometry, FramedAnalysisEqualsWindowedCopy) {
    const Geometry g = GetParam();
    OwnedPlan p(params(g));
    ASSERT_EQ(p.status, 0);
    using Windowed = void (*)(const float*, const float*, float*, int, const float*, const int*, const float*);
    // The AVX form joins the list only where the processor can run it; calling it elsewhere would
    // be an illegal instruction.
    std::vector<std::pair<const char*, Windowed>> forms = {{"sse2", vz_fft_forward_sse2_windowed}};
    if (vz_fft_avx_usable()) forms.push_back({"avx", vz_fft_forward_avx_windowed});
    const int pad = p.plan.zeropad;
    // The plan's window block goes on after its W / 2 mirrored half; the windowed kernels are
    // handed the part that starts here.
    const float* padded = p.plan.window + g.W / 2;
    // Likewise the cosine block holds a further table behind its first 5N / 4 entries, which for N
    // = 1024 starts at entry 1280.
    const float* stages = p.plan.costab + 5 * g.N / 4;

    std::vector<std::vector<float>> frames = {noise(g.W, 21), noise(g.W, 22)};
    // Scaled to about 30000, the range of 16-bit sample values.
    for (float& x : frames[1]) x *= 3e4f;
    frames.push_back(std::vector<float>(g.W));
    // Positive zero at indices divisible by 3, negative zero elsewhere. Comparing with == would
    // not tell them apart, hence the memcmp below.
    for (int i = 0; i < g.W; ++i) frames[2][i] = (i % 3) ? -0.0f : 0.0f;
    frames.push_back(std::vector<float>(g.W, std::numeric_limits<float>::min()));

    // Covers the copying and the framed path alike. A smallest normal value times a window value
    // below 1 is subnormal, so a mode that differed between the two would change bits.
    testsupport::ScopedFlushDenormals flush;
    for (size_t f = 0; f < frames.size(); ++f) {
        // The framed entry point reads the padding around the frame as well, so the frame has to
        // lie inside a buffer of N floats with zeros on both sides: 71, 882 and 71 at 44.1 kHz. A
        // bare vector of W samples is enough for vz_stfft but not here.
        std::vector<float> storage(g.N, 0.0f), want(g.N), got(g.N), scratch(g.N);
        std::copy(frames[f].begin(), frames[f].end(), storage.begin() + pad);
        const float* frame = storage.data() + pad;
        vz_stfft(frame, want.data(), scratch.data(), p.plan);
        vz_stfft_framed(frame, got.data(), scratch.data(), p.plan);
        ASSERT_EQ(std::memcmp(got.data(), want.data(), g.N * sizeof(float)), 0) << "chosen, frame " << f;
        for (const auto& form : forms) {
            // NaN in the output makes a float the kernel did not write show up as a difference
            // instead of keeping the previous form's correct value.
            std::fill(got.begin(), got.end(), std::numeric_limits<float>::quiet_NaN());
            // The kernel gets the start of the padding, not the start of the frame.
            form.second(storage.data(), padded, got.data(), g.N, p.plan.costab, p.plan.bitrev, stages);
            ASSERT_EQ(std::memcmp(got.data(), want.data(), g.N * sizeof(float)), 0) << form.first << ", frame " << f;
        }
    }
}

TEST_P(EveryGeometry, TransformPairNeverAllocates) {
    const Geometry g = GetParam();
    OwnedPlan p(params(g));
    ASSERT_EQ(p.status, 0);
    std::vector<float> frame = noise(g.W, 3), ola(g.W, 0.0f), spectrum(g.N), scratch(g.N);
    // Opened after the vectors exist, so that their own allocations are not counted against the
    // transforms.
    AllocationScope scope;
    for (int rep = 0; rep < 3; ++rep) {
        vz_stfft(frame.data(), spectrum.data(), scratch.data(), p.plan);
        vz_istfft(spectrum.data(), ola.data(), scratch.data(), p.plan);
    }
    EXPECT_EQ(scope.allocations(), 0);
}

// The last argument supplies the case names, which makes the tests appear as
// Geometries/EveryGeometry.<test>/Rate48k. GoogleTest wants these unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Geometries, EveryGeometry, ::testing::ValuesIn(kGeometries),
                         [](const ::testing::TestParamInfo<Geometry>& info) { return std::string(info.param.name); });

// Synthesis with the tail kept in place equals vz_istfft followed by the
// caller's gain on the finished hop and its move of the tail, bit for bit,
// hop after hop, with and without a gain, in every form this processor
// runs: the window loops on the transform's output, and the transforms
// whose last pass feeds the loops (where hop and pad are whole blocks).
TEST(Stft, HopSynthesisEqualsOverlapAddScaleAndMove) {
    using Overlap = void (*)(float*, const float*, const float*, int, const float*);
    // These take the finished inverse transform and do only the window and overlap work.
    std::vector<std::pair<const char*, Overlap>> forms = {{"sse2", vz_stft_overlap_sse2}};
    if (vz_cpu_avx()) forms.push_back({"avx", vz_stft_overlap_avx});
    using Fused = void (*)(const float*, float*, float*, const float*, int, int, const float*, int, const float*,
                           const int*, const float*);
    // A transform and overlap loop in one call. The step is the block length in floats that both
    // hop and padding must be a multiple of for the form to be usable.
    struct FusedForm {
        const char* name;
        Fused run;
        int step;
    };
    std::vector<FusedForm> fused = {{"sse2 fused", vz_fft_inverse_sse2_overlap, VZ_FFT_OVERLAP_SSE2_STEP}};
    if (vz_fft_avx_usable()) fused.push_back({"avx fused", vz_fft_inverse_avx_overlap, VZ_FFT_OVERLAP_AVX_STEP});
    for (const Geometry& g : kGeometries) {
        // Keeping the tail in place is tested for W = 2H, where the tail is exactly one hop long
        // and each buffer splits into a finished half and a tail half. This leaves out the
        // three-hop geometry.
        if (g.W != 2 * g.H) continue;
        SCOPED_TRACE(g.name);
        ffttest::OwnedPlan owned(params(g));
        const vz_fft_plan& p = owned.plan;
        const float* stages = p.costab + 5 * g.N / 4;
        std::vector<FusedForm> valid;
        for (const FusedForm& f : fused)
            if (g.H % f.step == 0 && p.zeropad % f.step == 0) valid.push_back(f);
        // Hop 1920 and padding 128 are both multiples of 128. The check guards against the filter
        // above silently dropping the fused forms from the test altogether.
        if (g.N == 4096) {
            EXPECT_EQ(valid.size(), fused.size()) << "the 192 kHz geometry takes every fused form";
        }
        // The gain is a pointer to a single float, and null means no multiplication. A window
        // value serves as an arbitrary factor.
        for (const float* gain : {(const float*)nullptr, (const float*)&p.window[g.H / 3]}) {
            std::vector<float> ola(g.W, 0.0f), scratch(g.N), want(g.H);
            // One buffer per form, kept across the hops so that an error in a tail carries into
            // the next one: index 0 for the dispatching entry point, then the overlap loops, then
            // the fused forms.
            std::vector<std::vector<float>> kept(forms.size() + valid.size() + 1, std::vector<float>(g.W, 0.0f));
            for (int hop = 0; hop < 6; ++hop) {
                const std::vector<float> spectrum = noise(g.N, 40 + hop);
                vz_istfft(spectrum.data(), ola.data(), scratch.data(), p);
                // vz_istfft leaves the inverse transform in scratch, starting at the padding. It
                // is copied now because the calls below use the same scratch and overwrite it.
                const std::vector<float> y(scratch.begin() + p.zeropad, scratch.end());
                // The gain goes on the finished hop alone. The tail stays unscaled, since it still
                // has to be added to the next hop, which may be given another gain.
                for (int j = 0; j < g.H; ++j) want[j] = gain ? ola[j] * *gain : ola[j];
                std::memmove(ola.data(), ola.data() + g.H, (g.W - g.H) * sizeof(float));

                // The forms get the same spectrum and their own tail from the previous hop; none
                // of them needs the memmove done on the reference.
                vz_istfft_hop(spectrum.data(), kept[0].data(), scratch.data(), p, gain);
                for (size_t f = 0; f < forms.size(); ++f)
                    forms[f].second(kept[f + 1].data(), y.data(), p.window, g.H, gain);
                for (size_t f = 0; f < valid.size(); ++f)
                    valid[f].run(spectrum.data(), scratch.data(), kept[forms.size() + 1 + f].data(), p.window, g.H,
                                 p.zeropad, gain, g.N, p.costab, p.bitrev, stages);
                // With two overlap loops, for instance, indices 1 and 2 name those and index 3 is
                // the first fused form.
                for (size_t f = 0; f < kept.size(); ++f) {
                    const char* name = f == 0              ? "chosen"
                                       : f <= forms.size() ? forms[f - 1].first
                                                           : valid[f - 1 - forms.size()].name;
                    ASSERT_EQ(std::memcmp(kept[f].data(), want.data(), g.H * sizeof(float)), 0)
                        << name << ", hop " << hop;
                    // After the reference's move its tail starts at index 0, while the forms keep
                    // theirs at H.
                    ASSERT_EQ(std::memcmp(kept[f].data() + g.H, ola.data(), g.H * sizeof(float)), 0)
                        << name << ", tail after hop " << hop;
                }
            }
        }
    }
}

TEST(Stft, FrameSitsBetweenEqualRunsOfZeros) {
    // 44.1 kHz: N - W = 142, so 71 zeros on each side of the windowed frame.
    OwnedPlan p(vz_frameparams{441, 1024, 882});
    ASSERT_EQ(p.status, 0);
    ASSERT_EQ(p.plan.zeropad, 71);
    const std::vector<float> frame = noise(882, 11);
    std::vector<float> padded(1024, 0.0f);
    for (int i = 0; i < 882; ++i) padded[71 + i] = frame[i] * w(p.plan, i);
    std::vector<float> want(1024), got(1024);
    vz_fft(padded.data(), want.data(), 1024, p.plan.costab, p.plan.bitrev);

    // If the padding were not cleared before the transform, the NaN left there would spread into
    // the spectrum.
    std::vector<float> scratch(1024, std::numeric_limits<float>::quiet_NaN());
    vz_stfft(frame.data(), got.data(), scratch.data(), p.plan);
    EXPECT_EQ(0, std::memcmp(got.data(), want.data(), sizeof(float) * 1024));
}

TEST(Stft, SynthesisAssignsNewestHopAndAddsTheRest) {
    const int H = 480, W = 960, N = 1024;
    OwnedPlan p(vz_frameparams{H, N, W});
    ASSERT_EQ(p.status, 0);
    std::vector<float> spectrum = noise(N, 5), y(N), scratch(N);
    // The reference transform runs separately, so the expected values do not depend on what
    // vz_istfft leaves in scratch.
    vz_ifft(spectrum.data(), y.data(), N, p.plan.costab, p.plan.bitrev);
    std::vector<float> ola(W);
    for (int i = 0; i < W - H; ++i) ola[i] = 0.25f * i;
    // NaN plus anything is NaN, so adding to the newest hop instead of assigning it would show. It
    // also proves that callers need not clear this part: index 479 is added to, index 480 is
    // assigned.
    for (int i = W - H; i < W; ++i) ola[i] = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> spectrumCopy = spectrum;
    vz_istfft(spectrum.data(), ola.data(), scratch.data(), p.plan);
    // The inverse must not use its input as work space; callers can reuse the spectrum.
    EXPECT_EQ(spectrum, spectrumCopy);
    const int pad = p.plan.zeropad;
    for (int i = 0; i < W - H; ++i) ASSERT_EQ(ola[i], 0.25f * i + y[pad + i] * w(p.plan, i)) << i;
    for (int i = W - H; i < W; ++i) ASSERT_EQ(ola[i], y[pad + i] * w(p.plan, i)) << i;
}

// An unknown flag is not an error: the plan is set up with status 0 and a window of zeros.
TEST(Stft, WindowFlagOtherThanOneSilencesEveryFrame) {
    for (int flag : {0, 2, -1}) {
        OwnedPlan p(vz_frameparams{480, 1024, 960}, flag);
        ASSERT_EQ(p.status, 0);
        for (int i = 0; i < 480; ++i) ASSERT_EQ(p.plan.window[i], 0.0f);
        // The spectrum starts at 1, so the zeros found afterwards were really written by the
        // transform.
        std::vector<float> frame = noise(960, 13), spectrum(1024, 1.0f), scratch(1024);
        vz_stfft(frame.data(), spectrum.data(), scratch.data(), p.plan);
        for (float v : spectrum) ASSERT_EQ(v, 0.0f) << "flag " << flag;
    }
}

TEST(Stft, ShortWindowWarnsAndTapers) {
    // The hop is longer than half the window, so neighbouring frames overlap by only W - H = 360
    // samples. The window rises over those, stays at 1 from 360 to 479 and falls as the mirror
    // image.
    const int H = 600, W = 960, N = 1024;
    // Allocated and initialised by hand rather than through OwnedPlan, so that the capture
    // surrounds vz_fft_init alone.
    vz_fft_plan plan{};
    ASSERT_EQ(vz_fft_alloc(&plan, vz_frameparams{H, N, W}), 0);
    std::string text = testsupport::captureStderr([&] { vz_fft_init(&plan, vz_frameparams{H, N, W}, 1); });
    EXPECT_EQ(text, "WARNING: QM: Untested code to initialize window span\n");
    for (int i = 0; i < W - H; ++i)
        ASSERT_EQ(plan.window[i], sinf((static_cast<float>(i) + 0.5f) * 1.5707964f / static_cast<float>(W - H))) << i;
    for (int i = W - H; i < W / 2; ++i) ASSERT_EQ(plan.window[i], 1.0f) << i;
    // the rise reaches (almost) 1 where the flat part begins
    EXPECT_NEAR(plan.window[W - H - 1], 1.0f, 1e-5);
    // Needed before the plan is used again, because vz_fft_alloc does not look at the pointers it
    // finds and the first tables would be lost.
    vz_fft_release(&plan);

    ASSERT_EQ(vz_fft_alloc(&plan, vz_frameparams{480, N, W}), 0);
    text = testsupport::captureStderr([&] { vz_fft_init(&plan, vz_frameparams{480, N, W}, 1); });
    EXPECT_EQ(text, "");
    // At W = 2H the rise spans the whole half, and the taper formula above gives the same value:
    // 0.5 * (pi / 2) / 480 equals 0.5 * pi / 960.
    EXPECT_FLOAT_EQ(plan.window[0], sinf(0.5f * 3.1415927f / W));
    vz_fft_release(&plan);
}

// ---- plan life cycle ----------------------------------------------------------

TEST(FftPlan, UnusableGeometryIsRefusedWithNothingAllocated) {
    // Members of fp are hop, transform size and window.
    const struct {
        const char* why;
        vz_frameparams fp;
    } cases[] = {
        {"N not a power of two", {480, 1000, 960}},
        {"N of 2", {0, 2, 2}},
        {"N of 0", {0, 0, 0}},
        {"negative N", {0, -1024, 0}},
        {"odd W", {440, 1024, 881}},
        {"W above N", {1024, 1024, 1026}},
        {"H above W", {962, 1024, 960}},
        {"negative H", {-1, 1024, 960}},
        {"negative W", {0, 1024, -2}},
    };
    for (const auto& c : cases) {
        vz_fft_plan plan;
        // Fills the plan with junk, so the null pointers expected below must have been stored by
        // the refusal itself.
        std::memset(&plan, 0x5a, sizeof plan);
        AllocationScope scope;
        // -1 stands for a geometry that cannot be used, while a failed allocation returns -2.
        EXPECT_EQ(vz_fft_alloc(&plan, c.fp), -1) << c.why;
        EXPECT_EQ(scope.allocations(), 0) << c.why;
        EXPECT_EQ(plan.window, nullptr) << c.why;
        EXPECT_EQ(plan.bitrev, nullptr) << c.why;
        EXPECT_EQ(plan.costab, nullptr) << c.why;
        vz_fft_init(&plan, c.fp, 1); // nothing to fill: must not touch memory
        vz_fft_release(&plan);
    }
}

TEST(FftPlan, BoundaryGeometriesAreAccepted) {
    // The limits that still count as valid: the smallest transform of 4, hop 0, a hop as long as
    // the window, a window as long as the transform (no padding), and an empty window, which
    // leaves 4 of 8 as padding.
    const vz_frameparams cases[] = {{2, 4, 4}, {0, 1024, 960}, {960, 1024, 960}, {512, 1024, 1024}, {0, 8, 0}};
    for (const auto& fp : cases) {
        OwnedPlan p(fp);
        EXPECT_EQ(p.status, 0) << fp.framesize << "/" << fp.winsize << "/" << fp.fftsize;
        EXPECT_EQ(p.plan.framesize, fp.framesize);
        EXPECT_EQ(p.plan.fftsize, fp.fftsize);
        EXPECT_EQ(p.plan.winsize, fp.winsize);
        EXPECT_EQ(p.plan.zeropad, (fp.fftsize - fp.winsize) / 2);
    }
}

TEST(FftPlan, AllocStoresGeometryAndZeroedTables) {
    // Left uninitialised on purpose; vz_fft_alloc sets the members itself.
    vz_fft_plan plan;
    AllocationScope scope;
    ASSERT_EQ(vz_fft_alloc(&plan, vz_frameparams{441, 1024, 882}), 0);
    // One block each for window, bitrev and costab.
    EXPECT_EQ(scope.counts().callocs, 3);
    EXPECT_EQ(plan.framesize, 441);
    EXPECT_EQ(plan.fftsize, 1024);
    EXPECT_EQ(plan.winsize, 882);
    EXPECT_EQ(plan.zeropad, 71);
    for (int i = 0; i < 441; ++i) ASSERT_EQ(plan.window[i], 0.0f);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(plan.bitrev[i], 0);
    // 5N / 4 entries for N = 1024.
    for (int i = 0; i < 1280; ++i) ASSERT_EQ(plan.costab[i], 0.0f);
    vz_fft_release(&plan);
    EXPECT_EQ(scope.liveBlocks(), 0);
}

TEST(FftPlan, EachFailedAllocationIsReportedAndLeaksNothing) {
    std::vector<std::string> messages;
    // Runs the body again and again with a later allocation failing each time, until the body
    // returns true. The three tables give three failures, and the fourth attempt succeeds.
    long attempts = testsupport::forEachAllocationFailure(
        [&] {
            vz_fft_plan plan;
            std::memset(&plan, 0x5a, sizeof plan);
            int rc = 0;
            bool allNull = false;
            long live = -1;
            // Results are stored in locals and judged after the capture, when the message text is
            // available too.
            std::string text = testsupport::captureStderr([&] {
                // counts only the plan's own blocks, not the test's strings
                AllocationScope own;
                rc = vz_fft_alloc(&plan, vz_frameparams{441, 1024, 882});
                // Read before the release, which nulls the pointers anyway and would hide one left
                // behind by the failure.
                allNull = plan.window == nullptr && plan.bitrev == nullptr && plan.costab == nullptr;
                vz_fft_release(&plan); // after a failure: harmless, also twice
                vz_fft_release(&plan);
                live = own.liveBlocks();
            });
            EXPECT_EQ(live, 0);
            if (rc == 0) {
                EXPECT_EQ(text, "");
                return true;
            }
            EXPECT_EQ(rc, -2);
            // Tables obtained before the failing one have to be given back and nulled as well, not
            // just the missing one.
            EXPECT_TRUE(allNull);
            EXPECT_TRUE(isAllocationMessage(text)) << text;
            messages.push_back(text);
            return false;
        },
        [](long k, bool ok, AllocationScope&) { EXPECT_EQ(ok, k == 4) << "attempt " << k; });
    EXPECT_EQ(attempts, 4);
    ASSERT_EQ(messages.size(), 3u);
    // each allocation names its own line
    EXPECT_NE(messages[0], messages[1]);
    EXPECT_NE(messages[1], messages[2]);
    EXPECT_NE(messages[0], messages[2]);
}

TEST(FftPlan, InitLeavesPlanAloneWithoutMatchingTables) {
    // Copies the plan's own bytes, geometry and pointers. The tables behind the pointers are not
    // included, so the loops below look at those separately.
    auto bytesOf = [](const vz_fft_plan& p) {
        std::vector<unsigned char> b(sizeof p);
        std::memcpy(b.data(), &p, sizeof p);
        return b;
    };
    {
        // The geometry matches the call exactly and the pointers are null, so comparing sizes
        // would not be enough to keep vz_fft_init from writing through them.
        vz_fft_plan empty{};
        empty.framesize = 441; // geometry without tables
        empty.fftsize = 1024;
        empty.winsize = 882;
        const auto before = bytesOf(empty);
        vz_fft_init(&empty, vz_frameparams{441, 1024, 882}, 1);
        EXPECT_EQ(bytesOf(empty), before);
    }
    // Against a plan for hop 441, N 1024 and window 882, these change the transform size upwards
    // and downwards, the window, hop and window together, and then the hop alone to values outside
    // 0 to W. Larger sizes would write past the allocated tables.
    const vz_frameparams other[] = {{441, 2048, 882},  {441, 512, 482},  {441, 1024, 960},
                                    {500, 1024, 1000}, {883, 1024, 882}, {-1, 1024, 882}};
    for (const auto& fp : other) {
        vz_fft_plan plan;
        ASSERT_EQ(vz_fft_alloc(&plan, vz_frameparams{441, 1024, 882}), 0);
        const auto before = bytesOf(plan);
        vz_fft_init(&plan, fp, 1);
        EXPECT_EQ(bytesOf(plan), before) << fp.fftsize << "/" << fp.winsize;
        // The tables still hold the zeros from allocation, so a partial fill before the refusal
        // would be seen.
        for (int i = 0; i < 441; ++i) ASSERT_EQ(plan.window[i], 0.0f);
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(plan.bitrev[i], 0);
        for (int i = 0; i < 1280; ++i) ASSERT_EQ(plan.costab[i], 0.0f);
        vz_fft_release(&plan);
    }
}

TEST(FftPlan, ReleaseNullsTablesAndIsHarmlessTwice) {
    vz_fft_plan plan;
    ASSERT_EQ(vz_fft_alloc(&plan, vz_frameparams{480, 1024, 960}), 0);
    vz_fft_init(&plan, vz_frameparams{480, 1024, 960}, 1);
    // Opened after the allocation, so it sees just the frees of the two releases.
    AllocationScope scope;
    vz_fft_release(&plan);
    EXPECT_EQ(scope.counts().frees, 3);
    EXPECT_EQ(plan.window, nullptr);
    EXPECT_EQ(plan.bitrev, nullptr);
    EXPECT_EQ(plan.costab, nullptr);
    // The nulled pointers are what makes the second call harmless: the count of frees stays at 3.
    vz_fft_release(&plan);
    EXPECT_EQ(scope.counts().frees, 3);
}
