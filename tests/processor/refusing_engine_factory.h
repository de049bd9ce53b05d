// An engine factory for tests that can refuse creations, as a failed
// allocation does, and counts the ones it lets through. Installed for the
// lifetime of the object; the default factory comes back when it goes.
#pragma once

#include "abdec/vz_abdec_QUON.h"
#include "processor/EngineFactory.h"

#include <atomic>

namespace proctest
{
struct RefusingEngineFactory
{
    static inline std::atomic<bool> refuse { false };
    static inline std::atomic<int> creations { 0 };

    static int create (vz_abdec_handle** handle, vz_abdec_setup* setup, vz_abdec_config* config)
    {
        if (refuse.load())
        {
            *handle = nullptr;
            return VZ_ERR_ALLOC;
        }

        ++creations;
        return vz_abdec_init (handle, setup, config);
    }

    RefusingEngineFactory()
    {
        refuse = false;
        creations = 0;
        EngineFactory::setFunctionsForTesting (&create, nullptr);
    }

    ~RefusingEngineFactory()
    {
        EngineFactory::setFunctionsForTesting (nullptr, nullptr);
        refuse = false;
    }

    RefusingEngineFactory (const RefusingEngineFactory&) = delete;
    RefusingEngineFactory& operator= (const RefusingEngineFactory&) = delete;
};
} // namespace proctest
