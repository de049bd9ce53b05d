// Every form of the modules' vector kernels that this processor runs (SSE2,
// AVX where present, and the one the module chooses) against the plain form
// on the portable lanes, computed in the same run, bit for bit: over
// several hops of noise, silence and coherent pairs, on the engine's band
// layouts, through every flag path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "abdec/common/vz_cpu.h"
#include "abdec/common/vz_perc.h"
#include "abdec/modules/internal/vz_a2b_kernels.h"
#include "abdec/modules/internal/vz_b2a_kernels.h"
#include "abdec/modules/internal/vz_bf_kernels.h"
#include "abdec/modules/internal/vz_bhist_statistics.h"
#include "abdec/modules/vz_bf.h"
#include "tests/modules/kernel_forms.h"

namespace {

// N counts the floats of one packed spectrum, two to a slot, so the tests below work with K = N /
// 2 slots. The band table in bands is empty until layouts() fills it.
struct Layout {
    int N;
    float fs;
    vz_percbands bands;
};

// The engine's layouts at 11025, 48000 and 192000 Hz.
std::vector<Layout> layouts() {
    // The band tables start empty and are filled in place by the loop below. A failed build is
    // reported with EXPECT rather than ASSERT, because gtest's ASSERT macros return without a
    // value and so don't compile in a function that returns a vector.
    std::vector<Layout> all = {{256, 11025.0f, {}}, {1024, 48000.0f, {}}, {4096, 192000.0f, {}}};
    for (Layout& l : all)
        EXPECT_EQ(vz_perc_makepercbands(l.N, VZ_PERC_NPART_MAX, &l.bands.npart, l.bands.edges, l.bands.weights, 1, l.fs,
                                        1.0f, 0.0f),
                  0);
    return all;
}

// Hop h's packed spectrum pair: noise of a level that changes from hop to
// hop, a silent hop, and hops where the back spectrum is a scaled copy of
// the front one (fully coherent).
void pairOfHop(int h, std::mt19937& rng, std::vector<float>& F, std::vector<float>& B) {
    std::normal_distribution<float> n(0.0f, 1.0f);
    // 7 and 9 share no factor, so nine hops in a row visit each exponent from -4 to 4 once, and
    // neighbouring hops lie far apart: h = 0 gives 1e-4, h = 1 gives 1e3, h = 2 gives 10. Smoothed
    // values carried over from one hop are thus met by input of a very different size in the next.
    const float level = std::pow(10.0f, (float)((h * 7) % 9 - 4));
    for (size_t i = 0; i < F.size(); ++i) {
        F[i] = level * n(rng);
        B[i] = level * n(rng);
    }
    // The noise is drawn first and then overwritten, so the silent hop uses up random numbers like
    // the others. By hop 3 the smoothed values hold three hops of signal, so this tests decay into
    // silence and not just a start from zero.
    if (h == 3) std::fill(F.begin(), F.end(), 0.0f), std::fill(B.begin(), B.end(), 0.0f);
    // Hops 4 and 9 of the twelve. Hop 4 comes straight after the silent one, so the coherent pair
    // meets values that have just decayed. The negative factor puts the back in opposite phase to
    // the front.
    if (h % 5 == 4)
        for (size_t i = 0; i < F.size(); ++i) B[i] = -0.3f * F[i];
}

using BfFrame = void (*)(const vz_bf_state*, vz_bf_buffers*, const float* const*, float);

// One way to run a beamformer hop, with the name that a failure message prints. All forms share
// one signature, so the test can loop over them.
struct BfForm {
    std::string name;
    BfFrame frame;
};

// The first entry goes through the module's public entry point, so the choice it makes at run time
// is tested as well as the kernels called by name. The AVX form is listed only if the processor
// has AVX, since its instructions would fault elsewhere.
std::vector<BfForm> bfForms() {
    std::vector<BfForm> f = {{"chosen", vz_bf_process_frame}, {"sse2", vz_bf_process_frame_sse2}};
    if (vz_cpu_avx()) f.push_back({"avx", vz_bf_process_frame_avx});
    return f;
}

// The order here gives the array number in a failure message, from 0 for phi11 to 6 for d2. Each
// array is compared over one float per band. The pointers still belong to b, so the list must not
// be used after vz_bf_done.
std::vector<float*> arrays(const vz_bf_buffers& b) { return {b.phi11, b.phi22, b.phi12, b.g1, b.g2, b.d1, b.d2}; }

} // namespace

// The plain form and each kernel form keep their own buffers through twelve hops of the same input
// and are compared after every hop. A difference is therefore reported in the hop where it first
// shows, before smoothing spreads it. Seven variants, three shapes and three layouts make 63 runs.
TEST(KernelForms, BeamformerEqualsThePlainForm) {
    // A set of changes made on top of vz_bf_default_cfg, so a variant lists only what differs. The
    // lambdas must stay without captures, or they would no longer convert to a plain function
    // pointer.
    struct Variant {
        const char* name;
        void (*tweak)(vz_bf_cfg&);
    } variants[] = {
        {"defaults", [](vz_bf_cfg&) {}},
        {"plain smoothing", [](vz_bf_cfg& c) { c.flags = VZ_BF_PLAIN_SMOOTHING; }},
        {"simplified", [](vz_bf_cfg& c) { c.flags = VZ_BF_SIMPLIFIED; }},
        {"direct only",
         [](vz_bf_cfg& c) {
             // The flags are assigned, not or-ed in, so flags that the defaults may set don't
             // survive in this variant.
             c.flags = VZ_BF_DIRECT_ONLY | VZ_BF_PLAIN_SMOOTHING;
             c.directgain = 6.0f;
             c.diffusegain = -3.0f;
         }},
        {"direct only, diffuse off",
         [](vz_bf_cfg& c) {
             c.flags = VZ_BF_DIRECT_ONLY;
             c.diffuseswitch = -180.0f;
         }},
        {"no sharpening floor, coherence 0",
         [](vz_bf_cfg& c) {
             c.sharpfloor = -130.0f;
             c.coherence = 0.0f;
         }},
        {"coherence 1, scaled diffuse power",
         [](vz_bf_cfg& c) {
             c.coherence = 1.0f;
             c.diffusescale = 2.5f;
             c.eigenfloor = -60.0f;
             c.powertime = 5.0f;
             c.gaintime = 300.0f;
         }},
    };
    // One generator with a fixed seed serves all runs, so the test repeats exactly. Adding,
    // removing or reordering a variant, shape or layout shifts the noise of the runs after it.
    std::mt19937 rng(23);
    for (const Layout& layout : layouts()) {
        // Ten milliseconds of samples, cut to a whole number: 110 at 11025 Hz (from 110.25), 480
        // at 48000 Hz and 1920 at 192000 Hz.
        const int hop = (int)(layout.fs * 0.01f), K = layout.N / 2, np = layout.bands.npart;
        for (const Variant& v : variants) {
            for (float shape : {0.0f, 1.2f, 3.0f}) {
                SCOPED_TRACE(testing::Message() << layout.fs << " Hz, " << v.name << ", shape " << shape);
                // State and buffers are created anew for each combination, so nothing smoothed
                // under one configuration reaches the next.
                vz_bf_state st{};
                vz_bf_cfg cfg;
                vz_bf_default_cfg(&cfg);
                v.tweak(cfg);
                vz_bf_buffers plain{};
                ASSERT_EQ(vz_bf_alloc(&st, &plain, hop, K, np, layout.bands.edges, layout.fs), 0);
                ASSERT_EQ(vz_bf_init(&st, &plain, &cfg, hop, K, np, layout.fs, layout.bands.edges), 0);
                const std::vector<BfForm> forms = bfForms();
                // Each form writes to buffers of its own but shares st, which the frame functions
                // take as const. The buffers must start with the same contents as the plain ones,
                // or hop 0 would already differ.
                std::vector<vz_bf_buffers> got(forms.size());
                for (vz_bf_buffers& b : got)
                    ASSERT_EQ(vz_bf_alloc(&st, &b, hop, K, np, layout.bands.edges, layout.fs), 0);
                std::vector<float> F((size_t)layout.N), B((size_t)layout.N);
                for (int h = 0; h < 12; ++h) {
                    pairOfHop(h, rng, F, B);
                    const float* pair[2] = {F.data(), B.data()};
                    // The reference is computed once per hop, before the forms run on the same
                    // pair. It must advance exactly one hop for each hop of the forms, because the
                    // results carry over from hop to hop.
                    kernelforms::bfPlain(&st, &plain, pair, shape);
                    for (size_t f = 0; f < forms.size(); ++f) {
                        forms[f].frame(&st, &got[f], pair, shape);
                        const std::vector<float*> want = arrays(plain), have = arrays(got[f]);
                        // Comparing bytes is stricter than comparing floats: +0 and -0 count as
                        // different, and a NaN matches only a NaN with the same bits.
                        for (size_t a = 0; a < want.size(); ++a)
                            ASSERT_EQ(std::memcmp(want[a], have[a], sizeof(float) * (size_t)np), 0)
                                << forms[f].name << ", hop " << h << ", array " << a;
                    }
                }
                for (vz_bf_buffers& b : got) vz_bf_done(&st, &b);
                vz_bf_done(&st, &plain);
            }
        }
    }
}

namespace {

using B2aRender = void (*)(const float (*)[4], int, const float* const*, float* const*, int);

// These kernels are called directly, without the module's own choice, and the AVX one only where
// the processor supports it.
std::vector<std::pair<std::string, B2aRender>> b2aForms() {
    std::vector<std::pair<std::string, B2aRender>> f = {{"sse2", vz_b2a_render_sse2}};
    if (vz_cpu_avx()) f.push_back({"avx", vz_b2a_render_avx});
    return f;
}

} // namespace

// Every count of beams (pairs and a single one), every float of the spectra,
// at sizes of whole tiles and with the odd two floats of a packed spectrum.
// Two beams of a pass whose W weights are the same float share that product
// (the beamformer's cardioid pairs); +0 and -0 are different floats, which
// shows where every other term of a sum is a zero too.
TEST(KernelForms, VirtualMicrophonesEqualThePlainSum) {
    // SameW gives both beams of a pair one W weight, which allows a kernel to reuse the product.
    // SignedZeroW gives them weights that compare equal as floats but differ in the sign bit,
    // where reuse would be wrong.
    enum class Pairs { Distinct, SameW, SignedZeroW };
    std::mt19937 rng(29);
    std::normal_distribution<float> n(0.0f, 1.0f);
    // The last three sizes are two floats more than a multiple of eight, so neither four- nor
    // eight-float vectors come out even and the remainder has to be handled too.
    for (int nf : {512, 2048, 8192, 2050, 4098, 8194}) {
        std::vector<std::vector<float>> wxyz(4, std::vector<float>((size_t)nf));
        for (auto& s : wxyz)
            for (float& x : s) x = n(rng);
        const float* bformat[4] = {wxyz[0].data(), wxyz[1].data(), wxyz[2].data(), wxyz[3].data()};
        for (Pairs pairs : {Pairs::Distinct, Pairs::SameW, Pairs::SignedZeroW}) {
            float w[20][4];
            for (auto& beam : w)
                for (float& x : beam) x = n(rng);
            // Beams are paired as (0,1), (2,3) and so on up to (18,19), and column 0 of w is the W
            // weight.
            for (int i = 0; i + 1 < 20; i += 2) {
                if (pairs == Pairs::SameW) w[i + 1][0] = w[i][0];
                // Where X, Y and Z are all negative, the second beam's other three products are
                // -0. With W = 2 its own W product is -0 and the sum is -0, while the first beam's
                // product, +0, would turn the sum into +0. A kernel that tests the weights with ==
                // would therefore fail here.
                if (pairs == Pairs::SignedZeroW) {
                    w[i][0] = 0.0f;
                    w[i + 1][0] = -0.0f;
                    w[i + 1][1] = w[i + 1][2] = w[i + 1][3] = 0.0f;
                }
            }
            // All twenty beams are computed once and each smaller count is checked against the
            // first of them. The terms are added from left to right, W first, and the kernels have
            // to keep that order because float addition rounds differently in another one.
            std::vector<std::vector<float>> want(20, std::vector<float>((size_t)nf));
            for (int i = 0; i < 20; ++i)
                for (int f = 0; f < nf; ++f)
                    want[i][f] = w[i][0] * bformat[0][f] + w[i][1] * bformat[1][f] + w[i][2] * bformat[2][f] +
                                 w[i][3] * bformat[3][f];
            for (const auto& form : b2aForms()) {
                // Odd counts leave one beam without a partner after the pairs: 5 is two pairs and
                // one, 11 is five pairs and one.
                for (int count : {1, 2, 5, 11, 20}) {
                    // The outputs start as NaN. A float the kernel skips stays NaN, and one it
                    // adds to instead of overwriting becomes NaN, so either shows up against the
                    // finite reference.
                    std::vector<std::vector<float>> got(20, std::vector<float>((size_t)nf, NAN));
                    float* out[20];
                    for (int i = 0; i < 20; ++i) out[i] = got[i].data();
                    form.second(w, count, bformat, out, nf);
                    for (int i = 0; i < count; ++i)
                        ASSERT_EQ(std::memcmp(got[i].data(), want[i].data(), sizeof(float) * (size_t)nf), 0)
                            << form.first << ": " << count << " beams, beam " << i << ", " << nf << " floats, pairs "
                            << (int)pairs;
                }
            }
        }
    }
}

namespace {

// The three loops of the converter that have vector forms. The matrix has no buffers to write to:
// it replaces the four spectra in place, so it has to run after the two that read them.
struct A2bForm {
    std::string name;
    void (*stationarity)(const vz_a2b_state*, vz_a2b_buffers*, const float*);
    void (*cross)(const vz_a2b_state*, vz_a2b_buffers*, float* const*);
    void (*matrix)(const vz_a2b_state*, float* const*);
};

// The plain form must stay first: the test below takes index 0 as the reference and compares the
// others with it.
std::vector<A2bForm> a2bForms() {
    std::vector<A2bForm> f = {
        {"plain", kernelforms::a2bStationarityPlain, kernelforms::a2bCrossPlain, kernelforms::a2bMatrixPlain},
        {"sse2", vz_a2b_stationarity_sse2, vz_a2b_cross_sse2, vz_a2b_matrix_sse2}};
    if (vz_cpu_avx()) f.push_back({"avx", vz_a2b_stationarity_avx, vz_a2b_cross_avx, vz_a2b_matrix_avx});
    return f;
}

// Each array comes with its length in floats, not elements: the cross terms take two floats per
// band, lagprod two per slot and the rest one per band.
std::vector<std::pair<float*, int>> a2bArrays(const vz_a2b_buffers& b, int np, int K) {
    return {{b.cross[0], 2 * np}, {b.cross[1], 2 * np}, {b.cross[2], 2 * np}, {b.pprev, np},
            {b.pcur, np},         {b.lagprod, 2 * K},   {b.stationarity, np}};
}

} // namespace

// The statistics hop after hop (the previous spectrum is each form's own
// input of the hop before, which it keeps), and the matrix on the four
// spectra.
TEST(KernelForms, CapsuleAlignmentLoopsEqualThePlainForm) {
    std::mt19937 rng(37);
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(testing::Message() << layout.fs << " Hz");
        const int hop = (int)(layout.fs * 0.01f), K = layout.N / 2, np = layout.bands.npart;
        const std::vector<A2bForm> forms = a2bForms();
        // Unlike the beamformer test, each form has a state of its own besides its buffers.
        std::vector<vz_a2b_state> st(forms.size());
        std::vector<vz_a2b_buffers> bu(forms.size());
        vz_a2b_cfg cfg;
        vz_a2b_default_cfg(&cfg);
        for (size_t f = 0; f < forms.size(); ++f) {
            st[f] = vz_a2b_state{};
            bu[f] = vz_a2b_buffers{};
            ASSERT_EQ(vz_a2b_alloc(&st[f], &bu[f], hop, K, np, layout.bands.edges, layout.fs, layout.bands.weights), 0);
            ASSERT_EQ(
                vz_a2b_init(&st[f], &bu[f], &cfg, hop, K, np, layout.fs, layout.bands.edges, layout.bands.weights), 0);
        }
        std::normal_distribution<float> n(0.0f, 1.0f);
        for (int h = 0; h < 8; ++h) {
            std::vector<std::vector<float>> caps(4, std::vector<float>((size_t)layout.N));
            // Hop 2 is silent, so the statistics see signal followed by silence and, in hop 3,
            // silence followed by signal. The zeros take the sign of the noise they multiply, so
            // both +0 and -0 occur.
            for (auto& c : caps)
                for (float& x : c) x = (h == 2 ? 0.0f : 1.0f) * n(rng);
            // Each form gets its own copy of the capsules, because the matrix overwrites them and
            // the next form would otherwise start from changed input.
            std::vector<std::vector<std::vector<float>>> s(forms.size(), caps);
            for (size_t f = 0; f < forms.size(); ++f) {
                float* spectra[4] = {s[f][0].data(), s[f][1].data(), s[f][2].data(), s[f][3].data()};
                // The statistic reads the first capsule only. The check that follows has to come
                // before the matrix, which replaces the spectrum being compared.
                forms[f].stationarity(&st[f], &bu[f], spectra[0]);
                ASSERT_EQ(std::memcmp(bu[f].prevspec, spectra[0], sizeof(float) * (size_t)layout.N), 0)
                    << forms[f].name << ": the previous spectrum is the current one after the hop";
                forms[f].cross(&st[f], &bu[f], spectra);
                forms[f].matrix(&st[f], spectra);
            }
            // The comparison waits until every form has finished the hop, then sets the buffers
            // and matrix outputs of forms 1 and up against those of form 0.
            for (size_t f = 1; f < forms.size(); ++f) {
                const auto want = a2bArrays(bu[0], np, K), have = a2bArrays(bu[f], np, K);
                for (size_t a = 0; a < want.size(); ++a)
                    ASSERT_EQ(std::memcmp(want[a].first, have[a].first, sizeof(float) * (size_t)want[a].second), 0)
                        << forms[f].name << ", hop " << h << ", array " << a;
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(std::memcmp(s[0][c].data(), s[f][c].data(), sizeof(float) * (size_t)layout.N), 0)
                        << forms[f].name << ", hop " << h << ", matrix row " << c;
            }
        }
        for (size_t f = 0; f < forms.size(); ++f) vz_a2b_done(&st[f], &bu[f]);
    }
}

// A whole hop of the converter, which aligns the three capsules in one pass
// over the bands, against the plain rendering capsule after capsule, with
// the alignment on and off.
TEST(KernelForms, ConverterHopEqualsThePerCapsuleRendering) {
    std::mt19937 rng(41);
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (const Layout& layout : layouts()) {
        for (int32_t flags : {VZ_A2B_PHASEALIGN, 0}) {
            SCOPED_TRACE(testing::Message() << layout.fs << " Hz, flags " << flags);
            const int hop = (int)(layout.fs * 0.01f), K = layout.N / 2, np = layout.bands.npart;
            // Index 0 runs the module's own hop and index 1 the plain one, so the reference is the
            // second entry here and not the first.
            vz_a2b_state st[2] = {};
            vz_a2b_buffers bu[2] = {};
            vz_a2b_cfg cfg;
            vz_a2b_default_cfg(&cfg);
            // The flags have to be in cfg before vz_a2b_init, which is the call that receives it.
            cfg.flags = flags;
            for (int f = 0; f < 2; ++f) {
                ASSERT_EQ(vz_a2b_alloc(&st[f], &bu[f], hop, K, np, layout.bands.edges, layout.fs, layout.bands.weights),
                          0);
                ASSERT_EQ(
                    vz_a2b_init(&st[f], &bu[f], &cfg, hop, K, np, layout.fs, layout.bands.edges, layout.bands.weights),
                    0);
            }
            for (int h = 0; h < 8; ++h) {
                // Noise, a silent hop, and capsules that are delayed copies
                // of capsule 1 (a plane wave), whose phases the alignment
                // turns.
                std::vector<std::vector<float>> caps(4, std::vector<float>((size_t)layout.N));
                // The factor silences capsule 0 at hop 2; the other three capsules are drawn
                // separately below.
                for (float& x : caps[0]) x = (h == 2 ? 0.0f : 1.0f) * n(rng);
                // In hops 1, 4 and 7, slot k of capsule c is slot k + c of capsule 0, wrapping at
                // the end. The offset is 2c floats, an even number, so real parts stay real parts.
                // In the other hops the capsules are independent noise.
                for (int c = 1; c < 4; ++c)
                    for (size_t i = 0; i < caps[c].size(); ++i)
                        caps[c][i] = h % 3 == 1 ? caps[0][(i + 2 * (size_t)c) % caps[0].size()] : n(rng);
                // Both renderings work in place, so each gets a copy of the capsules, and e and p
                // hold the outputs after the calls.
                std::vector<std::vector<float>> engine = caps, plain = caps;
                float* e[4] = {engine[0].data(), engine[1].data(), engine[2].data(), engine[3].data()};
                float* p[4] = {plain[0].data(), plain[1].data(), plain[2].data(), plain[3].data()};
                vz_a2b_process_frame(&st[0], &bu[0], e);
                kernelforms::a2bFramePlain(&st[1], &bu[1], p);
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(std::memcmp(e[c], p[c], sizeof(float) * (size_t)layout.N), 0)
                        << "hop " << h << ", output " << c;
                // The statistics are compared as well as the outputs, since an error in a value
                // kept for the next hop need not show in this hop's sound.
                const auto want = a2bArrays(bu[1], np, K), have = a2bArrays(bu[0], np, K);
                for (size_t a = 0; a < want.size(); ++a)
                    ASSERT_EQ(std::memcmp(want[a].first, have[a].first, sizeof(float) * (size_t)want[a].second), 0)
                        << "hop " << h << ", array " << a;
            }
            for (int f = 0; f < 2; ++f) vz_a2b_done(&st[f], &bu[f]);
        }
    }
}

// The seven smoothed band statistics hop after hop.
TEST(KernelForms, DirectionStatisticsEqualThePlainForm) {
    using Statistics = void (*)(const vz_bhist_state*, vz_bhist_buffers*, const float* const*);
    // Index 0 is the reference again, so the plain form has to stay the first entry.
    std::vector<std::pair<std::string, Statistics>> forms = {{"plain", kernelforms::bhistStatisticsPlain},
                                                             {"sse2", vz_bhist_statistics_sse2}};
    if (vz_cpu_avx()) forms.push_back({"avx", vz_bhist_statistics_avx});
    std::mt19937 rng(47);
    std::normal_distribution<float> n(0.0f, 1.0f);
    for (const Layout& layout : layouts()) {
        SCOPED_TRACE(testing::Message() << layout.fs << " Hz");
        const int hop = (int)(layout.fs * 0.01f), K = layout.N / 2, np = layout.bands.npart;
        std::vector<vz_bhist_state> st(forms.size());
        std::vector<vz_bhist_buffers> bu(forms.size());
        vz_bhist_cfg cfg;
        vz_bhist_default_cfg(&cfg);
        for (size_t f = 0; f < forms.size(); ++f) {
            st[f] = vz_bhist_state{};
            bu[f] = vz_bhist_buffers{};
            ASSERT_EQ(vz_bhist_alloc(&st[f], &bu[f], hop, K, np, layout.bands.edges, layout.fs, 5.0f), 0);
            ASSERT_EQ(vz_bhist_init(&st[f], &bu[f], &cfg, hop, K, np, layout.fs, layout.bands.edges), 0);
        }
        for (int h = 0; h < 6; ++h) {
            std::vector<std::vector<float>> wxyz(4, std::vector<float>((size_t)layout.N));
            // Hop 1 is silent, with only one hop of signal before it, and four hops of noise
            // follow in which the smoothed values build up again.
            for (auto& c : wxyz)
                for (float& x : c) x = (h == 1 ? 0.0f : 1.0f) * n(rng);
            const float* bformat[4] = {wxyz[0].data(), wxyz[1].data(), wxyz[2].data(), wxyz[3].data()};
            // The input is const, so all forms can read the same four spectra without copies.
            for (size_t f = 0; f < forms.size(); ++f) forms[f].second(&st[f], &bu[f], bformat);
            for (size_t f = 1; f < forms.size(); ++f) {
                // The statistic number in a failure message follows this order: 0 to 3 are pw to
                // pz, 4 to 6 are ix to iz. Both lists must keep the same order.
                const float* want[7] = {bu[0].pw, bu[0].px, bu[0].py, bu[0].pz, bu[0].ix, bu[0].iy, bu[0].iz};
                const float* have[7] = {bu[f].pw, bu[f].px, bu[f].py, bu[f].pz, bu[f].ix, bu[f].iy, bu[f].iz};
                for (int a = 0; a < 7; ++a)
                    ASSERT_EQ(std::memcmp(want[a], have[a], sizeof(float) * (size_t)np), 0)
                        << forms[f].first << ", hop " << h << ", statistic " << a;
            }
        }
        for (size_t f = 0; f < forms.size(); ++f) vz_bhist_done(&st[f], &bu[f]);
    }
}
