// The shared-state intake: each one-shot value is delivered once, the reactions come in
// their order, and controller data reaches the skin on show.

#include <gtest/gtest.h>

#include <atomic>
#include <span>
#include <thread>

#include "link/frame_classifier.h"
#include "link/packet_buffer.h"
#include "render_test_support.h"

namespace tavrel::test {
namespace {

CtrlBits bits(std::initializer_list<int> on, std::size_t n) {
  CtrlBits b(n, '\0');
  for (int i : on) b[static_cast<std::size_t>(i)] = '1';
  return b;
}

// The pressed-button square of the generated skins sits at (8, 8) of the background.
bool button_lit(RenderThread& rt) {
  rt._draw_skin();
  if (!probe(rt)._skin_surface) return false;
  return same_rgb(read_pixel(probe(rt)._skin_surface.get(), 9, 9), Rgba{255, 0, 0, 255});
}

class RenderIntake : public RenderFixture {};

TEST_F(RenderIntake, LegacyTextFromTheSerialSideReachesTheTerminalOnceAndInOrder) {
  RenderThread& r = start();
  // A terminal tall enough to keep every line on screen.
  constexpr int kLines = 1500;
  probe(r)._terminal = std::make_unique<TextTerminal>(8, kLines + 1);
  // The serial side appends line after line while the render side takes what is pending.
  std::atomic<bool> done{false};
  std::thread serial([&] {
    PacketBuffer buf;
    for (int i = 0; i < kLines; ++i) {
      const std::string line = "L" + std::to_string(i) + "\r";
      classify_frame(std::span(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()), shared, buf);
    }
    done = true;
  });
  while (!done) r._apply_shared_state();
  serial.join();
  r._apply_shared_state();
  r._apply_shared_state();  // nothing is left to come a second time

  auto row = [&](int y) {
    std::string text;
    for (int x = 0; x < 8; ++x) text += probe(r)._terminal->screen.cell(y, x).data;
    return text;
  };
  int wrong = 0;
  for (int i = 0; i < kLines && wrong < 5; ++i) {
    if (row(i) != "L" + std::to_string(i)) {
      ADD_FAILURE() << "line " << i << " reads \"" << row(i) << "\"";
      ++wrong;
    }
  }
  EXPECT_EQ(row(kLines), "");
}

TEST_F(RenderIntake, EveryOneShotValueIsDeliveredOnce) {
  RenderThread& r = start();
  shared.with_lock([](SharedState& s) {
    s.status = StatusMessage{"Hello", Rgb{1, 2, 3}, 9'000'000'000LL};
    s.legacy_ascii_pending = std::string("AB");
    s.update_info = Json{{"version", "V9.0.0"}};
    s.fw_update_info = Json{{"device", "GCN"}, {"version", "V9.0.0"}};
    s.port_open_error = std::make_pair(std::string("/dev/ttyACM0"), std::string("Permission denied"));
    s.connected = true;
    s.port_open = true;
  });
  r._apply_shared_state();

  shared.with_lock([](SharedState& s) {
    EXPECT_FALSE(s.status);
    EXPECT_FALSE(s.legacy_ascii_pending);
    EXPECT_FALSE(s.update_info);
    EXPECT_FALSE(s.fw_update_info);
    EXPECT_FALSE(s.port_open_error);
  });
  EXPECT_EQ(probe(r)._status_msg, "Hello");
  EXPECT_EQ(probe(r)._status_color, (Rgb{1, 2, 3}));
  EXPECT_EQ(probe(r)._status_until_ns, 9'000'000'000LL);
  EXPECT_EQ(probe(r)._terminal->screen.cell(0, 1).data, "B");
  ASSERT_TRUE(probe(*rt)._pending_update_info);
  ASSERT_TRUE(probe(*rt)._pending_fw_update_info);
  ASSERT_TRUE(ctx()._modal);
  EXPECT_EQ(r._modal_type(), "port_error");
  EXPECT_EQ(ctx()._modal->get("port"), "/dev/ttyACM0");
  EXPECT_EQ(ctx()._modal->get("error"), "Permission denied");
  EXPECT_TRUE(ctx()._snap_connected);
  EXPECT_TRUE(ctx()._snap_port_open);

  // Nothing comes a second time.
  probe(r)._status_msg = "mine";
  probe(*rt)._pending_update_info.reset();
  probe(*rt)._pending_fw_update_info.reset();
  ctx()._close_modal();
  r._apply_shared_state();
  EXPECT_EQ(probe(r)._status_msg, "mine");
  EXPECT_EQ(probe(r)._terminal->screen.cell(0, 2).data, "");
  EXPECT_FALSE(probe(*rt)._pending_update_info);
  EXPECT_FALSE(probe(*rt)._pending_fw_update_info);
  EXPECT_FALSE(ctx()._modal);

  // The remaining three one-shot answers.
  ctx()._open_modal(std::make_shared<LegacyModal>("fw_check"));
  shared.with_lock([](SharedState& s) {
    s.manual_update_result = Json{{"up_to_date", true}};
    s.fw_manual_check_result = Json{{"found", false}};
    s.menu_combo_save_result = "fail";
  });
  r._apply_shared_state();
  shared.with_lock([](SharedState& s) {
    EXPECT_FALSE(s.manual_update_result);
    EXPECT_FALSE(s.fw_manual_check_result);
    EXPECT_FALSE(s.menu_combo_save_result);
  });
  // The combo result closes only a combo editor: the check dialog stays and takes the
  // firmware answer; the manual check's toast follows the combo's.
  ASSERT_TRUE(ctx()._modal);
  EXPECT_EQ(r._modal_type(), "fw_check");
  EXPECT_EQ(ctx()._modal->get("state"), "up_to_date");
  EXPECT_EQ(probe(r)._status_msg, "Tavrel is up to date.");
  probe(r)._status_msg = "mine";
  ctx()._open_modal(std::make_shared<LegacyModal>("fw_check"));
  r._apply_shared_state();
  EXPECT_EQ(probe(r)._status_msg, "mine");
  EXPECT_EQ(ctx()._modal->get("state"), nullptr);
}

TEST_F(RenderIntake, MenuComboResultToastsAndClosesOnlyTheComboEditor) {
  struct Case {
    const char* result;
    const char* toast;
    Rgb color;
    std::int64_t duration_ns;
  };
  const Case cases[] = {
      {"ok", "Menu combo updated.", {80, 200, 120}, 2'000'000'000LL},
      {"fail", "Failed to update menu combo.", {220, 80, 80}, 3'000'000'000LL},
  };
  // The save may answer after the editor was left with Cancel and another dialog opened:
  // that dialog stays, a forced firmware offer above all.
  const char* open_before[] = {"menu_combo", "settings", "fw_check", "forced offer", ""};
  RenderThread& r = start();
  shared.with_lock([](SharedState& s) {
    s.device_version = "V1.10.0";
    s.connected = true;
  });
  for (const auto& c : cases) {
    for (const char* open : open_before) {
      SCOPED_TRACE(std::string(c.result) + " over " + open);
      ctx()._close_modal();
      if (std::string(open) == "forced offer") {
        r._open_fw_update_modal(Json{{"device", "Pad"}, {"version", "1.11.0"}, {"url", "https://x.invalid/f.bin"}});
        ASSERT_TRUE(ctx()._modal);
        ASSERT_EQ(ctx()._modal->get("forced"), true);
      } else if (*open) {
        ctx()._open_modal(std::make_shared<LegacyModal>(open));
      }
      const std::shared_ptr<LegacyModal> before = ctx()._modal;
      shared.with_lock([&](SharedState& s) { s.menu_combo_save_result = c.result; });
      r._apply_shared_state();
      EXPECT_EQ(probe(r)._status_msg, c.toast);
      EXPECT_EQ(probe(r)._status_color, c.color);
      EXPECT_EQ(probe(r)._status_until_ns, clock.now_ns() + c.duration_ns);
      if (std::string(open) == "menu_combo")
        EXPECT_FALSE(ctx()._modal);
      else
        EXPECT_EQ(ctx()._modal, before);
    }
  }
  // Anything else does nothing.
  probe(r)._status_msg.clear();
  ctx()._open_modal(std::make_shared<LegacyModal>("menu_combo"));
  shared.with_lock([](SharedState& s) { s.menu_combo_save_result = "maybe"; });
  r._apply_shared_state();
  EXPECT_TRUE(ctx()._modal);
  EXPECT_EQ(probe(r)._status_msg, "");
}

TEST_F(RenderIntake, PublishedStatusWinsOverTheFramesOwnToast) {
  RenderThread& r = start();
  shared.with_lock([](SharedState& s) {
    s.menu_combo_save_result = "ok";
    s.status = StatusMessage{"Later", Rgb{9, 9, 9}, 42};
  });
  r._apply_shared_state();
  EXPECT_EQ(probe(r)._status_msg, "Later");
  EXPECT_EQ(probe(r)._status_color, (Rgb{9, 9, 9}));
  EXPECT_EQ(probe(r)._status_until_ns, 42);
}

TEST_F(RenderIntake, PortErrorsOpenADialogOnlyForMissingPermission) {
  struct Case {
    const char* error;
    const char* open_dialog;  // the dialog open before; "" for none
    bool opens;
  };
  const Case cases[] = {
      {"Could not open: ACCESS IS DENIED.", "", true},
      {"[Errno 13] denied", "", true},
      {"Access Denied", "port_error", true},
      {"Device or resource busy", "", false},
      {"permission denied", "settings", false},
  };
  RenderThread& r = start();
  for (const auto& c : cases) {
    ctx()._close_modal();
    if (*c.open_dialog) ctx()._open_modal(std::make_shared<LegacyModal>(c.open_dialog));
    shared.with_lock([&](SharedState& s) { s.port_open_error = std::make_pair(std::string("/dev/ttyUSB1"), std::string(c.error)); });
    r._apply_shared_state();
    SCOPED_TRACE(c.error);
    if (c.opens) {
      ASSERT_TRUE(ctx()._modal);
      EXPECT_EQ(r._modal_type(), "port_error");
      EXPECT_EQ(ctx()._modal->get("error"), c.error);
      EXPECT_EQ(ctx()._modal->get("hint_lines").size(), 1u);
    } else {
      EXPECT_EQ(r._modal_type(), c.open_dialog);
    }
    EXPECT_EQ(probe(r)._status_msg, "");
  }
}

TEST_F(RenderIntake, ManualUpdateAnswers) {
  RenderThread& r = start();
  settings->set("disable_update_check", true);
  shared.with_lock([](SharedState& s) { s.manual_update_result = Json{{"up_to_date", true}, {"error", true}}; });
  r._apply_shared_state();
  EXPECT_EQ(probe(r)._status_msg, "Could not check for updates.");
  EXPECT_EQ(probe(r)._status_color, (Rgb{220, 140, 80}));
  EXPECT_EQ(probe(r)._status_until_ns, clock.now_ns() + 3'000'000'000LL);

  shared.with_lock([](SharedState& s) { s.manual_update_result = Json{{"up_to_date", true}}; });
  r._apply_shared_state();
  EXPECT_EQ(probe(r)._status_msg, "Tavrel is up to date.");
  EXPECT_EQ(probe(r)._status_color, (Rgb{80, 200, 120}));

  // An offer replaces another dialog at once, even with the checks turned off...
  ctx()._open_modal(std::make_shared<LegacyModal>("settings"));
  shared.with_lock([](SharedState& s) { s.manual_update_result = Json{{"version", "V3.0.0"}, {"url", "https://x.invalid/"}}; });
  r._apply_shared_state();
  ASSERT_TRUE(ctx()._modal);
  EXPECT_EQ(r._modal_type(), "update_available");
  EXPECT_EQ(ctx()._modal->get("version"), "V3.0.0");
  // ...but not an open update dialog.
  shared.with_lock([](SharedState& s) { s.manual_update_result = Json{{"version", "V4.0.0"}}; });
  r._apply_shared_state();
  EXPECT_EQ(ctx()._modal->get("version"), "V3.0.0");
}

TEST_F(RenderIntake, UpdateOffersWaitAndAreDroppedWhenNotWanted) {
  RenderThread& r = start();
  shared.with_lock([](SharedState& s) { s.update_info = Json{{"version", "V3.0.0"}}; });
  r._apply_shared_state();
  ASSERT_TRUE(probe(*rt)._pending_update_info);
  // A newer offer never replaces a pending one.
  shared.with_lock([](SharedState& s) { s.update_info = Json{{"version", "V4.0.0"}}; });
  r._apply_shared_state();
  EXPECT_EQ((*probe(*rt)._pending_update_info)["version"], "V3.0.0");

  probe(*rt)._pending_update_info.reset();
  settings->set("skip_app_update_version", "V5.0.0");
  shared.with_lock([](SharedState& s) { s.update_info = Json{{"version", "V5.0.0"}}; });
  r._apply_shared_state();
  EXPECT_FALSE(probe(*rt)._pending_update_info);

  settings->set("disable_fw_update_check", true);
  shared.with_lock([](SharedState& s) { s.fw_update_info = Json{{"device", "GCN"}, {"version", "V5.0.0"}}; });
  r._apply_shared_state();
  EXPECT_FALSE(probe(*rt)._pending_fw_update_info);
}

TEST_F(RenderIntake, ManualFirmwareCheckAnswersGoToTheOpenCheckDialog) {
  RenderThread& r = start();
  ctx()._open_modal(std::make_shared<LegacyModal>("fw_check"));
  shared.with_lock([](SharedState& s) { s.fw_manual_check_result = Json{{"found", false}, {"info", nullptr}}; });
  r._apply_shared_state();
  ASSERT_TRUE(ctx()._modal);
  EXPECT_EQ(r._modal_type(), "fw_check");
  EXPECT_EQ(ctx()._modal->get("state"), "up_to_date");

  shared.with_lock([](SharedState& s) {
    s.fw_manual_check_result = Json{{"found", true}, {"info", {{"device", "GCN"}, {"version", "V2.1.0"}}}};
  });
  r._apply_shared_state();
  ASSERT_TRUE(ctx()._modal);
  EXPECT_EQ(r._modal_type(), "fw_update_available");
  EXPECT_EQ(ctx()._modal->get("version"), "V2.1.0");

  // Neither a failed check nor an adapter that did not say what it runs reads as "up
  // to date".
  const struct {
    Json result;
    const char* view;
  } not_done[] = {
      {Json{{"found", false}, {"info", nullptr}, {"error", true}}, "failed"},
      {Json{{"found", false}, {"info", nullptr}, {"not_connected", true}}, "not_connected"},
      {Json{{"found", false}, {"info", nullptr}, {"error", true}, {"unidentified", true}}, "unidentified"},
      {Json{{"found", false}, {"info", nullptr}, {"device", "GCN"}, {"error", true}, {"unidentified", true}},
       "unidentified"},
  };
  for (const auto& a : not_done) {
    SCOPED_TRACE(a.view);
    ctx()._open_modal(std::make_shared<LegacyModal>("fw_check"));
    (*ctx()._modal)["device"] = "GCN";
    (*ctx()._modal)["state"] = "checking";
    shared.with_lock([&](SharedState& s) { s.fw_manual_check_result = a.result; });
    r._apply_shared_state();
    EXPECT_EQ(ctx()._modal->get("state"), a.view);
  }

  // With the check dialog gone, the answer is dropped.
  ctx()._close_modal();
  shared.with_lock([](SharedState& s) { s.fw_manual_check_result = Json{{"found", true}, {"info", Json::object()}}; });
  r._apply_shared_state();
  EXPECT_FALSE(ctx()._modal);
}

// The check dialog holds the device it was opened for. An answer for another device (the
// adapter changed before or while the check ran) is not its result: it never turns into
// "up to date" or an offer for that other device. A dialog that was waiting for its answer
// will get none, so it stops waiting and says why; in any other view it stays as it is.
TEST_F(RenderIntake, AnotherDevicesCheckAnswerEndsTheWaitAndIsNotThisDevicesResult) {
  RenderThread& r = start();
  const Json answers[] = {
      Json{{"found", false}, {"info", nullptr}, {"device", "Other"}},
      Json{{"found", true}, {"info", {{"device", "Other"}, {"version", "V2.1.0"}}}, {"device", "Other"}},
      Json{{"found", false}, {"info", nullptr}, {"device", "Other"}, {"error", true}},
  };
  const struct {
    const char* before;
    const char* after;
  } views[] = {
      {"checking", "other_device"},
      {"idle", "idle"},
      {"up_to_date", "up_to_date"},
      {"failed", "failed"},
  };
  for (const Json& answer : answers) {
    for (const auto& v : views) {
      SCOPED_TRACE(answer.dump() + " in " + v.before);
      ctx()._open_modal(std::make_shared<LegacyModal>("fw_check"));
      (*ctx()._modal)["device"] = "GCN";
      (*ctx()._modal)["state"] = v.before;
      shared.with_lock([&](SharedState& s) { s.fw_manual_check_result = answer; });
      r._apply_shared_state();
      ASSERT_TRUE(ctx()._modal);
      EXPECT_EQ(r._modal_type(), "fw_check");
      EXPECT_EQ(ctx()._modal->get("state"), v.after);
      EXPECT_FALSE(probe(r)._pending_fw_update_info);
    }
  }
}

TEST_F(RenderIntake, ComboEditorClosesWhenTheAdapterDisconnects) {
  RenderThread& r = start();
  shared.with_lock([](SharedState& s) { s.connected = false; });
  ctx()._open_modal(std::make_shared<LegacyModal>("menu_combo"));
  r._apply_shared_state();
  EXPECT_FALSE(ctx()._modal);
  EXPECT_EQ(probe(r)._status_msg, "");
  ctx()._open_modal(std::make_shared<LegacyModal>("settings"));
  r._apply_shared_state();
  EXPECT_TRUE(ctx()._modal);
}

TEST_F(RenderIntake, ReportsReachASkinOfTheirTypeOncePerTimestamp) {
  TestSkin snes{"snes", "Pad SNES", "snes"};
  snes.button = "b";
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}, snes});
  ASSERT_EQ(skins.size(), 2u);
  RenderThread& r = start(skins);
  // A new controller type and its first report in one frame: the skin is chosen first.
  publish_report(shared, "nes", bits({0}, 8), 100);
  r._apply_shared_state();
  ASSERT_TRUE(ctx()._skin);
  EXPECT_EQ(ctx()._skin->type, "nes");
  EXPECT_EQ(ctx()._last_ctrl_type, "nes");
  EXPECT_EQ(probe(r)._last_ctrl_ts, 100);
  EXPECT_TRUE(button_lit(r));

  // A steady controller's report, repeated with a new timestamp, costs no render: the
  // caches stay and the picture counts as unchanged.
  const SDL_Surface* picture = probe(r)._skin_surface.get();
  ASSERT_TRUE(picture);
  probe(r)._skin_picture_changed = false;
  publish_report(shared, "nes", bits({0}, 8), 101);
  r._apply_shared_state();
  EXPECT_EQ(probe(r)._last_ctrl_ts, 101);
  EXPECT_EQ(probe(r)._skin_surface.get(), picture);
  EXPECT_FALSE(probe(r)._skin_picture_changed);
  EXPECT_TRUE(button_lit(r));

  // The same timestamp is not applied again, even with other bits.
  publish_report(shared, "nes", bits({}, 8), 101);
  r._apply_shared_state();
  EXPECT_TRUE(button_lit(r));
  publish_report(shared, "nes", bits({}, 8), 102);
  r._apply_shared_state();
  EXPECT_FALSE(probe(r)._skin_surface);
  EXPECT_FALSE(button_lit(r));

  // A report of a type without a skin of its own is taken but never applied.
  publish_report(shared, "n64", bits({0}, 32), 103);
  r._apply_shared_state();
  EXPECT_EQ(ctx()._last_ctrl_type, "n64");
  EXPECT_EQ(probe(r)._last_ctrl_ts, 103);
  EXPECT_EQ(ctx()._skin->type, "nes");
  EXPECT_FALSE(button_lit(r));
}

TEST_F(RenderIntake, ControllerGoneShowsTheSkinAtRest) {
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  RenderThread& r = start(skins);
  publish_report(shared, "nes", bits({0}, 8), 100);
  r._apply_shared_state();
  ASSERT_TRUE(button_lit(r));
  shared.with_lock([](SharedState& s) { s.ctrl_type.clear(); });
  r._apply_shared_state();
  EXPECT_EQ(ctx()._last_ctrl_type, "");
  EXPECT_FALSE(button_lit(r));
  // The controller returns: its skin is chosen anew (and the settings written again).
  settings->set("last_controller_type", "");
  publish_report(shared, "nes", bits({0}, 8), 101);
  r._apply_shared_state();
  EXPECT_EQ(ctx()._last_ctrl_type, "nes");
  EXPECT_EQ(settings->get_text("last_controller_type"), "nes");
  EXPECT_TRUE(button_lit(r));
}

TEST_F(RenderIntake, ControllerGoneWithoutASkinKeepsTheType) {
  RenderThread& r = start();
  shared.with_lock([](SharedState& s) { s.ctrl_type = "gamecube"; });
  r._apply_shared_state();
  EXPECT_EQ(ctx()._last_ctrl_type, "gamecube");
  shared.with_lock([](SharedState& s) { s.ctrl_type.clear(); });
  r._apply_shared_state();
  EXPECT_EQ(ctx()._last_ctrl_type, "gamecube");
}

TEST_F(RenderIntake, CatalogueHandedOverTwiceIsAppliedOnceWithTheLatest) {
  SkinList first = load({TestSkin{"nes", "Pad NES", "nes"}});
  SkinList second = load({TestSkin{"snes", "Pad SNES", "snes"}});
  ASSERT_EQ(second.size(), 2u);
  RenderThread& r = start();
  r.request_catalog_refresh(first, "nes");
  r.request_catalog_refresh(second, "snes");
  r._apply_shared_state();
  EXPECT_EQ(ctx()._all_skins.size(), 2u);
  ASSERT_TRUE(ctx()._skin);
  EXPECT_EQ(ctx()._skin->type, "snes");
  EXPECT_EQ(r.skin_on_show(), ctx()._skin);
  // Taken: the next frame applies nothing.
  r._clear_skin_selection();
  r._apply_shared_state();
  EXPECT_FALSE(ctx()._skin);
}

TEST_F(RenderIntake, CounterResetRequestLandsBetweenFrames) {
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  RenderThread& r = start(skins);
  ASSERT_TRUE(ctx()._skin);
  r._draw_skin();
  ASSERT_TRUE(probe(r)._skin_surface);
  r.request_reset_counters();
  EXPECT_TRUE(probe(r)._skin_surface);  // nothing happens on the caller's thread
  r._apply_shared_state();
  EXPECT_FALSE(probe(r)._skin_surface);  // the skin is drawn again after the reset
}

TEST_F(RenderIntake, ScreenFramesMirrorOnlyWithTheSetting) {
  RenderThread& r = start();
  shared.with_lock([](SharedState& s) { s.menu_pixels = std::make_shared<const Bytes>(1024, 0x01); });
  r._apply_shared_state();
  ASSERT_TRUE(ctx()._ssd_surf);
  SDL_Surface* built = ctx()._ssd_surf.get();
  r._apply_shared_state();
  EXPECT_EQ(ctx()._ssd_surf.get(), built);  // an unchanged frame keeps its image

  // A frame of the wrong length keeps the last good image.
  shared.with_lock([](SharedState& s) { s.menu_pixels = std::make_shared<const Bytes>(1023, 0xFF); });
  r._apply_shared_state();
  ASSERT_TRUE(ctx()._ssd_surf);
  EXPECT_TRUE(rgb_is(read_pixel(ctx()._ssd_surf.get(), 0, 1), 0, 0, 0));

  settings->set("show_adapter_menu", 0);
  r._apply_shared_state();
  EXPECT_FALSE(ctx()._ssd_surf);
  settings->set("show_adapter_menu", 1);
  shared.with_lock([](SharedState& s) { s.menu_pixels.reset(); });
  r._apply_shared_state();
  EXPECT_FALSE(ctx()._ssd_surf);
}

TEST_F(RenderIntake, LiveLegacyTextTakesTheWindowOnlyWithTheSetting) {
  SkinList skins = load({TestSkin{"nes", "Pad NES", "nes"}});
  RenderThread& r = start(skins);
  settings->set("show_adapter_menu", 0);
  r._apply_shared_state();  // the first frame without a controller shows the skin at rest
  r._draw_skin();
  shared.with_lock([](SharedState& s) {
    s.legacy_ascii_pending = std::string("hi");
    s.legacy_ascii_live = true;
  });
  r._apply_shared_state();
  EXPECT_TRUE(probe(r)._skin_surface);
  EXPECT_EQ(probe(r)._terminal->screen.cell(0, 0).data, "h");

  settings->set("show_adapter_menu", 1);
  shared.with_lock([](SharedState& s) { s.legacy_ascii_pending = std::string("!"); });
  r._apply_shared_state();
  EXPECT_FALSE(probe(r)._skin_surface);
  EXPECT_EQ(probe(r)._terminal->screen.cell(0, 2).data, "!");
}

}  // namespace
}  // namespace tavrel::test
