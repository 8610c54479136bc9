#pragma once
// Hands work from any thread to the GTK main loop. GTK and WebKit are touched only there.
#include <functional>

namespace quelvo::framework {

// Runs `task` on the main loop (the default GLib main context). Safe from any thread; when
// called on the main thread the task still runs later, never re-entrantly.
void run_on_main(std::function<void()> task);

// Runs `work` on one of GLib's worker threads. The work holds plain data only (no GTK, WebKit or
// other main-thread objects) and hands its outcome back itself (a Responder, or run_on_main).
// An exception thrown by `work` ends the work, never the program.
void run_in_background(std::function<void()> work);

// True on the thread that owns the default main context.
bool on_main_thread();

}  // namespace quelvo::framework
