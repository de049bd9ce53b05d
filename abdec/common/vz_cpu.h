/*
 * The instruction sets the engine's vector kernels may use beyond SSE2
 * (internal to the engine).
 *
 * SSE2 belongs to every x86-64 processor and is the baseline: every kernel
 * has an SSE2 form. Where it pays, a kernel also has an AVX form (eight
 * floats per vector instead of four), chosen per call when the processor
 * and the operating system support AVX. Every form performs the same
 * single-precision operations on every element in the same order (no fused
 * multiply-add), so all of them give the same results bit for bit and the
 * choice only affects speed. The answer comes from the processor's
 * identification, which the compiler's run-time library reads once;
 * nothing here keeps state of its own.
 *
 * VZ_CPU_AVX_KERNELS is 1 where the compiler builds the AVX forms (GCC on
 * x86-64); elsewhere they are never chosen.
 */
#ifndef VZ_CPU_H
#define VZ_CPU_H

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VZ_CPU_AVX_KERNELS 1
#else
#define VZ_CPU_AVX_KERNELS 0
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the AVX kernels are built and this processor and system run them. */
int vz_cpu_avx(void);

#ifdef __cplusplus
}
#endif

#endif /* VZ_CPU_H */
