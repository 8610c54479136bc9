// The process entry: everything happens in the library.
#include "lib/run.hpp"

int main() {
  quelvo_desktop_lib::run();
  return 0;
}
