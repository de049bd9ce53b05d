/*
 * Forwards engine creation and destruction through two replaceable atomic function pointers.
 */
#include "processor/EngineFactory.h"

#include <atomic>

namespace EngineFactory
{
namespace
{
std::atomic<CreateFunction> createFunction { &vz_abdec_init };
std::atomic<DestroyFunction> destroyFunction { &vz_abdec_done };
} // namespace

int create (vz_abdec_handle** handle, vz_abdec_setup* setup, vz_abdec_config* config)
{
    return createFunction.load() (handle, setup, config);
}

void destroy (vz_abdec_handle* handle)
{
    if (handle != nullptr)
        destroyFunction.load() (handle);
}

void setFunctionsForTesting (CreateFunction create, DestroyFunction destroy)
{
    // An instance is destroyed by whichever function is installed at that moment, so swapping
    // while instances live can pair one creator with another's destroyer.
    createFunction.store (create != nullptr ? create : &vz_abdec_init);
    destroyFunction.store (destroy != nullptr ? destroy : &vz_abdec_done);
}
} // namespace EngineFactory
