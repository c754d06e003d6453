// Reloading the skin catalogue from the settings: pruning of stale per-skin settings,
// colour keys of older forms, one save at most, and the hand-over to the render thread.
// Skin folders are real folders on disk, built from the shipped example skins.

#include <filesystem>
#include <fstream>
#include <regex>

#include "logic/logic_test_support.h"
#include "skins/catalog.h"

namespace tavrel::testing {
namespace {

namespace fs = std::filesystem;

// Builds real skin folders under the fixture's temporary directory and reads the store back as
// Json, so whole maps compare in one EXPECT_EQ. mark_file and file_written tell whether a refresh
// saved: a save rewrites the file without the appended blank, so its text no longer equals
// `marked`.
class SkinRefresh : public LogicFixture {
 public:
  // A copy of the shipped Classic Controller skin whose backgrounds are `bg_names`, all
  // drawing the same image, except that the first keeps its own image file name.
  fs::path make_skin(const std::string& folder, const std::vector<std::string>& bg_names) {
    const fs::path src = fs::path(TAVREL_SOURCE_DIR) / "resources/skins/tavrel-classic";
    const fs::path dst = dir.path() / folder;
    // fs::copy creates only the last folder of `dst`, so nested names such as "set/one" need their
    // parent made first.
    fs::create_directories(dst.parent_path());
    fs::copy(src, dst, fs::copy_options::recursive);
    std::ifstream in(dst / "skin.xml");
    std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string bgs;
    // Index 0 draws background-white.png and every later entry background-black.png. For {"White",
    // "Black", "Grey"}, White gets the white image and Black and Grey the black one. This is why
    // the colour-key test can turn "background-white.png" into "White".
    for (std::size_t i = 0; i < bg_names.size(); ++i)
      bgs += "<background name=\"" + bg_names[i] + "\" image=\"" +
             (i == 0 ? "background-white.png" : "background-black.png") + "\"/>\n";
    // Removes every self-closing background element of the shipped skin, with the blanks after it,
    // so that only the built list remains. The next line puts that list right after the opening
    // skin tag.
    xml = std::regex_replace(xml, std::regex("<background[^>]*/>\\s*"), "");
    xml = std::regex_replace(xml, std::regex("(<skin[^>]*>)"), "$1\n" + bgs);
    std::ofstream(dst / "skin.xml", std::ios::trunc) << xml;
    return dst;
  }
  // Loads just this one folder, against the test binary directory as base, and returns its
  // rel_dir, the prefix of every per-skin setting key. It yields an empty string, with a failed
  // expectation, when no skin loads.
  std::string rel_dir_of(const fs::path& folder) {
    const auto skins = load_skins({folder.string()}, app_base_dir_for_tests());
    EXPECT_EQ(skins.size(), 1u);
    return skins.empty() ? std::string() : skins[0]->rel_dir;
  }
  static std::string app_base_dir_for_tests() { return TAVREL_BIN_DIR; }
  Json stored(const char* key) { return Json(settings->get(key)); }
  std::string file_text() {
    std::ifstream in(settings->path());
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // Marks the file on disk so that a later save shows.
  void mark_file() {
    // Appending in place changes the file without going through the store, so the store's own next
    // save is what makes the text differ again.
    std::ofstream(settings->path(), std::ios::app) << " ";
    marked = file_text();
  }
  bool file_written() { return file_text() != marked; }

  std::string marked;
};

// With no folder listed, no stored skin is found. The chosen skin is cleared and both maps are
// emptied, and the change is saved. The status still reports the count, and an empty catalogue is
// handed to the render thread.
TEST_F(SkinRefresh, NoFolderEmptiesEverything) {
  settings->set("skins_dirs", SettingsValue::array());
  settings->set("skin_gamecube", "gone/skin");
  settings->set("skin_backgrounds", SettingsValue{{"gone/skin", "White"}});
  settings->set("skin_bg_colors", SettingsValue{{"gone/skin:White", {1, 2, 3}}});
  mark_file();
  logic->_refresh_skins_from_settings();
  EXPECT_EQ(settings->get_text("skin_gamecube"), "");
  EXPECT_EQ(stored("skin_backgrounds"), Json::object());
  EXPECT_EQ(stored("skin_bg_colors"), Json::object());
  EXPECT_TRUE(file_written());
  const auto st = status();
  ASSERT_TRUE(st.has_value());
  EXPECT_EQ(st->text, "Skin directories updated (0 entries).");
  EXPECT_EQ(st->color, (Rgb{180, 220, 255}));
  const auto cat = render.take_catalog();
  ASSERT_TRUE(cat.has_value());
  EXPECT_TRUE(cat->skins.empty());
}

// "set" and "set/" name one folder. The status counts list entries (2), but the catalogue holds
// the skin only once.
TEST_F(SkinRefresh, FolderListedTwiceCountsTwiceAndLoadsOnce) {
  const auto folder = make_skin("set/one", {"White", "Black"});
  settings->set("skins_dirs", SettingsValue::array({(dir.path() / "set").string(), (dir.path() / "set/").string()}));
  logic->_refresh_skins_from_settings();
  EXPECT_EQ(status()->text, "Skin directories updated (2 entries).");
  const auto cat = render.take_catalog();
  ASSERT_TRUE(cat.has_value());
  EXPECT_EQ(cat->skins.size(), 1u);
}

// Each colour key is rewritten to "<rel_dir>:<background name>". A position is counted from 0, so
// ":2" of {White, Black, Grey} is Grey. The same position on a two-background skin is out of range
// and the key goes.
TEST_F(SkinRefresh, ColourKeysOfOlderFormsBecomeComboKeys) {
  const auto three = make_skin("set/three", {"White", "Black", "Grey"});
  const auto two = make_skin("set/two", {"White", "Black"});
  const auto named = make_skin("set/named", {"White", "1"});
  settings->set("skins_dirs", SettingsValue::array({(dir.path() / "set").string()}));
  const std::string r3 = rel_dir_of(three), r2 = rel_dir_of(two), rn = rel_dir_of(named);
  settings->set("skin_bg_colors", SettingsValue{
                                      {r3 + ":2", {1, 1, 1}},                      // position 2 -> "Grey"
                                      {r2 + ":2", {2, 2, 2}},                      // no third background: dropped
                                      {rn + ":1", {3, 3, 3}},                      // a background named "1" wins
                                      {r2 + ":background-white.png", {4, 4, 4}},  // rel_image form -> "White"
                                      {"nocolon", {5, 5, 5}},                      // dropped
                                      {"gone/skin:White", {6, 6, 6}},              // dropped
                                  });
  logic->_refresh_skins_from_settings();
  EXPECT_EQ(stored("skin_bg_colors"), (Json{
                                          {r3 + ":Grey", {1, 1, 1}},
                                          {rn + ":1", {3, 3, 3}},
                                          {r2 + ":White", {4, 4, 4}},
                                      }));
}

// Entries are pruned by their skin folder alone. A present skin keeps its window sizes and its
// chosen background even when the background name matches none of its backgrounds. A size key
// without a background part stays as well.
TEST_F(SkinRefresh, WindowSizesAndBackgroundsArePrunedByTheirSkinFolder) {
  const auto one = make_skin("set/one", {"White", "Black"});
  settings->set("skins_dirs", SettingsValue::array({(dir.path() / "set").string()}));
  const std::string r = rel_dir_of(one);
  settings->set("skin_window_sizes", SettingsValue{{r + ":NoSuchBackground", {640, 480}},
                                                   {r, {320, 240}},
                                                   {"gone/skin:White", {1, 1}}});
  settings->set("skin_backgrounds", SettingsValue{{r, "NoSuchBackground"}, {"gone/skin", "White"}});
  logic->_refresh_skins_from_settings();
  EXPECT_EQ(stored("skin_window_sizes"), (Json{{r + ":NoSuchBackground", {640, 480}}, {r, {320, 240}}}));
  EXPECT_EQ(stored("skin_backgrounds"), (Json{{r, "NoSuchBackground"}}));
}

TEST_F(SkinRefresh, SettingsOfSkinsNamedInOtherFormsSurviveARefreshAndARestart) {
  // A folder name ending in a blank, and backgrounds named with a "." segment and a
  // leading blank: the store keeps all three in their canonical form.
  const auto one = make_skin("set/one ", {"./White", " Black"});
  settings->set("skins_dirs", SettingsValue::array({(dir.path() / "set").string()}));
  const std::string r = rel_dir_of(one);
  // The loader keeps the trailing blank of the folder name in rel_dir, while the store's canonical
  // form drops it (next check). The lookups below must bridge both forms.
  ASSERT_EQ(r.back(), ' ');
  const std::string canon = _canon_path_text(SettingsValue(r));  // the store's own form
  ASSERT_NE(canon.back(), ' ');
  settings->set("skin_classiccontroller", r);
  settings->set("skin_backgrounds", SettingsValue{{r, " Black"}});
  settings->set("skin_bg_colors", SettingsValue{{r + ": Black", {1, 2, 3}}});
  settings->set("skin_window_sizes", SettingsValue{{r + ":./White", {320, 240}}});
  const Json want_colors{{canon + ":Black", {1, 2, 3}}};
  const Json want_sizes{{canon + ":White", {320, 240}}};
  // Checked before any refresh: the store already canonicalised the keys when they were set. So
  // the refresh that follows has nothing to rewrite.
  ASSERT_EQ(stored("skin_bg_colors"), want_colors);
  mark_file();
  logic->_refresh_skins_from_settings();
  EXPECT_FALSE(file_written()) << "nothing was stale";
  // A fresh Settings on the same path reads the saved file. This shows that the canonical form
  // round-trips through disk as well as living in memory.
  const Settings restarted(settings->path());  // what the next start reads
  for (const Settings* s : {static_cast<const Settings*>(settings.get()), &restarted}) {
    EXPECT_EQ(s->get_text("skin_classiccontroller"), canon);
    EXPECT_EQ(Json(s->get("skin_backgrounds")), (Json{{canon, "Black"}}));
    EXPECT_EQ(Json(s->get("skin_bg_colors")), want_colors);
    EXPECT_EQ(Json(s->get("skin_window_sizes")), want_sizes);
  }
  // The catalogue's own lookups find the stored entries.
  const auto cat = render.take_catalog();
  ASSERT_TRUE(cat.has_value());
  ASSERT_EQ(cat->skins.size(), 1u);
  const Skin& skin = *cat->skins[0];
  // find_skin matches the canonical text to the skin whose rel_dir still ends in a blank.
  // preferred_background maps "Black" back to " Black", and background_setting_key gives exactly
  // the stored canonical keys.
  EXPECT_EQ(find_skin(cat->skins, settings->get_text("skin_classiccontroller")), cat->skins[0]);
  const Background& bg = preferred_background(skin, Json(settings->get("skin_backgrounds")));
  EXPECT_EQ(bg.name, " Black");
  EXPECT_TRUE(want_colors.contains(background_setting_key(skin, bg)));
  EXPECT_TRUE(want_sizes.contains(background_setting_key(skin, skin.backgrounds[0])));
}

// The stored choice differs from the loaded rel_dir only in the case of its last letter, and that
// is enough for the refresh to clear it.
TEST_F(SkinRefresh, ChosenSkinDifferingOnlyInCaseIsCleared) {
  const auto one = make_skin("set/one", {"White"});
  settings->set("skins_dirs", SettingsValue::array({(dir.path() / "set").string()}));
  const std::string r = rel_dir_of(one);
  std::string upper = r;
  upper.back() = 'E';  // ".../onE"
  settings->set("skin_classiccontroller", upper);
  settings->set("skin_nes", r);
  logic->_refresh_skins_from_settings();
  EXPECT_EQ(settings->get_text("skin_classiccontroller"), "");
  EXPECT_EQ(settings->get_text("skin_nes"), r);  // present, if of another type: kept
}

// Every stored key already names a present skin and background, so the refresh saves nothing. The
// status counts the one listed folder.
TEST_F(SkinRefresh, NothingStaleWritesNoFile) {
  const auto one = make_skin("set/one", {"White", "Black"});
  settings->set("skins_dirs", SettingsValue::array({(dir.path() / "set").string()}));
  const std::string r = rel_dir_of(one);
  settings->set("skin_bg_colors", SettingsValue{{r + ":Black", {9, 9, 9}}});
  settings->set("skin_classiccontroller", r);
  mark_file();
  logic->_refresh_skins_from_settings();
  EXPECT_FALSE(file_written());
  EXPECT_EQ(status()->text, "Skin directories updated (1 entries).");
}

// First the catalogue's active controller comes from last_controller_type. Once the shared
// ctrl_type is set, as the stream would set it, that value takes precedence over the setting.
TEST_F(SkinRefresh, ActiveControllerComesFromTheStreamThenTheSetting) {
  settings->set("last_controller_type", "n64");
  logic->_refresh_skins_from_settings();
  EXPECT_EQ(render.take_catalog()->active_ctrl, "n64");
  locked([](SharedState& s) { return s.ctrl_type = "gamecube"; });
  logic->_refresh_skins_from_settings();
  EXPECT_EQ(render.take_catalog()->active_ctrl, "gamecube");
}

// Removing at -1 or at 3 (past the end of three entries) changes nothing and publishes no
// catalogue. An edit at index 5, past the end, appends its text. An add may duplicate an entry
// ("z" twice), but an add with empty text is ignored and triggers no refresh.
TEST_F(SkinRefresh, SkinFolderEventsEditTheListAndRefresh) {
  settings->set("skins_dirs", SettingsValue::array({"a", "b", "c"}));
  const struct {
    UiEvent ev;
    std::vector<std::string> dirs;
    bool refreshed;
  } steps[] = {
      {{"skin_dirs_remove", Json::array({-1})}, {"a", "b", "c"}, false},
      {{"skin_dirs_remove", Json::array({3})}, {"a", "b", "c"}, false},
      {{"skin_dirs_remove", Json::array({1})}, {"a", "c"}, true},
      {{"skin_dir_dialog_result", Json::array({"edit", 0, "z"})}, {"z", "c"}, true},
      {{"skin_dir_dialog_result", Json::array({"edit", 5, "y"})}, {"z", "c", "y"}, true},
      {{"skin_dir_dialog_result", Json::array({"add", -1, "z"})}, {"z", "c", "y", "z"}, true},
      {{"skin_dir_dialog_result", Json::array({"add", -1, ""})}, {"z", "c", "y", "z"}, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.ev.kind + " " + step.ev.args.dump());
    logic->_dispatch_streaming(step.ev);
    EXPECT_EQ(settings->get_text_list("skins_dirs"), step.dirs);
    // take_catalog consumes the pending catalogue, so each step sees only the refresh it caused
    // itself.
    EXPECT_EQ(render.take_catalog().has_value(), step.refreshed);
  }
}

}  // namespace
}  // namespace tavrel::testing
