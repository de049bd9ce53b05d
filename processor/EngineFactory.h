// Creation and destruction of engine instances for the processor.
//
// The processor never calls vz_abdec_init or vz_abdec_done directly but goes
// through these two functions, so that tests can watch or refuse creations
// (a blocked creator shows what runs while an instance is being built, a
// failing one exercises the paths that keep the previous instance).
#pragma once

#include "abdec/vz_abdec_QUON.h"

namespace EngineFactory
{
using CreateFunction = int (*) (vz_abdec_handle**, vz_abdec_setup*, vz_abdec_config*);
using DestroyFunction = void (*) (vz_abdec_handle*);

// vz_abdec_init, unless a test has replaced it.
int create (vz_abdec_handle** handle, vz_abdec_setup* setup, vz_abdec_config* config);

// vz_abdec_done, unless a test has replaced it. A null instance is ignored.
void destroy (vz_abdec_handle* handle);

// For tests only: every processor uses these functions from now on; null
// restores the engine's own.
void setFunctionsForTesting (CreateFunction create, DestroyFunction destroy);
} // namespace EngineFactory
