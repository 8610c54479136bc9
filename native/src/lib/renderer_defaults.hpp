#pragma once
// Environment defaults for WebKit's renderer, set before GTK starts. On some GPU stacks (several
// proprietary drivers, virtual machines) WebKitGTK's DMA-BUF renderer leaves the window blank;
// the standard remedy is to turn it off. A value the user set is always kept.

namespace quelvo_desktop_lib {

inline constexpr const char* kDmabufRendererVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Sets each default that the environment does not already name.
void apply_renderer_defaults();

}  // namespace quelvo_desktop_lib
