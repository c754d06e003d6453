// The example skins that ship in resources/skins: each loads without a warning, binds
// every element to an input that its controller type really sends, and shows a pressed
// part so plainly that a picture of the skin tells pressed from released.

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "skins/catalog.h"
#include "skins/skin_values.h"

namespace tavrel {
namespace {

const std::string kSkinsRoot = std::string(TAVREL_SOURCE_DIR) + "/resources";

struct Shipped {
  const char* rel_dir;
  const char* type;
  const char* name;
  std::vector<std::string> backgrounds;
  bool transparent;  // the first background has see-through pixels
};

const std::vector<Shipped> kShipped = {
    {"skins/tavrel-classic", "classiccontroller", "Tavrel Classic Controller", {"White", "Black"}, false},
    {"skins/tavrel-gamecube", "gamecube", "Tavrel GameCube", {"Indigo"}, true},
    {"skins/tavrel-n64", "n64", "Tavrel N64", {"Grey"}, false},
    {"skins/tavrel-nes", "nes", "Tavrel NES", {"Classic"}, false},
    {"skins/tavrel-snes", "snes", "Tavrel SNES", {"Classic", "Night"}, false},
};

// Reports that push every input one way: all buttons held, sticks and triggers at full
// travel ("max"), or everything at the other end ("min").
Bytes report(std::string_view type, bool max) {
  if (type == "nes") return {max ? std::uint8_t{0xFF} : std::uint8_t{0}};
  if (type == "snes") return max ? Bytes{0xFF, 0xFF} : Bytes{0, 0};
  if (type == "n64") return max ? Bytes{0xFF, 0xFF, 0x7F, 0x7F} : Bytes{0, 0, 0x80, 0x80};
  return max ? Bytes(8, 0xFF) : Bytes(8, 0x00);
}

class ShippedSkins : public testing::Test {
 protected:
  // Loaded once, with the loader's warnings on and caught.
  static void SetUpTestSuite() {
    skins::_debug = true;
    testing::internal::CaptureStdout();
    skins_ = new SkinList(load_skins({"skins"}, kSkinsRoot));
    load_output_ = new std::string(testing::internal::GetCapturedStdout());
    skins::_debug = false;
  }
  static void TearDownTestSuite() {
    delete skins_;
    delete load_output_;
    skins_ = nullptr;
    load_output_ = nullptr;
  }
  static SkinList* skins_;
  static std::string* load_output_;
};
SkinList* ShippedSkins::skins_ = nullptr;
std::string* ShippedSkins::load_output_ = nullptr;

TEST_F(ShippedSkins, LoadWithoutWarnings) {
  EXPECT_EQ(load_output_->find("Warning - "), std::string::npos) << *load_output_;
}

TEST_F(ShippedSkins, EveryTypeHasOneAndEachLoadsWhole) {
  ASSERT_EQ(skins_->size(), kShipped.size());
  for (std::size_t i = 0; i < kShipped.size(); ++i) {
    const Skin& s = *(*skins_)[i];
    const Shipped& want = kShipped[i];
    SCOPED_TRACE(want.rel_dir);
    EXPECT_EQ(s.rel_dir, want.rel_dir);
    EXPECT_EQ(s.type, want.type);
    EXPECT_EQ(s.name, want.name);
    EXPECT_EQ(s.author, "Tavrel");
    ASSERT_EQ(s.backgrounds.size(), want.backgrounds.size());
    for (std::size_t b = 0; b < want.backgrounds.size(); ++b) {
      EXPECT_EQ(s.backgrounds[b].name, want.backgrounds[b]);
      EXPECT_GE(s.backgrounds[b].width, 400);
      EXPECT_LE(s.backgrounds[b].width, 800);
    }
    EXPECT_EQ(s.backgrounds[0].has_transparency, want.transparent);
    EXPECT_FALSE(s.buttons.empty());
    EXPECT_FALSE(s.details.empty());
  }
}

TEST_F(ShippedSkins, AllElementKindsAreShownSomewhere) {
  std::size_t ranges = 0, sticks = 0, analogs = 0, counters = 0, thresholds = 0;
  for (const auto& s : *skins_) {
    ranges += s->rangebuttons.size();
    sticks += s->sticks.size();
    analogs += s->analogs.size();
    counters += s->counters.size();
    for (const Counter& c : s->counters) thresholds += c.threshold.has_value();
  }
  EXPECT_GT(ranges, 0u);
  EXPECT_GT(sticks, 0u);
  EXPECT_GT(analogs, 0u);
  EXPECT_GT(counters, 0u);
  EXPECT_GT(thresholds, 0u);
}

// Every element must follow some real report: a name that the type never sends would
// leave a part of the picture dead.
TEST_F(ShippedSkins, EveryElementFollowsTheController) {
  for (const auto& sp : *skins_) {
    Skin& s = *sp;
    SCOPED_TRACE(s.rel_dir);
    std::vector<bool> range_hit(s.rangebuttons.size()), analog_hit(s.analogs.size());
    for (bool max : {true, false}) {
      s.parse_binary(report(s.type, max), s.type);
      for (std::size_t i = 0; i < s.rangebuttons.size(); ++i) range_hit[i] = range_hit[i] || s.rangebuttons[i].pressed();
      for (std::size_t i = 0; i < s.analogs.size(); ++i) analog_hit[i] = analog_hit[i] || s.analogs[i].value > 0;
      for (const Stick& st : s.sticks) {
        EXPECT_NE(st.xvalue, 0) << st.xname;
        EXPECT_NE(st.yvalue, 0) << st.yname;
      }
      if (max) {
        for (const Button& b : s.buttons) EXPECT_EQ(b.value, '1') << b.name;
      }
    }
    for (std::size_t i = 0; i < range_hit.size(); ++i) EXPECT_TRUE(range_hit[i]) << s.rangebuttons[i].name;
    for (std::size_t i = 0; i < analog_hit.size(); ++i) EXPECT_TRUE(analog_hit[i]) << s.analogs[i].name;
    for (const Counter& c : s.counters) EXPECT_GE(c.value, 1) << c.name;
    s.parse_binary(neutral_report(s.type), s.type);
    for (const Button& b : s.buttons) EXPECT_EQ(b.value, '\0') << b.name;
    for (const Rangebutton& r : s.rangebuttons) EXPECT_FALSE(r.pressed()) << r.name;
    s.resetCounters();
  }
}

SurfacePtr draw(Skin& s, const Background& bg) {
  SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, bg.width, bg.height, 32, SDL_PIXELFORMAT_RGBA32));
  SkinRenderOptions opts;
  opts.show_counters = false;
  s.render(out.get(), bg, opts);
  return out;
}

// The share (0..1) of the pixels inside a box whose colour differs between two
// same-size RGBA32 pictures by more than a plain glance would miss: a mean of 48 per
// channel.
double changed_share(SDL_Surface* a, SDL_Surface* b, int x, int y, int w, int h) {
  int changed = 0, n = 0;
  for (int yy = std::max(0, y); yy < std::min(a->h, y + h); ++yy) {
    const auto* ra = static_cast<const std::uint8_t*>(a->pixels) + yy * a->pitch;
    const auto* rb = static_cast<const std::uint8_t*>(b->pixels) + yy * b->pitch;
    for (int xx = std::max(0, x); xx < std::min(a->w, x + w); ++xx) {
      int sum = 0;
      for (int c = 0; c < 3; ++c) sum += std::abs(ra[xx * 4 + c] - rb[xx * 4 + c]);
      changed += sum > 3 * 48;
      ++n;
    }
  }
  return n ? double(changed) / n : 0;
}

// A pressed part must stand out: over the part's own rectangle the picture changes by
// a large margin, on every background.
TEST_F(ShippedSkins, PressedPartsAreClearlyVisible) {
  constexpr double kMinChange = 0.25;
  for (const auto& sp : *skins_) {
    Skin& s = *sp;
    for (const Background& bg : s.backgrounds) {
      SCOPED_TRACE(s.rel_dir + ":" + bg.name);
      s.parse_binary(neutral_report(s.type), s.type);
      SurfacePtr released = draw(s, bg);
      for (bool max : {true, false}) {
        s.parse_binary(report(s.type, max), s.type);
        SurfacePtr held = draw(s, bg);
        if (max) {
          for (const Button& b : s.buttons) {
            EXPECT_GT(changed_share(released.get(), held.get(), b.x, b.y, b.width, b.height), kMinChange) << b.name;
          }
        }
        for (const Rangebutton& r : s.rangebuttons) {
          if (!r.pressed()) continue;
          EXPECT_GT(changed_share(released.get(), held.get(), r.x, r.y, r.width, r.height), kMinChange) << r.name;
        }
      }
    }
    s.parse_binary(neutral_report(s.type), s.type);
    s.resetCounters();
  }
}

// A picture patched where the draw lists differ, report after report, stays pixel for
// pixel the picture a full render of the same state gives: on every shipped skin and
// background, with counters and dead zones on, in the window's format and with alpha.
TEST_F(ShippedSkins, PatchedPicturesMatchAFullRenderOverAStreamOfReports) {
  std::mt19937 rng(7);
  SkinRenderOptions opts;
  opts.show_counters = true;
  opts.n64_dz_en = opts.gc_dz_en = opts.gc_c_dz_en = true;
  for (const auto& sp : *skins_) {
    Skin& s = *sp;
    for (const Background& bg : s.backgrounds) {
      for (Uint32 format : {SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_RGBA32}) {
        SCOPED_TRACE(s.rel_dir + ":" + bg.name + (format == SDL_PIXELFORMAT_RGB888 ? " RGB888" : " RGBA32"));
        s.parse_binary(neutral_report(s.type), s.type);
        s.resetCounters();
        SurfacePtr patched(SDL_CreateRGBSurfaceWithFormat(0, bg.width, bg.height, 32, format));
        SurfacePtr full(SDL_CreateRGBSurfaceWithFormat(0, bg.width, bg.height, 32, format));
        ASSERT_TRUE(patched && full);
        s.render(patched.get(), bg, opts);
        std::vector<SkinDrawItem> items = s.draw_list(bg, opts);
        const std::size_t len = neutral_report(s.type).size();
        std::size_t patched_pixels = 0;
        for (int i = 0; i < 150; ++i) {
          // Mostly small moves from the last report, now and then a jump.
          Bytes r(len);
          for (auto& b : r) b = static_cast<std::uint8_t>(rng());
          s.parse_binary(r, s.type);
          std::vector<SkinDrawItem> now = s.draw_list(bg, opts);
          const std::vector<SDL_Rect> changes = skin_draw_changes(items, now, bg.width, bg.height);
          for (const SDL_Rect& c : changes) patched_pixels += static_cast<std::size_t>(c.w) * static_cast<std::size_t>(c.h);
          s.render_regions(patched.get(), bg, opts, changes);
          items = std::move(now);
          s.render(full.get(), bg, opts);
          bool same = true;
          for (int y = 0; y < bg.height && same; ++y) {
            same = std::memcmp(static_cast<const std::uint8_t*>(patched->pixels) + y * patched->pitch,
                               static_cast<const std::uint8_t*>(full->pixels) + y * full->pitch,
                               static_cast<std::size_t>(bg.width) * 4) == 0;
            if (!same) ADD_FAILURE() << "report " << i << ": row " << y << " differs";
          }
          if (!same) break;
        }
        // Patching is worth it: far fewer pixels drawn than 150 full pictures.
        EXPECT_LT(patched_pixels, static_cast<std::size_t>(bg.width) * static_cast<std::size_t>(bg.height) * 150);
      }
    }
    s.parse_binary(neutral_report(s.type), s.type);
    s.resetCounters();
  }
}

}  // namespace
}  // namespace tavrel
