// Work handed from any thread to the message thread, with the caller waiting
// until it has run.
//
// The parameter state tree, its bindings to the parameters and the undo
// manager belong to the message thread: its timers flush parameter values
// into the tree through the undo manager, and dispatch and the editor write
// state values, none of it under a lock another thread could share. A host
// that saves or loads on a thread of its own has that part done on the
// message thread and still finds the call complete when it returns.
#pragma once

#include <functional>

namespace MessageThreadCall
{
// Runs work on the message thread and returns once it has run.
//
// On the message thread, on a thread holding the message manager lock, or
// with no message manager at all, work runs at once on the calling thread.
// Otherwise it is posted to the message thread. A message thread that has not
// begun it within patienceMs is taken to be stuck (its loop not running, or
// itself waiting for the caller): the calling thread then runs work itself,
// and a message thread reaching the posted call meanwhile waits until that run
// is over, so work never runs twice or on two threads at once.
//
// The caller must hold no lock that the message thread takes, or every call
// would end only when its patience runs out.
void runAndWait (const std::function<void()>& work, int patienceMs);
} // namespace MessageThreadCall
