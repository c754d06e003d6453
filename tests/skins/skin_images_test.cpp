// A skin's pixels: loading checks and measures every image and keeps none; drawing over
// a background decodes that background and the elements it shows, and only those; the
// picture is the same however often the images were let go and decoded again. Files
// that change after loading are met as loading meets them: an element image that went
// away or changed size is left out, a background that cannot be read is a fault that
// names its file. Letting go of a large picture hands its pages back to the system.

#include <cstring>
#include <functional>

#include "skin_fixture.h"

namespace tavrel::test {
namespace {

using namespace skins;

class SkinImages : public ::testing::Test {
 protected:
  void SetUp() override {
    write_png(dir.path() / "dark.png", 40, 20, {20, 20, 20, 255});
    write_png(dir.path() / "light.png", 30, 30, {220, 220, 220, 128});
    write_png(dir.path() / "red.png", 4, 4, {255, 0, 0, 255});
    write_png(dir.path() / "blue.png", 4, 4, {0, 0, 255, 255});
    write_png(dir.path() / "green.png", 6, 3, {0, 255, 0, 255});
    write_text(dir.path() / "skin.xml", R"(<skin name="Two" type="gamecube">
        <background name="Dark" image="dark.png"/>
        <background name="Light" image="light.png" color="#102030"/>
        <detail name="mark" image="red.png" x="1" y="1" target="Dark"/>
        <detail name="mark" image="blue.png" x="1" y="1" ignore="Dark"/>
        <button name="a" image="green.png" x="10" y="2" width="12" height="6"/>
        <stick xname="lstick_x" yname="lstick_y" image="red.png" x="20" y="10" xrange="5" yrange="5"/>
        <counter name="b" x="0" y="0" size="10"/>
      </skin>)");
    skin = std::make_unique<Skin>((dir.path() / "skin.xml").string(), dir.str());
    ASSERT_TRUE(skin->success);
  }

  // Which images are decoded: the two backgrounds, the two details, the button, the stick.
  std::vector<bool> decoded() const {
    return {skin->backgrounds[0].img != nullptr, skin->backgrounds[1].img != nullptr,
            skin->details[0].img != nullptr,     skin->details[1].img != nullptr,
            skin->buttons[0].img != nullptr,     skin->sticks[0].img != nullptr};
  }

  SurfacePtr draw(const Background& bg) {
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, bg.width, bg.height, 32, SDL_PIXELFORMAT_ARGB8888));
    skin->render(out.get(), bg);
    return out;
  }

  static bool same_pixels(SDL_Surface* a, SDL_Surface* b) {
    if (a->w != b->w || a->h != b->h) return false;
    for (int y = 0; y < a->h; ++y) {
      if (std::memcmp(static_cast<const Uint8*>(a->pixels) + y * a->pitch,
                      static_cast<const Uint8*>(b->pixels) + y * b->pitch, static_cast<std::size_t>(a->w) * 4) != 0)
        return false;
    }
    return true;
  }

  TempDir dir;
  std::unique_ptr<Skin> skin;
};

TEST_F(SkinImages, LoadingMeasuresEveryImageAndKeepsNone) {
  EXPECT_EQ(decoded(), std::vector<bool>(6, false));
  EXPECT_EQ(skin->backgrounds[1].width, 30);
  EXPECT_EQ(skin->backgrounds[1].height, 30);
  EXPECT_TRUE(skin->backgrounds[1].has_transparency);
  EXPECT_FALSE(skin->backgrounds[0].has_transparency);
  EXPECT_EQ(skin->buttons[0].width, 12);
  EXPECT_FALSE(skin->counters[0].label_font);
  EXPECT_FALSE(skin->counters[0].surface);
}

TEST_F(SkinImages, DrawingDecodesWhatItsBackgroundShowsAndTheRestIsLetGo) {
  const SurfacePtr dark = draw(skin->backgrounds[0]);
  EXPECT_EQ(decoded(), (std::vector<bool>{true, false, true, false, true, true}));
  EXPECT_TRUE(skin->counters[0].label_font);
  ASSERT_TRUE(skin->buttons[0].img);
  EXPECT_EQ(skin->buttons[0].img->w, 12);  // scaled as at loading

  const SurfacePtr light = draw(skin->backgrounds[1]);
  EXPECT_EQ(decoded(), (std::vector<bool>{false, true, false, true, true, true}));
  EXPECT_TRUE(same_rgb(pixel_at(light.get(), 2, 2), {0, 0, 255, 255}));  // the other detail

  skin->release_images();
  EXPECT_EQ(decoded(), std::vector<bool>(6, false));
  EXPECT_FALSE(skin->counters[0].label_font);

  // Decoded again, the picture is the same, pixel for pixel.
  skin->setButtonValue("a", '1');
  const SurfacePtr pressed = draw(skin->backgrounds[0]);
  skin->release_images();
  EXPECT_TRUE(same_pixels(pressed.get(), draw(skin->backgrounds[0]).get()));
  skin->setButtonValue("a", '\0');
  EXPECT_TRUE(same_pixels(dark.get(), draw(skin->backgrounds[0]).get()));
  EXPECT_FALSE(same_pixels(dark.get(), pressed.get()));
}

TEST_F(SkinImages, ABackgroundGoneOrChangedSinceLoadingIsAFaultNamingItsFile) {
  struct Case {
    const char* what;
    std::function<void()> change;
    const char* summary;
  };
  const Case cases[] = {
      {"removed", [&] { fs::remove(dir.path() / "dark.png"); }, "cannot read dark.png"},
      {"no longer an image", [&] { write_text(dir.path() / "dark.png", "junk"); }, "cannot read dark.png"},
      {"of another size", [&] { write_png(dir.path() / "dark.png", 41, 20, {20, 20, 20, 255}); },
       "dark.png has changed size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.change();
    skin->setButtonValue("a", '1');
    {
      WarningCapture w;
      const std::optional<SkinImageFault> fault = skin->prepare_images(skin->backgrounds[0]);
      ASSERT_TRUE(fault);
      EXPECT_EQ(fault->summary, c.summary);
      EXPECT_NE(fault->detail.find((dir.path() / "dark.png").string()), std::string::npos) << fault->detail;
      EXPECT_TRUE(w.has("Warning - Background cannot be shown: " + fault->detail));
    }
    // Nothing of the skin is drawn over its fill, and nothing of it is kept.
    const SurfacePtr out = draw(skin->backgrounds[0]);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{12, 4}, std::pair{2, 2}})
      EXPECT_TRUE(same_rgb(pixel_at(out.get(), x, y), {0, 0, 0, 255})) << x << "," << y;
    EXPECT_EQ(decoded(), std::vector<bool>(6, false));
    // The other background does not need that file.
    EXPECT_FALSE(skin->prepare_images(skin->backgrounds[1]));
    EXPECT_TRUE(same_rgb(pixel_at(draw(skin->backgrounds[1]).get(), 2, 2), {0, 0, 255, 255}));
  }
}

TEST_F(SkinImages, AnElementImageGoneOrChangedSinceLoadingIsLeftOutOfTheDrawing) {
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"removed", [&] { fs::remove(dir.path() / "green.png"); }},
      {"no longer an image", [&] { write_text(dir.path() / "green.png", "junk"); }},
      // Drawn at the size the skin file gives, it would be stretched into the old one's place.
      {"of another size", [&] { write_png(dir.path() / "green.png", 7, 3, {0, 255, 0, 255}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    // The picture without the button, from the files as they were loaded.
    const SurfacePtr without = draw(skin->backgrounds[0]);
    skin->release_images();
    skin->setButtonValue("a", '1');
    c.change();
    {
      WarningCapture w;
      EXPECT_FALSE(skin->prepare_images(skin->backgrounds[0]));
      EXPECT_TRUE(w.has("Warning - Button left out of the drawing: ")) << ::testing::PrintToString(w.lines());
      EXPECT_NE(w.lines().at(0).find((dir.path() / "green.png").string()), std::string::npos) << w.lines().at(0);
    }
    EXPECT_EQ(decoded(), (std::vector<bool>{true, false, true, false, false, true}));
    // The skin is drawn whole but for the button, held as it is.
    EXPECT_TRUE(same_pixels(draw(skin->backgrounds[0]).get(), without.get()));
  }
}

// A large picture: 1024 by 512 pixels of four bytes, more than the size by which what
// was let go must exceed what is held for the free pages to go back; the small one is
// far below it.
TEST(SkinMemory, FreePagesGoBackWhenTheSkinOnShowHoldsLessThanWasLetGo) {
  static_assert(1024 * 512 * 4 >= 2 * TRIM_AFTER_RELEASED_BYTES && 40 * 20 * 4 < TRIM_AFTER_RELEASED_BYTES / 100);
  TempDir dir;
  write_png(dir.path() / "large.png", 1024, 512, {20, 20, 20, 255});
  write_png(dir.path() / "small.png", 40, 20, {20, 20, 20, 255});
  write_text(dir.path() / "skin.xml", R"(<skin name="Sizes" type="nes">
      <background name="Large" image="large.png"/>
      <background name="Small" image="small.png"/>
    </skin>)");
  Skin skin((dir.path() / "skin.xml").string(), dir.str());
  ASSERT_TRUE(skin.success);
  Skin other((dir.path() / "skin.xml").string(), dir.str());
  ASSERT_TRUE(other.success);
  const auto show = [](Skin& s, int bg) { ASSERT_FALSE(s.prepare_images(s.backgrounds[static_cast<std::size_t>(bg)])); };
  trim_if_shrunk(0);  // what loading let go of

  struct Step {
    const char* what;
    std::function<void()> run;
    std::uint64_t trims;  // how many times the pages went back
  };
  const Step steps[] = {
      {"the large picture decoded", [&] { show(skin, 0); }, 0},
      {"let go of, for the same skin again", [&] { skin.release_images(); show(skin, 0); }, 0},
      {"let go of, for another skin of its size", [&] { skin.release_images(); show(other, 0); }, 0},
      {"let go of, for a small skin", [&] { other.release_images(); show(skin, 1); }, 1},
      {"the large background in the small one's place", [&] { show(skin, 0); }, 0},
      {"the small background in the large one's place", [&] { show(skin, 1); }, 1},
      {"the small picture let go of, for the large one", [&] { skin.release_images(); show(other, 0); }, 0},
      {"the large one let go of, with nothing on show", [&] { other.release_images(); trim_if_shrunk(0); }, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    const std::uint64_t before = memory_trims();
    s.run();
    EXPECT_EQ(memory_trims() - before, s.trims);
  }
}

}  // namespace
}  // namespace tavrel::test
