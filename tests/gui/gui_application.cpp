// The GUI test programs' entry point: a JUCE application whose initialise
// runs GoogleTest and quits with its result.
//
// It has to be an application: only then does JUCE call XInitThreads and
// install its X error handler. From a plain main with a GUI initialiser the
// first window on a fresh Xvfb (no window manager) ends the process with
// "BadAtom" on X_ChangeProperty, because JUCE sets WM_PROTOCOLS before any
// client has interned it.
//
// Before the first OpenGL context, Mesa's software driver is loaded once
// and kept: Mesa unloads it when a display closes, and its remaining blocks
// would then show in LeakSanitizer's report in frames of no module that a
// suppression could name.
//
// A program may also register modes that run instead of its tests (see
// gui_application.h).
//
// Link it with GTest::gtest (not gtest_main) and define
// PELLORAN_GL_DRIVER as the driver's path.
#include "tests/gui/gui_application.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct RegisteredMode
{
    const char* flag;
    guitest::ProgramMode::Run run;
};

// Filled by static initialisers, before the application starts.
std::vector<RegisteredMode>& registeredModes()
{
    static std::vector<RegisteredMode> modes;
    return modes;
}

bool keepGLDriverLoaded()
{
    if (dlopen (PELLORAN_GL_DRIVER, RTLD_NOW | RTLD_NODELETE) != nullptr)
        return true;

    std::fprintf (stderr, "error: cannot load %s: %s\n", PELLORAN_GL_DRIVER, dlerror());
    return false;
}

class GuiTestApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Pelloran GUI tests"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        if (! keepGLDriverLoaded())
        {
            setApplicationReturnValue (1);
            quit();
            return;
        }

        auto parameters = getCommandLineParameterArray();

        for (const auto& mode : registeredModes())
        {
            if (! parameters.isEmpty() && parameters[0] == mode.flag)
            {
                parameters.remove (0);
                setApplicationReturnValue (mode.run (parameters));
                quit();
                return;
            }
        }

        std::vector<std::string> arguments { "gui-tests" };
        for (const auto& argument : parameters)
            arguments.push_back (argument.toStdString());

        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back (argument.data());
        argv.push_back (nullptr);

        int argc = (int) arguments.size();
        testing::InitGoogleTest (&argc, argv.data());
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }

    void shutdown() override {}
    void systemRequestedQuit() override { quit(); }
};
} // namespace

guitest::ProgramMode::ProgramMode (const char* flag, Run run)
{
    registeredModes().push_back ({ flag, run });
}

START_JUCE_APPLICATION (GuiTestApplication)
