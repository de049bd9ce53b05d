#include "tests/gui/foreign_windows.h"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace guitest
{
struct ForeignWindows::Connection
{
    Display* display = nullptr;
};

namespace
{
// The server hands each client a range of resource IDs: the bits outside
// the mask name the client. Every client of one server has the same mask.
XID clientBits (Display* display, XID id)
{
    return id & ~reinterpret_cast<struct _XDisplay*> (display)->resource_mask;
}

void collect (Display* display, Window window, XID ownClient, std::vector<ForeignWindow>& found)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;

    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return;

    for (unsigned int i = 0; i < count; ++i)
    {
        const Window child = children[i];

        if (clientBits (display, child) != ownClient)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, child, &attributes) != 0)
                found.push_back ({ child, attributes.width, attributes.height, attributes.map_state == IsViewable });
        }

        collect (display, child, ownClient, found);
    }

    if (children != nullptr)
        XFree (children);
}

// A window that vanishes between the query and the attribute read is only
// left out; it must not end the program through Xlib's default handler.
int ignoreErrors (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

ForeignWindows::ForeignWindows() : connection (std::make_unique<Connection>())
{
    connection->display = XOpenDisplay (nullptr);
}

ForeignWindows::~ForeignWindows()
{
    if (connection->display != nullptr)
        XCloseDisplay (connection->display);
}

bool ForeignWindows::isConnected() const
{
    return connection->display != nullptr;
}

std::vector<ForeignWindow> ForeignWindows::below (unsigned long top) const
{
    std::vector<ForeignWindow> found;
    auto* display = connection->display;

    if (display == nullptr || top == 0)
        return found;

    // Another connection's handler would be replaced for the whole process:
    // the handler is restored before returning. Errors are made synchronous
    // for the walk so that they arrive while it is installed.
    XSync (display, False);
    const auto previous = XSetErrorHandler (ignoreErrors);
    collect (display, (Window) top, clientBits (display, (XID) top), found);
    XSync (display, False);
    XSetErrorHandler (previous);
    return found;
}
} // namespace guitest
