// The plain forms of the engine's vector kernels, built from the portable
// lanes (kernel_forms_portable.cpp), for tests that hold every form the
// processor runs to them bit for bit.
#pragma once

#include "abdec/modules/vz_a2b.h"
#include "abdec/modules/vz_bf.h"
#include "abdec/modules/vz_bhist.h"

namespace kernelforms {

// vz_bf_process_frame on the portable lanes.
void bfPlain(const vz_bf_state* state, vz_bf_buffers* buffers, const float* const* pair, float shape);

// The A-to-B converter's loops over the bins on the portable lanes.
void a2bStationarityPlain(const vz_a2b_state* state, vz_a2b_buffers* buffers, const float* S0);
void a2bCrossPlain(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra);
void a2bMatrixPlain(const vz_a2b_state* state, float* const* spectra);

// A whole hop of the converter as plain steps, capsule after capsule: the
// loops above, then for capsules 2..4 in turn its phase factors from its
// cross-spectrum and the stationarity, applied by vz_perc_scalebands_cplx.
void a2bFramePlain(const vz_a2b_state* state, vz_a2b_buffers* buffers, float* const* spectra);

// The direction analysis' band statistics on the portable lanes.
void bhistStatisticsPlain(const vz_bhist_state* state, vz_bhist_buffers* buffers, const float* const* bformat);

} // namespace kernelforms
