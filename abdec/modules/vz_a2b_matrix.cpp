/*
 * Models what each capsule picks up from the sound field and inverts that model. Every capsule
 * vector is reduced to a unit direction, the directions fill the rows of a 4 x 4 matrix, and the
 * inverse is put together from signed 3 x 3 minors divided by the determinant. Nothing is kept
 * between calls.
 */
#include "abdec/modules/vz_a2b_matrix.h"

#include <math.h>
#include <stdio.h>

#include "abdec/vz_abdec_records.h"

namespace {

// FuMa weights of the capsule model: 0.55 W + 0.55 / sqrt 2 (u . XYZ).
constexpr float kOmniWeight = 0.55f;
constexpr float kDipoleWeight = 0.38890874f;

// Determinant of the 3 x 3 minor of A that leaves out row `skipRow` and
// column `skipCol`, expanded along its first row.
float minor3(const float A[16], int skipRow, int skipCol) {
    // r and c list the three indexes that remain: skipRow 1 gives r = {0, 2, 3}.
    int r[3], c[3];
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != skipRow) r[n++] = i;
    for (int j = 0, n = 0; j < 4; ++j)
        if (j != skipCol) c[n++] = j;
    auto a = [&](int i, int j) { return A[r[i] * 4 + c[j]]; };
    return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) - a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
           a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

float cofactor(const float A[16], int row, int col) {
    float m = minor3(A, row, col);
    // Checkerboard sign: row 0, column 1 has an odd sum and is negated.
    return ((row + col) & 1) ? -m : m;
}

} // namespace

extern "C" void vz_a2b_capsule_direction(const float v[3], float u[3]) {
    float len = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float az = atan2f(v[1], v[0]);
    // Needs a vector of non-zero length. For (1, 1, 1) az is 45 degrees, el about 35.3, and each
    // component of u about 0.577.
    float el = asinf(v[2] / len);
    u[0] = cosf(az) * cosf(el);
    u[1] = sinf(az) * cosf(el);
    u[2] = sinf(el);
}

extern "C" void vz_a2b_model_matrix(const float mics[4][3], float A[16]) {
    for (int i = 0; i < 4; ++i) {
        float u[3];
        vz_a2b_capsule_direction(mics[i], u);
        A[i * 4 + 0] = kOmniWeight;
        A[i * 4 + 1] = kDipoleWeight * u[0];
        A[i * 4 + 2] = kDipoleWeight * u[1];
        A[i * 4 + 3] = kDipoleWeight * u[2];
    }
}

extern "C" float vz_a2b_det4(const float A[16]) {
    float det = 0.0f;
    for (int j = 0; j < 4; ++j) det += A[j] * cofactor(A, 0, j);
    return det;
}

// M must not overlap A, because every cofactor reads A while M is being filled.
extern "C" int vz_a2b_invert4(const float A[16], float M[16]) {
    float det = vz_a2b_det4(A);
    if (det == 0.0f) {
        fprintf(stderr, "Singular Matrix, determinant is %f\n", (double)det);
        return VZ_ERR_INVALID;
    }
    // The adjugate is the transposed cofactor matrix.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) M[i * 4 + j] = cofactor(A, j, i) / det;
    return VZ_OK;
}
