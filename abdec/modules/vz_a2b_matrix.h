/*
 * Capsule model and its inverse for the A-format converter (internal).
 *
 * The model matrix A maps FuMa B-format (W X Y Z) to the four capsule
 * signals: row i = (0.55, 0.38890874 u_i), u_i the unit direction of capsule
 * i. The converter uses M = A^-1, formed once at set-up in single precision
 * by cofactors: the determinant by full Laplace expansion, M = adjugate /
 * determinant. Matrices are row-major float[16].
 */
#ifndef VZ_A2B_MATRIX_H
#define VZ_A2B_MATRIX_H

#ifdef __cplusplus
extern "C" {
#endif

/* Unit direction of a capsule from its unnormalised table vector, through
 * azimuth atan2(y, x) and elevation asin(z / |v|):
 * (cos az cos el, sin az cos el, sin el). */
void vz_a2b_capsule_direction(const float v[3], float u[3]);

/* The model matrix A for the four capsule vectors (rows capsules 1..4,
 * columns W X Y Z). */
void vz_a2b_model_matrix(const float mics[4][3], float A[16]);

/* Determinant of a 4 x 4 matrix by full expansion along the first row, each
 * 3 x 3 minor expanded along its first row. */
float vz_a2b_det4(const float A[16]);

/* M = adjugate(A) / det(A). Returns 0; when det(A) is exactly 0 prints
 * "Singular Matrix, determinant is %f\n" and returns -3 with M untouched. */
int vz_a2b_invert4(const float A[16], float M[16]);

#ifdef __cplusplus
}
#endif

#endif /* VZ_A2B_MATRIX_H */
