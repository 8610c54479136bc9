#pragma once
// Hands work from any thread to the GTK main loop. GTK and WebKit are touched only there.
#include <functional>

namespace quelvo::framework {

// Runs `task` on the main loop (the default GLib main context). Safe from any thread; when
// called on the main thread the task still runs later, never re-entrantly.
void run_on_main(std::function<void()> task);

// True on the thread that owns the default main context.
bool on_main_thread();

}  // namespace quelvo::framework
