// Asks the framework whether its X11 window system (and with it a display
// connection) exists. A translation unit of its own: the X headers this
// needs define macros that clash with the test framework's names.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "window_system_probe.h"

bool windowSystemProbe::exists()
{
    return juce::XWindowSystem::getInstanceWithoutCreating() != nullptr;
}
