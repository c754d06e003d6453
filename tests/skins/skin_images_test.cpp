// A skin's pixels: loading checks and measures every image and keeps none; drawing over
// a background decodes that background and the elements it shows, and only those; the
// picture is the same however often the images were let go and decoded again; an image
// that went away after loading makes drawing fail instead of showing a part of the skin.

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

TEST_F(SkinImages, AnImageGoneOrChangedSinceLoadingFailsTheDrawing) {
  struct Case {
    const char* what;
    std::function<void()> change;
    bool light_still_draws;  // the change touches nothing that the other background shows
  };
  const Case cases[] = {
      {"background removed", [&] { fs::remove(dir.path() / "dark.png"); }, true},
      {"element image removed", [&] { fs::remove(dir.path() / "green.png"); }, false},
      {"background no longer an image", [&] { write_text(dir.path() / "dark.png", "junk"); }, true},
      {"background of another size", [&] { write_png(dir.path() / "dark.png", 41, 20, {20, 20, 20, 255}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.change();
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_ARGB8888));
    EXPECT_THROW(skin->render(out.get(), skin->backgrounds[0]), SkinError);
    if (c.light_still_draws) {
      EXPECT_NO_THROW(draw(skin->backgrounds[1]));
    }
  }
}

}  // namespace
}  // namespace tavrel::test
