// The update, firmware, first-run, guide and About dialogs drawn in a real window (under
// Xvfb when a display is given, else SDL's dummy driver) at two window sizes: the window's
// pixels are read back and checked at points inside the drawn shapes, and each picture is
// saved beside the test for a look by eye.

#include <SDL_image.h>
#include <gtest/gtest.h>

#include "build_config.h"
#include "render/render_test_support.h"
#include "render/text.h"
#include "skins_download_support.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/first_run_skins_dialog.h"
#include "ui/dialogs/fw_check_dialog.h"
#include "ui/dialogs/fw_update_dialog.h"
#include "ui/dialogs/skins_download.h"
#include "ui/dialogs/startup_help_dialog.h"
#include "ui/dialogs/text_wrap.h"
#include "ui/dialogs/update_available_dialog.h"
#include "ui/menu_constants.h"
#include "ui/modal.h"

namespace tavrel::test {
namespace {

bool same_rect(const SDL_Rect& a, const SDL_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

class DialogScreen : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    if (SDL_getenv("DISPLAY")) SDL_setenv("SDL_VIDEODRIVER", "x11", 1);
  }

  // One window per test (SDL is started once); each size is a resize of it.
  void open_at(int w, int h) {
    if (!rt) start();
    ctx()._close_modal();
    rt->_set_window_size(w, h);
    ctx()._set_main_mouse_pos(w / 2, h + 2000);  // nothing hovered
    frame();
  }

  ModalState& state() { return *ctx()._modal->state; }

  // The GUI rectangle of the widget with this label (button, link or check box).
  SDL_Rect widget_rect(const std::string& label) {
    for (const auto& w : state().ui_panel->widgets()) {
      std::string text;
      if (auto* b = dynamic_cast<ButtonWidget*>(w.get())) text = b->text;
      if (auto* l = dynamic_cast<LinkWidget*>(w.get())) text = l->text;
      if (auto* c = dynamic_cast<CheckBoxWidget*>(w.get())) text = c->label;
      if (text == label) return _modal_abs_rect(state(), w->rect);
    }
    ADD_FAILURE() << "no widget " << label;
    return {0, 0, 0, 0};
  }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& w : state().ui_panel->widgets())
      if (auto* b = dynamic_cast<ButtonWidget*>(w.get())) out.push_back(b->text);
    return out;
  }
  // Window pixels of exactly this colour on the first text line of the firmware check
  // dialog's answer views.
  int headline_pixels(Rgb c) {
    const int lh = font_line_skip(ctx()._mb_font);
    const SDL_Rect line = _modal_abs_rect(state(), SDL_Rect{16, _TITLE_H + 16, 388, lh});
    int n = 0;
    for (int y = line.y; y < line.y + line.h; ++y)
      for (int x = line.x; x < line.x + line.w; ++x) n += rgb_is(window_pixel(x, y), c[0], c[1], c[2]) ? 1 : 0;
    return n;
  }
  // A point inside a button, left of its label.
  Rgba inside(const SDL_Rect& r) { return window_pixel(r.x + 4, r.y + r.h / 2); }
  // The window's pixel at a point of the open dialog's own (design) pixels.
  Rgba design_pixel(int x, int y) {
    const SDL_Rect g = _modal_abs_rect(state(), SDL_Rect{x, y, 1, 1});
    return window_pixel(g.x, g.y);
  }

  // The wizard's progress bar at progress p, drawn unscaled: 32 pixels in from both sides
  // of the panel, 18 high, blue as far as p, grey after, the percentage centred on it.
  void expect_progress_bar(double p, const std::string& percent) {
    const int pw = state().get("_design_size")[0].get<int>();
    const int bar_w = pw - 64;
    int top = -1;
    for (int y = _TITLE_H; y < 300 && top < 0; ++y)
      if (rgb_is(design_pixel(40, y), 70, 130, 220)) top = y;
    ASSERT_GE(top, 0) << "no filled bar";
    const int fill_end = 32 + static_cast<int>(bar_w * p);
    // A line just under the top edge, above the percentage's glyphs; the fill's rounded
    // end may show either colour.
    for (int x = 36; x < 32 + bar_w - 4; ++x) {
      const Rgba c = design_pixel(x, top + 1);
      if (x < fill_end - 3) {
        EXPECT_TRUE(rgb_is(c, 70, 130, 220)) << "filled at x " << x;
      } else if (x >= fill_end) {
        EXPECT_TRUE(rgb_is(c, 55, 55, 65)) << "empty at x " << x;
      }
    }
    EXPECT_FALSE(rgb_is(design_pixel(40, top - 1), 70, 130, 220));
    EXPECT_FALSE(rgb_is(design_pixel(40, top + 18), 70, 130, 220));
    // The percentage: light glyphs (the bar's own colours are dark in red) spanning the
    // width of its text, centred on the panel, and nowhere else on the bar.
    const auto [tw, th] = text_size(ctx()._mb_font, percent);
    int ink_l = pw, ink_r = -1;
    for (int y = top; y < top + 18; ++y)
      for (int x = 32; x < 32 + bar_w; ++x)
        if (design_pixel(x, y).r > 150) {
          ink_l = std::min(ink_l, x);
          ink_r = std::max(ink_r, x);
        }
    ASSERT_GE(ink_r, 0) << "no percentage on the bar";
    EXPECT_GE(ink_l, pw / 2 - tw / 2);
    EXPECT_LT(ink_r, pw / 2 - tw / 2 + tw);
    EXPECT_GE(ink_r - ink_l + 1, tw - 6) << percent;
    (void)th;
  }

  void save(const std::string& name) {
    fs::path dir = fs::path(TAVREL_BINARY_DIR) / "screens";
    fs::create_directories(dir);
    IMG_SavePNG(probe(*rt)._display, (dir / (name + ".png")).string().c_str());
  }
};

struct Size {
  int w, h;
};
const Size SIZES[] = {{800, 560}, {430, 260}};

Json changelog(int versions) {
  Json cl = Json::array();
  for (int i = 0; i < versions; ++i)
    cl.push_back(Json::array({"2." + std::to_string(i + 1) + ".0", Json::array({"A fix", "Another change"})}));
  return cl;
}

TEST_F(DialogScreen, UpdateAvailable) {
  for (Size s : SIZES) {
    open_at(s.w, s.h);
    _open_update_modal(ctx(), Json{{"version", "V2.9.0"}, {"url", "https://example.invalid/dl"}, {"changelog", changelog(10)}});
    frame();
    frame();
    save("update_available_" + std::to_string(s.w));
    EXPECT_TRUE(rgb_is(inside(widget_rect("OK")), 70, 110, 180));
    EXPECT_TRUE(rgb_is(inside(widget_rect("Skip This Version")), 58, 58, 90));
    SDL_Rect ok = widget_rect("OK"), skip = widget_rect("Skip This Version");
    EXPECT_LT(skip.x + skip.w, ok.x);
    // The box scrolls: 40 display lines never fit, so its bar's thumb shows.
    auto box = json_rect(state().get("cl_rect"));
    ASSERT_TRUE(box.has_value());
    EXPECT_LT(state().get("cl_vis").get<int>(), 40);
    EXPECT_TRUE(_modal_scroll_changelog(state().map, -2, box->x + 1, box->y + 1));
    EXPECT_EQ(state().get("cl_scroll"), 2);
  }
}

TEST_F(DialogScreen, FirmwareOfferNormalAndForced) {
  for (Size s : SIZES) {
    for (bool forced : {false, true}) {
      open_at(s.w, s.h);
      shared.with_lock([&](SharedState& st) { st.device_version = forced ? " V1.10.0 " : "V1.9.0"; });
      _open_fw_update_modal(ctx(), Json{{"device", "Pad"}, {"version", "1.11.0"}, {"url", "https://x.invalid/f.bin"},
                                     {"page_url", "https://x.invalid/"}, {"changelog", changelog(2)}});
      frame();
      frame();
      save(std::string("fw_offer_") + (forced ? "forced_" : "") + std::to_string(s.w));
      EXPECT_EQ(state().get("forced"), forced);
      if (forced) {
        EXPECT_EQ(labels(), (std::vector<std::string>{"Update Now", "From File"}));
        EXPECT_TRUE(rgb_is(inside(widget_rect("Update Now")), 45, 115, 45));
      } else {
        EXPECT_EQ(labels(), (std::vector<std::string>{"Yes, Update", "Not Now", "Skip This Version"}));
        EXPECT_TRUE(rgb_is(inside(widget_rect("Not Now")), 90, 45, 45));
        EXPECT_TRUE(rgb_is(inside(widget_rect("Yes, Update")), 45, 115, 45));
      }
    }
  }
}

TEST_F(DialogScreen, FirmwareCheckViews) {
  for (Size s : SIZES) {
    open_at(s.w, s.h);
    shared.with_lock([](SharedState& st) {
      st.device_name = "Pad";
      st.device_version = "V1.2.0";
    });
    _open_fw_check_modal(ctx());
    frame();
    save("fw_check_idle_" + std::to_string(s.w));
    EXPECT_TRUE(rgb_is(inside(widget_rect("Check for Updates")), 70, 110, 180));
    EXPECT_TRUE(rgb_is(inside(widget_rect("Update from file")), 58, 58, 76));
    // Check for Updates: the checking view, then each answer of the check.
    ASSERT_TRUE(_handle_modal_widget_action(ctx(), state(), WidgetAction{"fw_check_start"}));
    frame();
    EXPECT_EQ(labels(), std::vector<std::string>{"Cancel"});
    EXPECT_TRUE(rgb_is(inside(widget_rect("Cancel")), 80, 40, 40));
    struct Answer {
      Json result;
      const char* view;
    } answers[] = {
        {Json{{"found", false}, {"info", nullptr}, {"device", "Pad"}}, "up_to_date"},
        {Json{{"found", false}, {"info", nullptr}, {"device", "Pad"}, {"error", true}}, "failed"},
        {Json{{"found", false}, {"info", nullptr}, {"not_connected", true}}, "not_connected"},
        {Json{{"found", false}, {"info", nullptr}, {"device", "Pad"}, {"error", true}, {"unidentified", true}},
         "unidentified"},
    };
    for (const auto& a : answers) {
      state()["state"] = "checking";
      shared.with_lock([&](SharedState& st) { st.fw_manual_check_result = a.result; });
      frame();
      ASSERT_EQ(rt->_modal_type(), "fw_check");
      EXPECT_EQ(state().get("state"), a.view);
      save(std::string("fw_check_") + a.view + "_" + std::to_string(s.w));
      // The first line is drawn in its answer's colour: green only for "up to date".
      const FwCheckAnswer said = fw_check_answer(a.view, "Pad", "V1.2.0");
      EXPECT_GT(headline_pixels(said.headline_color), 0) << a.view << " " << s.w;
      EXPECT_EQ(headline_pixels(Rgb{80, 200, 120}) > 0, std::string(a.view) == "up_to_date") << a.view << " " << s.w;
      SDL_Rect ok = widget_rect("OK");
      EXPECT_TRUE(rgb_is(inside(ok), 70, 110, 180)) << a.view << " " << s.w << " " << ok.x << "," << ok.y << " " << ok.w;
    }
    // Another adapter connected, and the check went to it: its result is not this
    // dialog's answer, neither "up to date" nor an offer, but the wait ends and says why.
    for (const bool found : {false, true}) {
      state()["state"] = "checking";
      shared.with_lock([&](SharedState& st) {
        st.fw_manual_check_result =
            Json{{"found", found}, {"info", {{"device", "Other"}, {"version", "V9.0.0"}}}, {"device", "Other"}};
      });
      frame();
      ASSERT_EQ(rt->_modal_type(), "fw_check") << found;
      EXPECT_EQ(state().get("state"), "other_device") << found;
      const FwCheckAnswer said = fw_check_answer("other_device", "Pad", "V1.2.0");
      EXPECT_GT(headline_pixels(said.headline_color), 0) << s.w;
      EXPECT_EQ(headline_pixels(Rgb{80, 200, 120}), 0) << s.w;
      EXPECT_EQ(labels(), std::vector<std::string>{"OK"});
      EXPECT_TRUE(rgb_is(inside(widget_rect("OK")), 70, 110, 180));
    }
    save("fw_check_other_device_" + std::to_string(s.w));
    ASSERT_TRUE(_handle_modal_widget_action(ctx(), state(), WidgetAction{"close_modal"}));
    EXPECT_FALSE(ctx()._modal);
  }
  // No device: the disabled button in place of Check for Updates.
  shared.with_lock([](SharedState& st) { st.device_name = "  "; });
  open_at(800, 560);
  _open_fw_check_modal(ctx());
  frame();
  EXPECT_TRUE(rgb_is(inside(widget_rect("No device connected")), 65, 65, 65));
}

TEST_F(DialogScreen, FirstRunWizardViewsByDownloadState) {
  for (Size s : SIZES) {
    open_at(s.w, s.h);
    _open_first_run_skins_modal(ctx());
    frame();
    save("first_run_choice_" + std::to_string(s.w));
    EXPECT_EQ(labels(), (std::vector<std::string>{"Browse for an Existing Skins Directory",
                                                  "Download the Example Skins Collection", "Skip for now"}));
    EXPECT_TRUE(rgb_is(inside(widget_rect("Browse for an Existing Skins Directory")), 55, 85, 145));
    EXPECT_TRUE(rgb_is(inside(widget_rect("Download the Example Skins Collection")), 45, 95, 65));
    struct View {
      Json state;
      double progress;
      std::vector<std::string> buttons;
    } views[] = {
        {"downloading", 0.5, {"Cancel"}},
        {"extracting", 0.25, {"Cancel"}},
        {"error", 0.0, {"Try Again", "Browse", "Skip for now"}},
        {"done", 1.0, {"Browse for an Existing Skins Directory", "Download the Example Skins Collection", "Skip for now"}},
        {nullptr, 0.0, {"Browse for an Existing Skins Directory", "Download the Example Skins Collection", "Skip for now"}},
    };
    for (const auto& v : views) {
      state()["download_state"] = v.state;
      state()["download_progress"] = v.progress;
      state()["download_error"] = "HTTP Error 404: Not Found";
      frame();
      EXPECT_EQ(labels(), v.buttons) << v.state.dump();
      if (v.state == "downloading") {
        save("first_run_progress_" + std::to_string(s.w));
        EXPECT_TRUE(rgb_is(inside(widget_rect("Cancel")), 80, 50, 50));
        if (s.w == 800) expect_progress_bar(v.progress, "50 %");
      }
      if (v.state == "extracting" && s.w == 800) expect_progress_bar(v.progress, "25 %");
      if (v.state == "error") {
        save("first_run_error_" + std::to_string(s.w));
        EXPECT_TRUE(rgb_is(inside(widget_rect("Try Again")), 60, 100, 60));
        EXPECT_TRUE(rgb_is(inside(widget_rect("Browse")), 70, 90, 130));
      }
    }
  }
}

TEST_F(DialogScreen, StartupHelpPagesInTheWindow) {
  for (Size s : SIZES) {
    open_at(s.w, s.h);
    _open_startup_help_modal(ctx());
    for (int page = 0; page < 6; ++page) {
      frame();
      save("startup_help_" + std::to_string(page) + "_" + std::to_string(s.w));
      auto prev = json_rect(state().get("_prev_r"));
      auto fin = json_rect(state().get("_finish_r"));
      ASSERT_TRUE(prev && fin);
      Rgba p = window_pixel(prev->x + 3, prev->y + prev->h / 2);
      if (page == 0)
        EXPECT_TRUE(rgb_is(p, 38, 40, 54));
      else
        EXPECT_TRUE(rgb_is(p, 55, 85, 155));
      Rgba f = window_pixel(fin->x + 3, fin->y + 3);
      if (page == 5) {
        EXPECT_TRUE(rgb_is(f, 38, 100, 50));
        EXPECT_TRUE(state().get("_next_r").is_null());
      } else {
        EXPECT_TRUE(rgb_is(f, 44, 46, 62));
        auto next = json_rect(state().get("_next_r"));
        ASSERT_TRUE(next);
        // A click on the drawn Next button turns the page.
        EXPECT_TRUE(modal_handle_click(ctx(), *ctx()._modal, next->x + next->w / 2, next->y + next->h / 2, 1));
        EXPECT_EQ(state().get("idx"), page + 1);
      }
    }
    // Done closes the guide and turns the start-up guide off.
    auto fin = json_rect(state().get("_finish_r"));
    settings->set("show_startup_help", true);
    EXPECT_TRUE(modal_handle_click(ctx(), *ctx()._modal, fin->x + 2, fin->y + 2, 1));
    EXPECT_FALSE(ctx()._modal);
    EXPECT_FALSE(settings->get_bool("show_startup_help", true));
  }
}

TEST_F(DialogScreen, GuideGlowFollowsTheInterfacesClock) {
  // The frame around the port selector pulses with the interface's clock: frames drawn at
  // the same phase of that clock look alike, frames at other phases do not, however much
  // or little time passes meanwhile.
  open_at(800, 560);
  std::uint32_t now = 0;
  ctx().ticks_ms = [&now] { return now; };
  _open_startup_help_modal(ctx());
  state()["idx"] = 1;  // the page that points at the port selector
  const SDL_Rect field{800 - PORT_W - MB_TAB_PAD_X, 0, PORT_W, MB_H};
  auto border_at = [&](std::uint32_t t) {
    now = t;
    frame();
    return window_pixel(field.x - 4, field.y + field.h / 2);  // the frame's left edge
  };
  const Rgba bright = border_at(350);
  const Rgba dim = border_at(1050);
  EXPECT_GT(bright.r, dim.r + 20);
  EXPECT_TRUE(same_rgb(border_at(1400 + 350), bright));
  EXPECT_TRUE(same_rgb(border_at(1050), dim));
}

TEST_F(DialogScreen, AboutShowsNameVersionMakerLinkAndLogo) {
  for (Size s : SIZES) {
    open_at(s.w, s.h);
    _open_about_modal(ctx());
    frame();
    save("about_" + std::to_string(s.w));
    EXPECT_TRUE(rgb_is(inside(widget_rect("OK")), 70, 110, 180));
    SDL_Rect link = widget_rect(TAVREL_WEB_PAGE_URL);
    EXPECT_GT(link.w, 0);
    auto r = json_rect(state().get("rect"));
    ASSERT_TRUE(r);
    if (s.w == 800) {
      EXPECT_TRUE(same_rect(*r, SDL_Rect{140, 140, 520, 280}));
    }
    // The title bar's fill, right of the title.
    EXPECT_TRUE(rgb_is(window_pixel(r->x + r->w * 3 / 4, r->y + r->h * 5 / 280), 28, 28, 42));
    // The logo sits in the top right corner: some pixel there is not the panel's grey.
    bool logo = false;
    for (int y = r->y + r->h * 50 / 280; y < r->y + r->h * 150 / 280 && !logo; y += 2)
      for (int x = r->x + r->w * 340 / 520; x < r->x + r->w * 500 / 520 && !logo; x += 2) {
        Rgba c = window_pixel(x, y);
        logo = std::abs(c.r - c.b) > 30;
      }
    EXPECT_TRUE(logo);
  }
}

}  // namespace
}  // namespace tavrel::test

namespace tavrel::test {
namespace {

// The wizard's road end to end: Download fetches the shipped skins from a loopback HTTPS
// server, the refresh the worker asks for brings them into the catalogue, the wizard
// closes and a skin shows.
TEST_F(DialogScreen, WizardDownloadBringsSkinsThatShow) {
  tavrel::testing::HttpsTestServer server;
  const fs::path zip = server.dir() / "skins.zip";
  build_zip(zip, folder_entries(fs::path(TAVREL_BIN_DIR) / "skins"));
  nlohmann::json routes;
  add_archive_routes(routes, zip);
  server.set_routes(routes);
  SkinsDownloadConfig saved = skins_download_config();
  skins_download_config().url = server.url("/slow/skins.zip");
  skins_download_config().ca_file = server.ca_file();
  skins_download_config().target_folder = (tmp.path() / "downloaded" / "skins").string();

  open_at(800, 560);
  _open_first_run_skins_modal(ctx());
  frame();
  ASSERT_TRUE(_handle_modal_widget_action(ctx(), state(), WidgetAction{"first_run_download"}));
  // A second click while it runs starts nothing.
  EXPECT_FALSE(_handle_modal_widget_action(ctx(), state(), WidgetAction{"first_run_download"}));
  frame();
  EXPECT_EQ(labels(), std::vector<std::string>{"Cancel"});
  // Cancel returns to the choice view; the cancelled attempt leaves nothing behind.
  ASSERT_TRUE(wait_until([&] {
    auto g = state().lock();
    return state().get("download_progress").get<double>() > 0.0;
  }));
  ASSERT_TRUE(_handle_modal_widget_action(ctx(), state(), WidgetAction{"first_run_cancel"}));
  frame();
  EXPECT_EQ(labels().size(), 3u);
  ASSERT_TRUE(wait_until([] { return skins_download_workers_running() == 0; }));
  EXPECT_FALSE(fs::exists(tmp.path() / "downloaded"));

  skins_download_config().url = server.url("/skins.zip");
  ASSERT_TRUE(_handle_modal_widget_action(ctx(), state(), WidgetAction{"first_run_download"}));
  ASSERT_TRUE(wait_until([&] {
    auto g = state().lock();
    return state().get("download_state") == "done" || state().get("download_state") == "error";
  }));
  ASSERT_EQ(state().get("download_state"), "done") << state().get("download_error");
  std::optional<UiEvent> ev = ui_q.try_get();
  ASSERT_TRUE(ev);
  EXPECT_EQ(ev->kind, "skin_dirs_refresh");
  EXPECT_EQ(settings->get_text_list("skins_dirs"), std::vector<std::string>{"skins"});
  // The logic thread's answer to the refresh: the catalogue of the downloaded folder.
  rt->_apply_catalog_refresh(load_skins({skins_download_config().target_folder}, "/"), "nes");
  frame();
  EXPECT_FALSE(ctx()._modal);
  EXPECT_TRUE(ctx()._skin);
  skins_download_config() = saved;
}

}  // namespace
}  // namespace tavrel::test
