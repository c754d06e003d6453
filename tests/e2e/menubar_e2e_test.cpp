// The menu bar and input routing of the real program, driven with xdotool as a user
// would: a menu item picked with the mouse, the simulated adapter's port chosen in the
// port selector, the adapter's menu on the mirror driven by pointer moves, wheel turns
// and clicks whose exact command bytes reach the adapter, and Disconnect.

#include <algorithm>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "platform/port_list.h"
#include "simadapter/screen_encode.h"

namespace tavrel::e2e {
namespace {

constexpr int kWinW = 800, kWinH = 560;        // the window without a skin
constexpr int kFieldX = kWinW - 175 - 12;      // the port field's left edge
constexpr int kDropX = kFieldX + 175 - 200;    // the port list's left edge
const Rgb8 kBorder{60, 60, 60};                // the mirror's frame

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
};

class MenuBarE2E : public ProgramE2E {
 protected:
  void SetUp() override {
    prepare("menubar", Needs{true, false});
    if (IsSkipped() || HasFailure()) return;
    if (run_capture("command -v xdotool xwd").empty()) GTEST_SKIP() << "xdotool and xwd are needed";
    sim = std::make_unique<sim::SimAdapter>();
    device = std::make_unique<sim::SimDevice>(*sim);
    // A name that sorts before every other link, so that its row is known (below).
    link_name = "0-tavrel-menubar-" + random_tag();
    if (!sim->publish_by_id(link_name)) {
      link_name.clear();
      GTEST_SKIP() << "cannot publish a link in /dev/serial/by-id (needs root)";
    }
    port = "/dev/serial/by-id/" + link_name;
    // Other tests publish and remove their adapters under /dev/serial/by-id while this one
    // runs, and the open port list follows them every second. Enough more links to our
    // adapter, sorting after every test's own link, keep the list longer than the window
    // shows (22 rows at this size), so that the Disconnect button below it stays where it
    // is found.
    const std::string filler = "1-tavrel-menubar-more-" + random_tag() + "-";
    for (int i = 0; i < 24; ++i)
      if (!sim->publish_by_id(filler + std::to_string(i))) GTEST_SKIP() << "cannot publish more links";
  }

  bool xdo(const std::string& args) {
    return std::system(("DISPLAY=" + x.display() + " xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
  }
  // Puts the pointer at a window point, then acts there.
  bool move_to(int px, int py) { return xdo("mousemove --window " + win.id + " " + std::to_string(px) + " " + std::to_string(py)); }
  bool click_at(int px, int py, int button = 1) { return move_to(px, py) && xdo("click " + std::to_string(button)); }

  std::optional<Screenshot> shot() { return screenshot(x.display(), win.id, dir / "shot.xwd"); }
  bool pixel_is(int px, int py, Rgb8 want) {
    auto s = shot();
    return s && px < s->w && py < s->h && s->at(px, py) == want;
  }

  // The row of our port in the list: the /dev/ttyUSB<n> ports come first, then the other
  // names in natural order, where our link comes before every name that is not another
  // run's "0-tavrel-menubar-" link sorting before it.
  int our_row() {
    int row = 0;
    for (const std::string& n : list_serial_ports()) {
      const bool usb = n.rfind("/dev/ttyUSB", 0) == 0 && n.size() > 11 && std::isdigit(static_cast<unsigned char>(n[11]));
      const bool before = n.rfind("/dev/serial/by-id/0-tavrel-menubar-", 0) == 0 && n < port;
      row += (usb || before) ? 1 : 0;
    }
    return row;
  }

  // The mirror's picture inside its grey frame, found on a screenshot.
  std::optional<Rect> mirror_rect() {
    auto s = shot();
    if (!s) return std::nullopt;
    int x0 = s->w, y0 = s->h, x1 = -1, y1 = -1;
    for (int yy = 40; yy < s->h; ++yy)
      for (int xx = 0; xx < s->w; ++xx)
        if (s->at(xx, yy) == kBorder) {
          x0 = std::min(x0, xx);
          y0 = std::min(y0, yy);
          x1 = std::max(x1, xx);
          y1 = std::max(y1, yy);
        }
    if (x1 < 0) return std::nullopt;
    return Rect{x0 + 4, y0 + 4, x1 - x0 + 1 - 8, y1 - y0 + 1 - 8};
  }

  // The newest command `word` the adapter received, as its parameter bytes.
  std::optional<Bytes> last_params(const std::string& word) {
    std::optional<Bytes> out;
    for (const auto& c : device->commands())
      if (c.word == word) out = c.params;
    return out;
  }

  WindowInfo win;
};

TEST_F(MenuBarE2E, PortPickMenuItemMirrorInputAndDisconnect) {
  // No skin: the window keeps its plain 800 by 560, where the bar is laid out unscaled.
  fs::remove_all(dir / "skins");
  auto s = quiet_settings();
  s["skins_dirs"] = nlohmann::json::array({"no-skins-here"});
  s["show_adapter_menu"] = 1;
  write_settings(s);
  start_program({"-d"});
  std::optional<WindowInfo> w;
  ASSERT_TRUE(eventually([&] { return (w = window()).has_value(); })) << logs();
  win = *w;
  ASSERT_EQ(win.w, kWinW);

  // The port selector: open it, pick the simulated adapter's row, see the program connect.
  ASSERT_TRUE(move_to(300, 300));
  ASSERT_TRUE(eventually([&] { return pixel_is(kFieldX + 150, 1, Rgb8{38, 38, 38}); })) << "no grey port field";
  ASSERT_TRUE(click_at(kFieldX + 60, 10));
  ASSERT_TRUE(eventually([&] { return pixel_is(kFieldX + 150, 1, Rgb8{55, 55, 55}); })) << "the list did not open";
  // The adapter streams its menu screen (and, until told V2, legacy controller frames).
  device->start_stream(20, *sim::screen_payload(sim::ScreenForm::Pixels, {}, sim::menu_frame(0)),
                       Bytes{0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00});
  const int row = our_row();
  ASSERT_LT(row, 10);
  ASSERT_TRUE(click_at(kDropX + 100, 22 + 4 + row * 22 + 11));
  // The initialisation ends with the capabilities and the menu combination.
  ASSERT_TRUE(wait_for_line("[Logic] HasN64Pak: False")) << logs();
  ASSERT_TRUE(eventually([&] { return out_text().find("[Logic] GetMenuCombo: ") != std::string::npos; })) << logs();
  EXPECT_EQ(read_settings().value("port", ""), port);
  ASSERT_TRUE(move_to(kFieldX - 100, 10));
  EXPECT_TRUE(eventually([&] { return pixel_is(kFieldX + 150, 1, Rgb8{28, 65, 28}); })) << "the field is not green";

  // A menu item picked with the mouse: while the adapter shows its menu, Device > "Close
  // Menu" is the one enabled, and its command reaches the adapter.
  ASSERT_TRUE(click_at(20, 10));
  ASSERT_TRUE(eventually([&] { return pixel_is(3, 3, Rgb8{70, 70, 70}); })) << "the Device menu did not open";
  ASSERT_TRUE(click_at(40, 26 + 22 + 11));
  EXPECT_TRUE(device->wait_for("MenuClose", 1, 10.0)) << logs();
  EXPECT_TRUE(eventually([&] { return !pixel_is(3, 3, Rgb8{70, 70, 70}); })) << "the menu stayed open";

  // The adapter's menu on the mirror.
  ASSERT_TRUE(move_to(400, 300));
  std::optional<Rect> r;
  ASSERT_TRUE(eventually([&] { return (r = mirror_rect()).has_value() && r->w > 128; })) << "no mirror";
  auto expect_xy = [&](int wx, int wy) {
    const int ex = std::clamp(static_cast<int>((wx - r->x) * 128.0 / r->w), 0, 127);
    const int ey = std::clamp(static_cast<int>((wy - r->y) * 64.0 / r->h), 0, 63);
    return Bytes{static_cast<std::uint8_t>(ex), static_cast<std::uint8_t>(ey)};
  };
  device->clear_commands();
  const int px = r->x + r->w / 3, py = r->y + r->h * 3 / 4;
  ASSERT_TRUE(move_to(px, py));
  ASSERT_TRUE(eventually([&] { return last_params("MenuCursorXY") == expect_xy(px, py); }))
      << "cursor bytes never arrived";
  ASSERT_TRUE(xdo("click 5"));  // one notch towards the user
  ASSERT_TRUE(device->wait_for("MenuScroll", 1, 10.0));
  EXPECT_EQ(last_params("MenuScroll"), Bytes{1});
  ASSERT_TRUE(xdo("click 4"));  // one notch away from the user
  ASSERT_TRUE(device->wait_for("MenuScroll", 2, 10.0));
  EXPECT_EQ(last_params("MenuScroll"), Bytes{255});
  const int cx = r->x + r->w - 1, cy = r->y + 1;
  ASSERT_TRUE(click_at(cx, cy));
  ASSERT_TRUE(device->wait_for("MenuCursorClick", 1, 10.0));
  ASSERT_TRUE(eventually([&] { return last_params("MenuCursorXY") == expect_xy(cx, cy); }));
  // The click word came before its position, after the earlier moves.
  std::vector<std::string> words;
  for (const auto& c : device->commands())
    if (c.word.rfind("MenuCursor", 0) == 0) words.push_back(c.word);
  ASSERT_GE(words.size(), 2u);
  EXPECT_EQ(words[words.size() - 2], "MenuCursorClick");
  EXPECT_EQ(words.back(), "MenuCursorXY");
  ASSERT_TRUE(click_at(cx, cy, 3));
  EXPECT_TRUE(device->wait_for("MenuCursorRClick", 1, 10.0));

  // Disconnect, found by its colour at the bottom of the open list, and clicked once the
  // pointer rests on it (its top edge shows the hover colour).
  device->stop_stream();
  ASSERT_TRUE(click_at(kFieldX + 60, 10));
  ASSERT_TRUE(eventually([&] {
    auto sh = shot();
    if (!sh) return false;
    for (int yy = 30; yy < sh->h; ++yy) {
      const Rgb8 c = sh->at(kDropX + 100, yy);
      if (c == Rgb8{115, 38, 38} || c == Rgb8{165, 55, 55})
        return move_to(kDropX + 100, yy + 8) &&
               eventually([&] { return pixel_is(kDropX + 100, yy, Rgb8{165, 55, 55}); }, 0.5);
    }
    return false;
  })) << "no Disconnect button";
  ASSERT_TRUE(xdo("click 1"));
  ASSERT_TRUE(move_to(300, 300));
  EXPECT_TRUE(eventually([&] { return pixel_is(kFieldX + 150, 1, Rgb8{38, 38, 38}); })) << "the port stayed open";
  EXPECT_EQ(read_settings().value("port", ""), port);  // the choice is kept for the next start
}

}  // namespace
}  // namespace tavrel::e2e
