#include "lib/renderer_defaults.hpp"

#include <glib.h>

namespace quelvo_desktop_lib {

void apply_renderer_defaults() {
  g_setenv(kDmabufRendererVariable, "1", FALSE);  // FALSE: an existing value (even "0") stays
}

}  // namespace quelvo_desktop_lib
