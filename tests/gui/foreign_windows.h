// The X windows that another X client (a loaded plug-in, with its own copy
// of JUCE and its own connection to the server) placed inside one of this
// process's windows. A host's editor of a hosted plug-in is only an empty
// frame until the plug-in's view is embedded in it; these are that view.
//
// Xlib stays inside foreign_windows.cpp: its macros (None, Bool, Status...)
// would clash with JUCE's names.
#pragma once

#include <memory>
#include <vector>

namespace guitest
{
struct ForeignWindow
{
    unsigned long id = 0;
    int width = 0, height = 0;
    bool viewable = false; // mapped, and every ancestor mapped too
};

class ForeignWindows
{
public:
    // A connection of its own to the server that DISPLAY names; without
    // one, isConnected() is false and every query finds nothing.
    ForeignWindows();
    ~ForeignWindows();
    ForeignWindows (const ForeignWindows&) = delete;
    ForeignWindows& operator= (const ForeignWindows&) = delete;

    bool isConnected() const;

    // The windows below `top`, depth first, whose resource IDs belong to
    // another client than the one that created `top`.
    std::vector<ForeignWindow> below (unsigned long top) const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};
} // namespace guitest
