// The process entry: everything happens in the library.
#include "lib/run.hpp"

int main(int argc, char** argv) {
  quelvo_desktop_lib::run(argc, argv);
  return 0;
}
