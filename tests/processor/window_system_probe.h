// Whether the framework's X11 window system exists in this process: it opens
// the display connection when it is created.
#pragma once

namespace windowSystemProbe
{
bool exists();
}
