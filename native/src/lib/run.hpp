#pragma once

namespace quelvo_desktop_lib {

// Builds and runs the application; returns only after the event loop has ended. Every start-up
// failure ends the process with status 101 and a message on standard error.
void run(int argc, char** argv);

}  // namespace quelvo_desktop_lib
