#include "processor/MessageThreadCall.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace MessageThreadCall
{
namespace
{
// The posted half of one call. Whichever thread first claims it runs the
// work; the other only waits for the end of that run.
class PostedCall final : public juce::MessageManager::MessageBase
{
public:
    explicit PostedCall (const std::function<void()>& workIn) : work (workIn) {}

    void messageCallback() override
    {
        if (claim (runByMessageThread))
        {
            work();
            finished.signal();
            return;
        }

        // The caller is running it: nothing else may happen on the message
        // thread until it is done.
        finished.wait();
    }

    // The calling thread: true when the message thread ran (or is running)
    // the work and it has finished; false when the caller must run it.
    bool awaitMessageThread (int patienceMs)
    {
        if (finished.wait (patienceMs))
            return true;

        if (claim (runByCaller))
            return false;

        // Begun on the message thread just now: it ends there.
        finished.wait();
        return true;
    }

    void runHere()
    {
        work();
        finished.signal();
    }

private:
    enum Owner
    {
        unclaimed,
        runByMessageThread,
        runByCaller
    };

    bool claim (Owner owner)
    {
        int expected = unclaimed;
        return state.compare_exchange_strong (expected, owner);
    }

    // Only referenced: the caller waits for the run, so whatever work refers
    // to outlives it. After the caller has returned the message thread never
    // calls it.
    const std::function<void()>& work;
    std::atomic<int> state { unclaimed };
    juce::WaitableEvent finished { true };
};
} // namespace

void runAndWait (const std::function<void()>& work, int patienceMs)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (manager == nullptr || manager->currentThreadHasLockedMessageManager())
    {
        work();
        return;
    }

    const juce::MessageManager::MessageBase::Ptr posted = new PostedCall (work);
    auto& call = static_cast<PostedCall&> (*posted);

    if (! posted->post() || ! call.awaitMessageThread (patienceMs))
        call.runHere();
}
} // namespace MessageThreadCall
