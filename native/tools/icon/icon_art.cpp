/*
 * Draws the mark by testing sample points against three stroked shapes: an outer ring, a smaller
 * ring for the bowl, and a line for the stem. The distance functions return zero or less inside a
 * stroke, inside_mark joins the three, and render_mark turns the share of samples inside into a
 * blend of two colours. Coordinates run from 0 to 1 across the square, so the pixel size matters
 * only in render_mark.
 */
#include "icon_art.hpp"

#include <algorithm>
#include <cmath>

namespace quelvo::icon {
namespace {

struct Rgb {
  double r, g, b;
};

constexpr Rgb kBackground{11, 15, 20};  // near-black
constexpr Rgb kCyan{34, 211, 238};

// Geometry in units of the square's side.
constexpr double kCircleRadius = 0.40;
constexpr double kStroke = 0.075;
constexpr double kBowlX = 0.5;
constexpr double kBowlY = 0.43;
constexpr double kBowlRadius = 0.125;
// The stem runs down the bowl's right edge, x = 0.5 + 0.125 = 0.625, and starts level with the
// bowl's top at 0.43 - 0.125 = 0.305.
constexpr double kStemX = kBowlX + kBowlRadius;
constexpr double kStemTop = kBowlY - kBowlRadius;
constexpr double kStemBottom = 0.70;

double ring_distance(double x, double y, double cx, double cy, double radius) {
  return std::abs(std::hypot(x - cx, y - cy) - radius) - kStroke / 2;
}

double segment_distance(double x, double y, double x0, double y0, double x1, double y1) {
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  // t is the nearest point along the segment, from 0 to 1; the clamp gives the line round ends.
  // The two end points must differ, or this divides by zero.
  const double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) - kStroke / 2;
}

bool inside_mark(double x, double y) {
  return ring_distance(x, y, 0.5, 0.5, kCircleRadius) <= 0 || ring_distance(x, y, kBowlX, kBowlY, kBowlRadius) <= 0 ||
         segment_distance(x, y, kStemX, kStemTop, kStemX, kStemBottom) <= 0;
}

std::uint8_t channel(double background, double ink, double coverage) {
  // At half coverage red becomes 11 + (34 - 11) * 0.5 = 22.5, which rounds to 23.
  return static_cast<std::uint8_t>(std::lround(background + (ink - background) * coverage));
}

}  // namespace

std::vector<std::uint8_t> render_mark(int size) {
  constexpr int kSamples = 8;  // per axis, for anti-aliased edges
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of an 8 by 8 grid inside the pixel, so none falls on a
          // pixel border.
          const double x = (px + (sx + 0.5) / kSamples) / size;
          const double y = (py + (sy + 0.5) / kSamples) / size;
          if (inside_mark(x, y)) ++hits;
        }
      }
      const double coverage = static_cast<double>(hits) / (kSamples * kSamples);
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(py) * size + px) * 4];
      p[0] = channel(kBackground.r, kCyan.r, coverage);
      p[1] = channel(kBackground.g, kCyan.g, coverage);
      p[2] = channel(kBackground.b, kCyan.b, coverage);
      // Edges are already blended with the background, so each pixel is fully opaque.
      p[3] = 255;
    }
  }
  return pixels;
}

}  // namespace quelvo::icon
