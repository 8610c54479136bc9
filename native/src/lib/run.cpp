#include "lib/run.hpp"

#include <cstdio>

namespace quelvo_desktop_lib {

void run() { std::fputs("qUELVo Desktop: start-up not wired yet\n", stderr); }

}  // namespace quelvo_desktop_lib
