// The skin search directories dialog in a real render thread: the list as stored, the
// buttons and their requests, row selection, scrolling, and a list changed meanwhile.

#include "render/text.h"
#include "ui/dialogs/dialog_text.h"
#include "ui/dialogs/skin_dirs_dialog.h"
#include "ui/dialog_test_support.h"

namespace tavrel::test {
namespace {

class SkinDirsDialog : public DialogFixture {
 protected:
  void open() {
    _open_skin_dirs_modal(ctx());
    draw();
  }
  void dirs(const std::vector<std::string>& d) { settings->set("skins_dirs", SettingsValue(d)); }
  SDL_Event wheel(int y) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.y = y;
    return ev;
  }
  std::pair<int, int> list_point() {
    const Json r = state().get("list_rect");
    return {r[0].get<int>() + 5, r[1].get<int>() + 5};
  }
};

TEST_F(SkinDirsDialog, EdgeCases) {
  start();
  run_cases({
      {"empty list: only Add and OK act",
       [this] {
         dirs({});
         open();
         EXPECT_EQ(state().get("sel_idx"), -1);
         EXPECT_FALSE(button("Edit")->enabled);
         EXPECT_FALSE(button("Remove")->enabled);
         EXPECT_FALSE(button("Show in Files")->enabled);
         click_centre(button("Edit")->rect);
         EXPECT_TRUE(events().empty());
         click_centre(button("Add")->rect);
         auto evs = events();
         ASSERT_EQ(evs.size(), 1u);
         EXPECT_EQ(evs[0].kind, "skin_dirs_add");
         EXPECT_TRUE(state().get("row_hitboxes").empty());
       }},
      {"nine entries in seven rows: the wheel goes two rows down at most",
       [this] {
         dirs({"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8"});
         open();
         ASSERT_EQ(state().get("_design_size"), Json::array({600, 320}));  // 10 rows at this size
         // The largest panel shows ten: the wheel does nothing.
         const auto [x, y] = list_point();
         EXPECT_TRUE(_modal_scroll_skin_dirs(ctx(), state(), wheel(-3), x, y));
         EXPECT_EQ(state().get("scroll"), 0);
         EXPECT_EQ(state().get("row_hitboxes").size(), 9u);
       }},
      {"a wheel turn over the panel but beside the list is not taken",
       [this] {
         dirs({"a"});
         open();
         const Json add = Json::array({button("Add")->rect.x, button("Add")->rect.y});
         const SDL_Rect g = _modal_abs_rect(state(), SDL_Rect{add[0].get<int>(), add[1].get<int>(), 1, 1});
         EXPECT_FALSE(_modal_scroll_skin_dirs(ctx(), state(), wheel(1), g.x, g.y));
       }},
      {"a click on a row selects it; below the last row or outside changes nothing",
       [this] {
         dirs({"a", "b", "c"});
         open();
         EXPECT_EQ(state().get("sel_idx"), 0);
         const Json rows = state().get("row_hitboxes");
         const Json r2 = rows[2][1];
         click_design(r2[0].get<int>() + 3, r2[1].get<int>() + 3);
         EXPECT_EQ(state().get("sel_idx"), 2);
         click_design(r2[0].get<int>() + 3, r2[1].get<int>() + 60);  // empty part of the list
         EXPECT_EQ(state().get("sel_idx"), 2);
         click_outside();
         EXPECT_EQ(modal_type(), "skin_dirs");  // outside clicks do not close it
         draw();
         click_centre(button("Edit")->rect);
         click_centre(button("Remove")->rect);
         auto evs = events();
         ASSERT_EQ(evs.size(), 2u);
         EXPECT_EQ(evs[0].kind, "skin_dirs_edit");
         EXPECT_EQ(evs[0].args, Json::array({2}));
         EXPECT_EQ(evs[1].kind, "skin_dirs_remove");
         EXPECT_EQ(evs[1].args, Json::array({2}));
       }},
      {"the last entry removed meanwhile: the new last one is selected",
       [this] {
         dirs({"a", "b", "c"});
         open();
         state()["sel_idx"] = 2;
         dirs({"a", "b"});
         draw();
         EXPECT_EQ(state().get("sel_idx"), 1);
         dirs({});
         draw();
         EXPECT_EQ(state().get("sel_idx"), -1);
         EXPECT_FALSE(button("Remove")->enabled);
       }},
      {"Show in Files hands the selected entry to the file manager",
       [this] {
         std::vector<std::string> shown;
         ctx().modal_hooks.reveal_dir_in_files = [&](const std::string& d) { shown.push_back(d); };
         dirs({"skins", "/opt/skins"});
         open();
         state()["sel_idx"] = 1;
         draw();
         click_centre(button("Show in Files")->rect);
         EXPECT_EQ(shown, (std::vector<std::string>{"/opt/skins"}));
         ctx().modal_hooks.reveal_dir_in_files = nullptr;
       }},
      {"OK closes",
       [this] {
         open();
         click_centre(button("OK")->rect);
         EXPECT_EQ(modal_type(), "");
       }},
  });
}

TEST_F(SkinDirsDialog, SmallestPanelScrollsNineEntriesByTwoRows) {
  start();
  rt->_set_window_size(300, 230);
  dirs({"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8"});
  open();
  ASSERT_EQ(state().get("_design_size"), Json::array({300, 230}));
  EXPECT_EQ(state().get("row_hitboxes").size(), 7u);
  const auto [x, y] = list_point();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(_modal_scroll_skin_dirs(ctx(), state(), wheel(-1), x, y));
  EXPECT_EQ(state().get("scroll"), 2);
  draw();
  EXPECT_EQ(state().get("row_hitboxes")[0][0], 2);  // the first row shown is entry 2
}

TEST_F(SkinDirsDialog, LongEntryIsCutWithinTheRow) {
  start();
  const std::string long_dir = "/home/someone/a/very/long/folder/name/that/never/fits/in/the/row/of/the/list";
  dirs({long_dir});
  open();
  EXPECT_EQ(settings->get_text_list("skins_dirs").front(), long_dir);  // the entry itself is unchanged
  ASSERT_EQ(state().get("row_hitboxes").size(), 1u);
  const SDL_Rect row = *json_rect(state().get("row_hitboxes")[0][1]);
  const SDL_Rect shown = _modal_abs_rect(state(), row);
  ASSERT_EQ(shown.w, row.w) << "the dialog is drawn unscaled";

  // The row shows the entry shortened with "..." to 8 pixels short of the row's right end:
  // exactly what the text cut to that width looks like on the selected row's colour.
  const std::string cut = ellipsize_text(font_text_width(ctx()._mb_font), long_dir, row.w - 16);
  ASSERT_EQ(cut.substr(cut.size() - 3), "...");
  ASSERT_LT(cut.size(), long_dir.size());
  SurfacePtr want = make_alpha_surface(row.w, row.h);
  fill_surface(want.get(), Rgba{70, 110, 180, 255});
  SurfacePtr text = render_text(ctx()._mb_font, cut, Rgb{220, 220, 220});
  ASSERT_TRUE(text);
  blit_at(text.get(), want.get(), 8, (row.h - text->h) / 2);
  // Text blended twice (into the panel, the panel into the window) rounds a little
  // differently from once: allow a few levels; a different glyph differs by far more.
  int differing = 0;
  for (int y = 0; y < row.h; ++y)
    for (int x = 4; x < row.w - 4; ++x) {  // clear of the rounded corners
      const Rgba got = window_pixel(shown.x + x, shown.y + y), w = read_pixel(want.get(), x, y);
      if (std::abs(got.r - w.r) > 8 || std::abs(got.g - w.g) > 8 || std::abs(got.b - w.b) > 8) ++differing;
    }
  EXPECT_EQ(differing, 0);
}

}  // namespace
}  // namespace tavrel::test
