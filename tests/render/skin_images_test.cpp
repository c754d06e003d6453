// Skin pixels in the render thread: of a whole catalogue only the skin on show has images
// decoded, and it lets go of them when another skin takes its place, however that skin
// was chosen (the picker, a controller of another type, a reloaded catalogue). Files that
// change after loading: a button image that went away or changed size leaves the button
// out and the skin on show; a background that went away drops the skin with a toast that
// fits the window.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "render/overlays.h"
#include "render/text.h"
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

// Resident memory follows the skin on show: when a skin holding a large picture gives
// its place to a small one, or to none, the free pages go back to the system; a skin of
// the same size taking its place needs them again and keeps them.
TEST_F(SkinImages, FreePagesGoBackWhenALargeSkinGivesItsPlaceToASmallerOne) {
  TestSkin large{"large", "Large", "nes"};
  large.backgrounds = {TestBackground{"Plain", 1024, 512}};
  TestSkin same{"same", "Same", "nes"};
  same.backgrounds = {TestBackground{"Plain", 1024, 512}};
  SkinList skins = load({large, same, TestSkin{"small", "Small", "nes"}});
  ASSERT_EQ(skins.size(), 3u);
  settings->set("last_controller_type", "nes");
  settings->set("skin_nes", "skins/large");
  RenderThread& r = start(skins);
  frame();
  ASSERT_EQ(ctx()._skin, skins[0]);
  const auto show = [&](const std::shared_ptr<Skin>& s) {
    r._apply_skin(s, &s->backgrounds[0]);
    frame();
  };
  struct Step {
    const char* what;
    std::function<void()> run;
    std::uint64_t trims;
  };
  const Step steps[] = {
      {"a skin of the same size", [&] { show(skins[1]); }, 0},
      {"a small skin", [&] { show(skins[2]); }, 1},
      {"the large skin again", [&] { show(skins[0]); }, 0},
      {"no skin", [&] { r._clear_skin_selection(); frame(); }, 1},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.what);
    const std::uint64_t before = memory_trims();
    st.run();
    EXPECT_EQ(memory_trims() - before, st.trims);
  }
}

// An N64 skin on show; the GameCube skin's button image is removed or replaced after
// loading; a GameCube controller appears with the button held.
TEST_F(SkinImages, AButtonImageGoneOrResizedLeavesTheButtonOutAndTheSkinOnShow) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
  };
  const Case cases[] = {
      {"removed", [](const fs::path& f) { fs::remove(f); }},
      {"replaced by a larger image", [](const fs::path& f) { write_png(f, 6, 6, Rgba{0, 0, 255, 255}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(skins_root());
    TestSkin cube{"cube", "Cube", "gamecube"};
    cube.backgrounds = {TestBackground{"Plain", 120, 90, Rgba{0, 60, 0, 255}}};
    SkinList skins = load({TestSkin{"pad", "Pad", "n64"}, cube});
    ASSERT_EQ(skins.size(), 2u);
    const std::shared_ptr<Skin> gc = skins[0], n64 = skins[1];  // by type, then name
    ASSERT_EQ(gc->type, "gamecube");
    settings->set("last_controller_type", "n64");
    shared.with_lock([](SharedState& st) {
      st.ctrl_type.clear();
      st.ctrl_packet.reset();
    });
    start(skins);
    frame();
    ASSERT_EQ(ctx()._skin, n64);
    c.change(skins_root() / "cube" / "button.png");

    CtrlBits held = released("gamecube");
    held[7] = '1';  // "a"
    publish_report(shared, "gamecube", held, 100);
    ASSERT_NO_THROW(frame());
    ASSERT_NO_THROW(frame());
    EXPECT_EQ(ctx()._skin, gc);
    EXPECT_EQ(ctx()._bg, &gc->backgrounds[0]);
    EXPECT_EQ(std::make_pair(ctx()._win_w, ctx()._win_h), std::make_pair(120, 90));
    EXPECT_EQ(probe(*rt)._status_msg, "");
    EXPECT_EQ(std::count(ctx()._all_skins.begin(), ctx()._all_skins.end(), gc), 1);
    EXPECT_FALSE(gc->buttons[0].img);
    // The skin's picture shows the background where the held button would be.
    ASSERT_TRUE(probe(*rt)._skin_surface);
    for (const auto& [x, y] : {std::pair{8, 8}, std::pair{11, 11}, std::pair{13, 13}})
      EXPECT_TRUE(rgb_is(read_pixel(probe(*rt)._skin_surface.get(), x, y), 0, 60, 0)) << x << "," << y;
    rt->_shutdown();
    rt.reset();
  }
}

TEST_F(SkinImages, ASkinWhoseBackgroundWentAwayIsDroppedWithAToastThatFits) {
  // A name too long for the narrowest toast, and the background in a folder of the skin.
  const std::string name = "Default GameCube controller skin with a name long enough to run off the window";
  TestSkin broken{"broken", name, "gamecube"};
  broken.backgrounds[0].image_color = Rgba{90, 0, 0, 255};
  SkinList skins = load({broken, TestSkin{"pad", "Pad", "gamecube"}});
  ASSERT_EQ(skins.size(), 2u);
  fs::create_directories(skins_root() / "broken" / "art");
  fs::rename(skins_root() / "broken" / "bg0.png", skins_root() / "broken" / "art" / "bg0.png");
  {
    std::ifstream in(skins_root() / "broken" / "skin.xml");
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    xml.replace(xml.find("\"bg0.png\""), 9, "\"art/bg0.png\"");
    std::ofstream(skins_root() / "broken" / "skin.xml") << xml;
  }
  skins = load_skins({skins_root().string()}, tmp.path().string());
  ASSERT_EQ(skins.size(), 2u);
  ASSERT_EQ(skins[0]->name, name);
  settings->set("last_controller_type", "gamecube");
  settings->set("skin_gamecube", "skins/broken");
  RenderThread& r = start(skins);
  ASSERT_EQ(ctx()._skin, skins[0]);
  fs::remove(skins_root() / "broken" / "art" / "bg0.png");

  ASSERT_NO_THROW(frame());
  // The next skin of the type takes its place; the toast names the skin and the file
  // within its folder, not where the folder is.
  EXPECT_EQ(ctx()._skin, skins[1]);
  const std::string msg = probe(r)._status_msg;
  EXPECT_EQ(msg.rfind("Could not show the skin Default GameCube", 0), 0u) << msg;
  EXPECT_TRUE(msg.ends_with("...: cannot read art/bg0.png")) << msg;
  EXPECT_EQ(msg.find(skins_root().string()), std::string::npos) << msg;
  // Its box fits the narrowest GUI layer there is.
  EXPECT_LE(text_size(probe(r)._toast_font, msg).first + 2 * TOAST_MARGIN, GUI_MIN_W) << msg;
  EXPECT_GT(probe(r)._status_until_ns, clock.now_ns());
  EXPECT_EQ(std::count(ctx()._all_skins.begin(), ctx()._all_skins.end(), skins[0]), 0);
  EXPECT_EQ(decoded_images(*skins[0]), 0u);
  ASSERT_NO_THROW(frame());
  EXPECT_TRUE(rgb_is(window_pixel(30, 30), 40, 40, 40));  // the other skin's picture
}

}  // namespace
}  // namespace tavrel::test
