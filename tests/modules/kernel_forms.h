// The plain forms of the engine's vector kernels, built from the portable
// lanes (kernel_forms_portable.cpp), for tests that hold every form the
// processor runs to them bit for bit.
#pragma once

#include "abdec/modules/vz_bf.h"

namespace kernelforms {

// vz_bf_process_frame on the portable lanes.
void bfPlain(const vz_bf_state* state, vz_bf_buffers* buffers, const float* const* pair, float shape);

} // namespace kernelforms
