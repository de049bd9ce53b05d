// The OpenGL host component's fan-out of context creation and closing to
// its listeners: last registered first, listeners that remove themselves or
// others on the way, duplicate registrations, and the framework's own
// initialise and shutdown never being reached. The callbacks are called
// directly, as the framework's render thread would; nothing is shown.
#include "display/OpenGLComponent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
using Log = std::vector<std::string>;

// Counts what the framework base would have called.
class CountingHost : public OpenGLComponent
{
public:
    void initialise() override { ++initialised; }
    void shutdown() override { ++shutDown; }

    int initialised = 0;
    int shutDown = 0;
};

class Probe : public OpenGLComponent::Listener
{
public:
    Probe (std::string nameIn, Log& logIn) : name (std::move (nameIn)), log (logIn) {}

    void newOpenGLContextCreated() override { called ("created"); }
    void openGLContextClosing() override { called ("closing"); }

    // Runs inside the next callbacks.
    std::function<void()> onCall;

private:
    void called (const std::string& what)
    {
        log.push_back (name + " " + what);
        if (onCall)
            onCall();
    }

    std::string name;
    Log& log;
};

void registerListener (OpenGLComponent& host, OpenGLComponent::Listener& listener)
{
    host.listeners.addIfNotAlreadyThere (&listener);
}

void unregisterListener (OpenGLComponent& host, OpenGLComponent::Listener& listener)
{
    host.listeners.removeFirstMatchingValue (&listener);
}
} // namespace

TEST (OpenGLFanOut, WithoutListenersNothingHappens)
{
    CountingHost host;
    host.newOpenGLContextCreated();
    host.openGLContextClosing();
    EXPECT_EQ (host.initialised, 0);
    EXPECT_EQ (host.shutDown, 0);
}

TEST (OpenGLFanOut, LastRegisteredIsCalledFirstAndTheBaseNever)
{
    CountingHost host;
    Log log;
    Probe a ("A", log), b ("B", log);
    registerListener (host, a);
    registerListener (host, b);

    host.newOpenGLContextCreated();
    host.openGLContextClosing();

    EXPECT_EQ (log, (Log { "B created", "A created", "B closing", "A closing" }));
    EXPECT_EQ (host.initialised, 0);
    EXPECT_EQ (host.shutDown, 0);
}

TEST (OpenGLFanOut, ADuplicateRegistrationLeavesOneEntry)
{
    CountingHost host;
    Log log;
    Probe a ("A", log);
    registerListener (host, a);
    registerListener (host, a);
    EXPECT_EQ (host.listeners.size(), 1);

    host.newOpenGLContextCreated();
    EXPECT_EQ (log, (Log { "A created" }));
}

// Removals inside a callback, in both callbacks: of itself, of listeners
// already called, of everyone. None is called twice, no index runs past the
// end, and whoever is still registered and not yet called is reached.
TEST (OpenGLFanOut, ListenersMayRemoveThemselvesOrOthersOnTheWay)
{
    struct Case
    {
        const char* name;
        // Which probe acts, and whom it removes (by name), in A, B, C order
        // of registration.
        std::string actor;
        std::vector<std::string> removes;
        Log expected;
    };

    const Case cases[] = {
        { "B removes itself", "B", { "B" }, { "C created", "B created", "A created" } },
        { "C removes itself", "C", { "C" }, { "C created", "B created", "A created" } },
        { "A removes itself", "A", { "A" }, { "C created", "B created", "A created" } },
        { "B removes C, already called", "B", { "C" }, { "C created", "B created", "A created" } },
        { "B removes C and itself", "B", { "C", "B" }, { "C created", "B created", "A created" } },
        { "C removes everyone", "C", { "A", "B", "C" }, { "C created" } },
        { "B removes everyone", "B", { "A", "B", "C" }, { "C created", "B created" } },
    };

    for (bool closing : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::string (c.name) + (closing ? " while closing" : " while creating"));
            CountingHost host;
            Log log;
            Probe a ("A", log), b ("B", log), probeC ("C", log);
            Probe* byName[] = { &a, &b, &probeC };
            for (auto* p : byName)
                registerListener (host, *p);

            auto* actor = byName[c.actor[0] - 'A'];
            actor->onCall = [&]
            {
                for (const auto& who : c.removes)
                    unregisterListener (host, *byName[who[0] - 'A']);
            };

            if (closing)
                host.openGLContextClosing();
            else
                host.newOpenGLContextCreated();

            Log expected = c.expected;
            if (closing)
                for (auto& line : expected)
                    line.replace (line.find ("created"), 7, "closing");

            EXPECT_EQ (log, expected);
            EXPECT_EQ (host.listeners.size(), 3 - (int) c.removes.size());
        }
}
