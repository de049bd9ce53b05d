// A private X server for tests that need a live display and then its loss:
// Xvfb on a free display number of its own, stopped on request or at
// destruction. Tests skip when Xvfb is not installed.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <iterator>
#include <string>

extern char** environ;

namespace testxvfb
{
class XvfbServer
{
public:
    XvfbServer() = default;
    ~XvfbServer() { stop(); }
    XvfbServer (const XvfbServer&) = delete;
    XvfbServer& operator= (const XvfbServer&) = delete;

    // The path of Xvfb, or empty when it is not installed.
    static std::string executable()
    {
        for (const char* candidate : { "/usr/bin/Xvfb", "/usr/local/bin/Xvfb" })
            if (access (candidate, X_OK) == 0)
                return candidate;

        return {};
    }

    // Starts the server and waits (at most 20 s) until it reports that it
    // listens; true when it runs. It takes a display number well away from
    // :0, which programs without DISPLAY fall back to: a server that a test
    // kills must never be one that another program connected to by default.
    bool start()
    {
        const auto path = executable();
        if (path.empty())
            return false;

        const int base = 200 + (int) (getpid() % 500);

        for (int number = base; number < base + 20; ++number)
        {
            const auto lock = "/tmp/.X" + std::to_string (number) + "-lock";
            if (access (lock.c_str(), F_OK) == 0)
                continue;

            if (startOn (path, number))
                return true;
        }

        return false;
    }

    // Ends the server and waits until it is gone.
    void stop()
    {
        if (pid <= 0)
            return;

        kill (pid, SIGTERM);
        int status = 0;
        waitpid (pid, &status, 0);
        pid = -1;
    }

    bool isRunning() const { return pid > 0; }

    std::string display;

private:
    bool startOn (const std::string& path, int number)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return false;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 3);
        posix_spawn_file_actions_addclose (&actions, fds[0]);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        std::string arguments[] = { path, ":" + std::to_string (number), "-displayfd", "3", "-nolisten", "tcp",
                                    "-screen", "0", "640x480x24" };
        char* argv[std::size (arguments) + 1] = {};
        for (size_t i = 0; i < std::size (arguments); ++i)
            argv[i] = arguments[i].data();

        const int spawned = posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy (&actions);
        close (fds[1]);

        if (spawned != 0)
        {
            pid = -1;
            close (fds[0]);
            return false;
        }

        // The server writes its display number once it listens; it closes
        // the pipe without a word when it cannot start (a display in use).
        std::string reported;
        pollfd readable { fds[0], POLLIN, 0 };

        while (poll (&readable, 1, 20000) == 1)
        {
            char c = 0;
            if (read (fds[0], &c, 1) != 1 || c == '\n')
                break;
            reported += c;
        }

        close (fds[0]);

        if (reported != std::to_string (number))
        {
            stop();
            return false;
        }

        display = ":" + reported;
        return true;
    }

    pid_t pid = -1;
};

// Points DISPLAY at a display while alive, and restores it after.
class ScopedDisplay
{
public:
    explicit ScopedDisplay (const std::string& display)
    {
        if (const char* old = std::getenv ("DISPLAY"))
            previous = old;

        hadPrevious = std::getenv ("DISPLAY") != nullptr;
        setenv ("DISPLAY", display.c_str(), 1);
    }

    ~ScopedDisplay()
    {
        if (hadPrevious)
            setenv ("DISPLAY", previous.c_str(), 1);
        else
            unsetenv ("DISPLAY");
    }

private:
    std::string previous;
    bool hadPrevious = false;
};
} // namespace testxvfb
