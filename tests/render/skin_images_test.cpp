// Skin pixels in the render thread: of a whole catalogue only the skin on show has images
// decoded, and it lets go of them when another skin takes its place, however that skin
// was chosen (the picker, a controller of another type, a reloaded catalogue); a skin
// whose image went away after loading is dropped with a toast when it is to be shown.

#include <gtest/gtest.h>

#include <algorithm>

#include "render_test_support.h"

namespace tavrel::test {
namespace {

// How many images of a skin are decoded now.
std::size_t decoded_images(const Skin& s) {
  std::size_t n = 0;
  for (const Background& b : s.backgrounds) n += b.img != nullptr;
  const auto count = [&n](const auto& elements) {
    for (const auto& e : elements) n += e.img != nullptr;
  };
  count(s.details);
  count(s.buttons);
  count(s.rangebuttons);
  count(s.sticks);
  count(s.analogs);
  return n;
}

TestSkin two_backgrounds(const std::string& folder, const std::string& name, const std::string& type, Rgba dark) {
  TestSkin s{folder, name, type};
  s.backgrounds = {TestBackground{"Dark", 64, 48, dark}, TestBackground{"Light", 80, 40, Rgba{200, 200, 200, 255}}};
  return s;
}

CtrlBits released(const std::string& type) { return CtrlBits(ctrl_report_bits(type), '\0'); }

class SkinImages : public RenderFixture {
 protected:
  // The skin on show has its background on show and its button decoded, nothing else of
  // it; no other skin of `catalogue` has anything decoded.
  void expect_only_the_skin_on_show(const SkinList& catalogue) {
    ASSERT_TRUE(ctx()._skin && ctx()._bg);
    for (const Background& b : ctx()._skin->backgrounds) EXPECT_EQ(b.img != nullptr, &b == ctx()._bg) << b.name;
    EXPECT_TRUE(ctx()._skin->buttons.at(0).img);
    for (const auto& s : catalogue) {
      if (s == ctx()._skin) continue;
      EXPECT_EQ(decoded_images(*s), 0u) << s->rel_dir << " " << s->type;
    }
  }
};

TEST_F(SkinImages, OnlyTheSkinOnShowHasItsImagesDecoded) {
  SkinList skins = load({two_backgrounds("nes-a", "NES A", "nes", Rgba{10, 0, 0, 255}),
                         two_backgrounds("nes-b", "NES B", "nes", Rgba{20, 0, 0, 255}),
                         two_backgrounds("nes-c", "NES C", "nes", Rgba{30, 0, 0, 255}),
                         two_backgrounds("gc-a", "GC A", "gamecube", Rgba{0, 10, 0, 255}),
                         two_backgrounds("gc-b", "GC B", "gamecube", Rgba{0, 20, 0, 255})});
  ASSERT_EQ(skins.size(), 5u);
  // Loading measured every image and kept none.
  for (const auto& s : skins) {
    EXPECT_EQ(decoded_images(*s), 0u) << s->name;
    EXPECT_EQ(std::make_pair(s->backgrounds[1].width, s->backgrounds[1].height), std::make_pair(80, 40));
  }
  const auto skin_named = [&skins](const std::string& name) {
    return *std::find_if(skins.begin(), skins.end(), [&](const auto& s) { return s->name == name; });
  };

  settings->set("last_controller_type", "nes");
  settings->set("skin_nes", "skins/nes-b");
  RenderThread& r = start(skins);
  frame();
  ASSERT_EQ(ctx()._skin, skin_named("NES B"));
  expect_only_the_skin_on_show(skins);
  EXPECT_TRUE(rgb_is(window_pixel(30, 30), 20, 0, 0));

  // Picked in the skin picker, which applies the pair.
  r._apply_skin(skin_named("NES C"), &skin_named("NES C")->backgrounds[1]);
  frame();
  expect_only_the_skin_on_show(skins);
  EXPECT_EQ(decoded_images(*skin_named("NES B")), 0u);
  EXPECT_TRUE(rgb_is(window_pixel(30, 30), 200, 200, 200));
  // Another background of the same skin takes the place of the first.
  r._apply_skin(skin_named("NES C"), &skin_named("NES C")->backgrounds[0]);
  frame();
  expect_only_the_skin_on_show(skins);
  EXPECT_TRUE(rgb_is(window_pixel(30, 30), 30, 0, 0));

  // A controller of another type: the automatic choice.
  publish_report(shared, "gamecube", released("gamecube"), 100);
  frame();
  ASSERT_EQ(ctx()._skin->type, "gamecube");
  expect_only_the_skin_on_show(skins);
  EXPECT_TRUE(rgb_is(window_pixel(30, 30), 0, 10, 0));

  // "Reload Skins": new records; the one on show decodes, the old record lets go.
  const std::shared_ptr<Skin> before = ctx()._skin;
  SkinList reloaded = load_skins({skins_root().string()}, tmp.path().string());
  r.request_catalog_refresh(reloaded, "gamecube");
  frame();
  ASSERT_NE(ctx()._skin, before);
  EXPECT_EQ(ctx()._skin->rel_dir, before->rel_dir);
  EXPECT_EQ(decoded_images(*before), 0u);
  expect_only_the_skin_on_show(reloaded);
  for (const auto& s : skins) EXPECT_EQ(decoded_images(*s), 0u) << s->name;
  EXPECT_TRUE(rgb_is(window_pixel(30, 30), 0, 10, 0));
}

TEST_F(SkinImages, ASkinWhoseImageWentAwaySinceLoadingIsDroppedWithAToast) {
  for (const char* gone : {"bg0.png", "button.png"}) {
    SCOPED_TRACE(gone);
    fs::remove_all(skins_root());
    TestSkin broken{"broken", "Broken", "nes"};
    broken.backgrounds[0].image_color = Rgba{90, 0, 0, 255};
    SkinList skins = load({broken, TestSkin{"pad", "Pad", "nes"}});
    ASSERT_EQ(skins.size(), 2u);
    settings->set("last_controller_type", "nes");
    settings->set("skin_nes", "skins/broken");
    RenderThread& r = start(skins);
    ASSERT_EQ(ctx()._skin, skins[0]);
    fs::remove(skins_root() / "broken" / gone);

    ASSERT_NO_THROW(frame());
    // The next skin of the type takes its place; the toast says why.
    EXPECT_EQ(ctx()._skin, skins[1]);
    EXPECT_EQ(probe(r)._status_msg.rfind("Could not show the skin Broken: ", 0), 0u) << probe(r)._status_msg;
    EXPECT_EQ(std::count(ctx()._all_skins.begin(), ctx()._all_skins.end(), skins[0]), 0);
    EXPECT_EQ(decoded_images(*skins[0]), 0u);
    ASSERT_NO_THROW(frame());
    EXPECT_TRUE(rgb_is(window_pixel(30, 30), 40, 40, 40));  // the other skin's picture
    rt->_shutdown();
    rt.reset();
  }
}

}  // namespace
}  // namespace tavrel::test
