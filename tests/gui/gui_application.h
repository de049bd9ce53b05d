// Modes of a GUI test program other than its GoogleTest cases.
//
// A program registers a mode with a static ProgramMode; when the program's
// first argument is the mode's flag, the application runs the mode (on the
// message thread, from initialise, with the remaining arguments) instead of
// GoogleTest and quits with the status the mode returns. The mode runs the
// message loop itself, as the tests do.
#pragma once

#include <juce_core/juce_core.h>

namespace guitest
{
struct ProgramMode
{
    using Run = int (*) (const juce::StringArray& arguments);

    ProgramMode (const char* flag, Run run);
};
} // namespace guitest
