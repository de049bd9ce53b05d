/*
 * The forms of vz_complim_process (internal): SSE2 on every x86-64
 * processor, AVX where vz_cpu_avx() is 1; both give the same bits. Same
 * arguments as vz_complim_process, which checks them first (these do not).
 */
#ifndef VZ_COMPLIM_KERNELS_H
#define VZ_COMPLIM_KERNELS_H

#include "abdec/common/vz_complim.h"

#ifdef __cplusplus
extern "C" {
#endif

void vz_complim_process_sse2(const vz_complim_inst* inst, vz_complim_env* env, float** in, float** out, int n,
                             int offset, int nch, unsigned flags);
void vz_complim_process_avx(const vz_complim_inst* inst, vz_complim_env* env, float** in, float** out, int n,
                            int offset, int nch, unsigned flags);

#ifdef __cplusplus
}
#endif

#endif /* VZ_COMPLIM_KERNELS_H */
