#pragma once
// A call to the application server made from the interface thread runs on a worker thread while
// the interface thread goes on painting and serving timers and posted events, without taking the
// user's input: a server that does not answer leaves a window that repaints, not a frozen one,
// until the call's deadline reports it. What the call hands back as it goes (packets of rows)
// reaches the interface thread through OnCallingThread, so datasets are only ever touched there.
// From any other thread, or without an application object, the call runs where it was made.

#include <functional>

namespace brivel {

// Runs work as described above; rethrows what it threw.
void RunPumped(const std::function<void()>& work);

// From the worker of RunPumped: runs task on the interface thread and waits for it, rethrowing
// what it threw. Elsewhere it runs task at once.
void OnCallingThread(const std::function<void()>& task);

// Pumped calls in progress now (on the interface thread, nested ones included).
int PumpedCallsRunning();

}  // namespace brivel
