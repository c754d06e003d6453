// The scalers and the change finder behind partial redraws: any part of a scaled picture
// computed on its own equals the same part of the whole, a changed source pixel reaches
// only the target span computed for it, and every difference between two pictures lies
// in the rectangles found for it.

#include <gtest/gtest.h>

#include <random>

#include "render/sdl_util.h"
#include "render_test_support.h"

namespace tavrel::test {
namespace {

SurfacePtr noise(int w, int h, std::uint32_t seed, bool alpha = false) {
  SurfacePtr s = alpha ? make_alpha_surface(w, h) : make_opaque_surface(w, h);
  std::mt19937 rng(seed);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      fill_rect(s.get(), SDL_Rect{x, y, 1, 1},
                Rgba{static_cast<int>(rng() & 255), static_cast<int>(rng() & 255), static_cast<int>(rng() & 255),
                     alpha ? static_cast<int>(rng() & 255) : 255});
  return s;
}

bool same_pixels(SDL_Surface* a, SDL_Surface* b, const SDL_Rect& r, int bx = 0, int by = 0) {
  for (int y = r.y; y < r.y + r.h; ++y)
    for (int x = r.x; x < r.x + r.w; ++x) {
      const Rgba pa = read_pixel(a, x, y), pb = read_pixel(b, x - bx, y - by);
      if (pa.r != pb.r || pa.g != pb.g || pa.b != pb.b || pa.a != pb.a) {
        ADD_FAILURE() << "pixel " << x << "," << y;
        return false;
      }
    }
  return true;
}

struct ScaleCase {
  int sw, sh, dw, dh;
  bool alpha;
};

const ScaleCase SCALES[] = {
    {37, 23, 101, 57, false},  // enlarged, uneven ratios
    {64, 48, 64, 48, false},   // same size
    {90, 70, 31, 20, true},    // reduced, with alpha (the GUI layer)
    {1, 1, 5, 3, false},
    {5, 3, 1, 1, false},
};

TEST(SmoothScaling, APartComputedAloneEqualsThatPartOfTheWhole) {
  for (const auto& c : SCALES) {
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh));
    SurfacePtr src = noise(c.sw, c.sh, 7, c.alpha);
    SurfacePtr whole = scale_smooth(src.get(), c.dw, c.dh);
    ASSERT_TRUE(whole);
    SurfacePtr parts = scale_smooth(src.get(), c.dw, c.dh);
    fill_surface(parts.get(), Rgba{0, 0, 0, 0});
    // Pieces of uneven size, covering the target once.
    for (int y = 0; y < c.dh; y += 7)
      for (int x = 0; x < c.dw; x += 13)
        ASSERT_TRUE(scale_smooth_region(src.get(), parts.get(), SDL_Rect{x, y, 13, 7}));
    EXPECT_TRUE(same_pixels(whole.get(), parts.get(), SDL_Rect{0, 0, c.dw, c.dh}));
  }
}

TEST(SmoothScaling, SameSizeCopiesAndOneColourStaysOneColour) {
  SurfacePtr src = noise(20, 10, 3);
  SurfacePtr copy = scale_smooth(src.get(), 20, 10);
  EXPECT_TRUE(same_pixels(src.get(), copy.get(), SDL_Rect{0, 0, 20, 10}));

  SurfacePtr plain = make_opaque_surface(7, 5);
  fill_surface(plain.get(), Rgba{12, 200, 77, 255});
  SurfacePtr big = scale_smooth(plain.get(), 50, 33);
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 50; ++x) ASSERT_TRUE(rgb_is(read_pixel(big.get(), x, y), 12, 200, 77)) << x << "," << y;
}

TEST(SmoothScaling, AChangedSourcePixelReachesOnlyItsTargetSpan) {
  for (const auto& c : SCALES) {
    if (c.alpha) continue;
    SCOPED_TRACE(std::to_string(c.sw) + "x" + std::to_string(c.sh) + " to " + std::to_string(c.dw) + "x" +
                 std::to_string(c.dh));
    SurfacePtr src = noise(c.sw, c.sh, 11);
    SurfacePtr before = scale_smooth(src.get(), c.dw, c.dh);
    const SDL_Rect changed{c.sw / 3, c.sh / 2, std::max(1, c.sw / 4), 1};
    fill_rect(src.get(), changed, Rgba{255, 255, 255, 255});
    SurfacePtr after = scale_smooth(src.get(), c.dw, c.dh);
    const auto [x0, x1] = smooth_target_span(changed.x, changed.x + changed.w, c.sw, c.dw);
    const auto [y0, y1] = smooth_target_span(changed.y, changed.y + changed.h, c.sh, c.dh);
    for (int y = 0; y < c.dh; ++y)
      for (int x = 0; x < c.dw; ++x) {
        if (x >= x0 && x < x1 && y >= y0 && y < y1) continue;
        ASSERT_TRUE(same_rgb(read_pixel(before.get(), x, y), read_pixel(after.get(), x, y))) << x << "," << y;
      }
  }
}

TEST(NearestScaling, PartsAndSpansMatchTheWholeScaling) {
  const ScaleCase cases[] = {{128, 64, 792, 396, false}, {128, 64, 100, 50, false}, {3, 2, 10, 5, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.dw) + "x" + std::to_string(c.dh));
    SurfacePtr src = noise(c.sw, c.sh, 5);
    SurfacePtr whole = scale_nearest(src.get(), c.dw, c.dh);
    // Drawn in pieces straight onto a window-like surface, at an offset.
    SurfacePtr window = make_opaque_surface(c.dw + 9, c.dh + 4);
    for (int y = 0; y < c.dh; y += 17)
      for (int x = 0; x < c.dw; x += 23) draw_nearest(src.get(), c.dw, c.dh, SDL_Rect{x, y, 23, 17}, window.get(), 9, 4);
    EXPECT_TRUE(same_pixels(window.get(), whole.get(), SDL_Rect{9, 4, c.dw, c.dh}, 9, 4));

    // The target span of a source column holds exactly the pixels that show it.
    const auto [x0, x1] = nearest_target_span(1, 2, c.sw, c.dw);
    for (int x = 0; x < c.dw; ++x) EXPECT_EQ(x >= x0 && x < x1, x * c.sw / c.dw == 1) << x;
  }
}

TEST(ChangedRects, EveryDifferenceLiesInARectangle) {
  SurfacePtr a = noise(150, 90, 1);
  SurfacePtr b = make_opaque_surface(150, 90);
  SDL_BlitSurface(a.get(), nullptr, b.get(), nullptr);
  EXPECT_TRUE(changed_rects(a.get(), b.get()).empty());

  // Two small changes far apart and one stripe: the rectangles stay small.
  const SDL_Rect marks[] = {{3, 2, 2, 2}, {140, 80, 5, 3}, {60, 40, 30, 1}};
  for (const SDL_Rect& m : marks) fill_rect(b.get(), m, Rgba{1, 2, 3, 255});
  const std::vector<SDL_Rect> rects = changed_rects(a.get(), b.get());
  ASSERT_FALSE(rects.empty());
  long long area = 0;
  for (const SDL_Rect& r : rects) area += static_cast<long long>(r.w) * r.h;
  EXPECT_LT(area, 150 * 90 / 4);
  for (int y = 0; y < 90; ++y)
    for (int x = 0; x < 150; ++x) {
      if (same_rgb(read_pixel(a.get(), x, y), read_pixel(b.get(), x, y))) continue;
      const SDL_Point p{x, y};
      bool inside = false;
      for (const SDL_Rect& r : rects) inside = inside || SDL_PointInRect(&p, &r);
      ASSERT_TRUE(inside) << x << "," << y;
    }

  // Pictures of another size or kind differ everywhere.
  SurfacePtr other = make_opaque_surface(149, 90);
  const auto all = changed_rects(other.get(), b.get());
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].w, 150);
  EXPECT_EQ(all[0].h, 90);
  // 24-bit pictures, as the mirror's.
  SurfacePtr c3 = SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 24, SDL_PIXELFORMAT_RGB24));
  SurfacePtr d3 = SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, 16, 8, 24, SDL_PIXELFORMAT_RGB24));
  fill_surface(c3.get(), Rgba{0, 0, 0, 255});
  fill_surface(d3.get(), Rgba{0, 0, 0, 255});
  fill_rect(d3.get(), SDL_Rect{5, 6, 1, 1}, Rgba{9, 9, 9, 255});
  const auto one = changed_rects(c3.get(), d3.get());
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].x, 5);
  EXPECT_EQ(one[0].y, 6);
  EXPECT_EQ(one[0].w, 1);
  EXPECT_EQ(one[0].h, 1);
}

}  // namespace
}  // namespace tavrel::test
