// The brand mark: a cyan circle outline enclosing a cyan lower-case "q" on a near-black
// square, drawn at any size from distance fields so that every size is equally crisp.
#pragma once

#include <cstdint>
#include <vector>

namespace quelvo::icon {

// size x size pixels, RGBA with 8 bits per channel, rows top to bottom.
std::vector<std::uint8_t> render_mark(int size);

}  // namespace quelvo::icon
