// The skin catalogue: folder walking, one record per type, sort order, and the lookups
// by type, by folder and by background.

#include <unistd.h>

#include "skin_fixture.h"

namespace tavrel::test {
namespace {

// The fixture writes skins below a temporary base folder and loads them with that base, which is
// what relative entries and each record's rel_dir are measured against.
class SkinCatalog : public ::testing::Test {
 protected:
  // A skin folder (relative to the base folder) with one background image.
  void skin(const std::string& folder, const std::string& name, const std::string& type,
            const std::string& file = "skin.xml", const std::string& backgrounds = "") {
    // Each skin folder gets a small opaque bg.png, so the default background always finds its
    // image.
    write_png(base.path() / folder / "bg.png", 4, 4, {0, 0, 0, 255});
    // The name is escaped but the type goes in raw, so tests can put type lists with ";" or ","
    // into it; an empty backgrounds string gives a single background "Main" on bg.png.
    write_text(base.path() / folder / file,
               "<skin name=\"" + xml_escape(name) + "\" type=\"" + type + "\">" +
                   (backgrounds.empty() ? "<background name=\"Main\" image=\"bg.png\"/>" : backgrounds) + "</skin>");
  }
  // Flattening records to "type|name|rel_dir" lets a whole list be compared in order.
  static std::vector<std::string> describe(const SkinList& list) {
    std::vector<std::string> out;
    for (const auto& s : list) out.push_back(s->type + "|" + s->name + "|" + s->rel_dir);
    return out;
  }
  SkinList load(const std::vector<std::string>& dirs) { return load_skins(dirs, base.str()); }

  TempDir base;
};

// No entries, missing folders (relative or absolute) and an entry that names a plain file all give
// an empty list rather than an error.
TEST_F(SkinCatalog, EmptyAndMissing) {
  EXPECT_TRUE(load({}).empty());
  EXPECT_TRUE(load({"nowhere", (base / "also-nowhere").string()}).empty());
  write_text(base.path() / "afile", "x");
  EXPECT_TRUE(load({"afile"}).empty());
}

// Records sort by type, then by lower-cased name, with equal keys left in walk order ("Alpha" in
// skins/a before "ALPHA" in skins/zz); "gc, gamecube" gives a single gamecube record, a skin whose
// background image is missing is left out, and "Skin.XML" is found despite its case.
TEST_F(SkinCatalog, SortedByTypeThenLowerCaseNameAndOneRecordPerType) {
  skin("skins/b", "beta", "snes");
  skin("skins/a", "Alpha", "snes");
  skin("skins/c", "Gamma", "n64");
  skin("skins/multi", "Multi", "gamecube; classiccontroller");
  skin("skins/twice", "Twice", "gc, gamecube");
  skin("skins/zz", "ALPHA", "snes");  // equal key to "Alpha": keeps the walk order
  skin("skins/broken", "Broken", "nes", "skin.xml", "<background name=\"x\" image=\"missing.png\"/>");
  skin("skins/upper", "Upper", "nes", "Skin.XML");
  const auto list = load({"skins"});
  EXPECT_EQ(describe(list), (std::vector<std::string>{
                                "classiccontroller|Multi|skins/multi",
                                "gamecube|Multi|skins/multi",
                                "gamecube|Twice|skins/twice",
                                "n64|Gamma|skins/c",
                                "nes|Upper|skins/upper",
                                "snes|Alpha|skins/a",
                                "snes|ALPHA|skins/zz",
                                "snes|beta|skins/b",
                            }));
  // The records of one file are separate: each has its own elements and state.
  EXPECT_NE(list[0].get(), list[1].get());
  // supported_types keeps the order written in the file, not the sorted order of the records.
  EXPECT_EQ(list[0]->supported_types, (std::vector<std::string>{"gamecube", "classiccontroller"}));
}

// Trailing slash, "./", letter case, an absolute path, ".." and a backslash all name the same
// folder, and it is walked once.
TEST_F(SkinCatalog, FoldersListedTwiceAreWalkedOnce) {
  skin("skins/one", "One", "nes");
  const auto list = load({"skins", "skins/", "./skins", "SKINS", (base / "skins").string(), "skins/one/..", "skins\\"});
  EXPECT_EQ(list.size(), 1u);
  // A folder and its own subfolder: the skins below the subfolder come twice.
  EXPECT_EQ(describe(load({"skins", "skins\\one"})),
            (std::vector<std::string>{"nes|One|skins/one", "nes|One|skins/one"}));
  // Folder keys are lower-cased, not case-folded: a name with a sharp s and the same
  // name spelt with "SS" are two folders.
  skin("Stra\xC3\x9F" "e", "Eszett", "snes");
  skin("STRASSE", "Upper", "snes");
  // Four entries but only two keys once lower-cased, so each of the two skins is loaded once.
  EXPECT_EQ(load({"Stra\xC3\x9F" "e", "STRASSE", "strasse", "STRA\xC3\x9F" "E"}).size(), 2u);
}

// An empty entry is the base folder itself, and rel_dir is measured from the base, so a skin
// placed directly in it gets ".".
TEST_F(SkinCatalog, EmptyEntryIsTheBaseFolder) {
  skin("deep/er/x", "X", "n64");
  EXPECT_EQ(describe(load({""})), (std::vector<std::string>{"n64|X|deep/er/x"}));
  skin(".", "Top", "nes");
  // Index 1 because "nes" sorts after "n64".
  EXPECT_EQ(describe(load({""}))[1], "nes|Top|.");
}

// Folder links are not followed, including one that points back at its own parent and would
// otherwise recurse without end; loading the linked tree directly still finds its skin.
TEST_F(SkinCatalog, LinksToFoldersAreNotFollowedAndUnreadableFoldersPassedOver) {
  skin("real/s", "S", "nes");
  fs::create_directories(base.path() / "skins");
  fs::create_directory_symlink(base.path() / "real", base.path() / "skins" / "link");
  fs::create_directory_symlink(base.path() / "skins", base.path() / "skins" / "loop");
  EXPECT_TRUE(load({"skins"}).empty());
  EXPECT_EQ(load({"real"}).size(), 1u);

  skin("locked/inner", "Inner", "nes");
  skin("locked2", "Other", "snes");
  // Permissions are restored before the checks run, so a failed expectation cannot leave a folder
  // the temporary folder cleanup cannot remove.
  fs::permissions(base.path() / "locked" / "inner", fs::perms::none);
  const auto list = load({"locked", "locked2"});
  fs::permissions(base.path() / "locked" / "inner", fs::perms::owner_all);
  // Root ignores permission bits and would read the locked folder, so the result is checked only
  // for other users.
  if (geteuid() != 0) {
    EXPECT_EQ(describe(list), (std::vector<std::string>{"snes|Other|locked2"}));
  }
}

// skins_for_type keeps records whose type matches exactly, with letter case, in list order; an
// empty type matches nothing.
TEST_F(SkinCatalog, SkinsForType) {
  skin("s/a", "A", "nes");
  skin("s/b", "B", "snes, nes");
  const auto list = load({"s"});
  EXPECT_EQ(describe(skins_for_type(list, "nes")), (std::vector<std::string>{"nes|A|s/a", "nes|B|s/b"}));
  EXPECT_EQ(describe(skins_for_type(list, "snes")), (std::vector<std::string>{"snes|B|s/b"}));
  EXPECT_TRUE(skins_for_type(list, "NES").empty());
  EXPECT_TRUE(skins_for_type(list, "").empty());
}

// find_skin looks first for an exact rel_dir over the whole list and only then takes the first
// case-insensitive match; for a skin with several types it returns the first record in list order,
// so filtering by type first chooses the type.
TEST_F(SkinCatalog, FindSkin) {
  skin("s/Pad", "A", "nes");
  skin("s/pad", "B", "nes");
  skin("s/multi", "M", "gamecube, classiccontroller");
  const auto list = load({"s"});
  // Four records: one each for the two pad folders and two from the two-type skin.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(find_skin(list, "s/pad")->name, "B");   // exact wins over an earlier case-insensitive match
  EXPECT_EQ(find_skin(list, "s/Pad")->name, "A");
  EXPECT_EQ(find_skin(list, "S/PAD")->name, "A");   // first case-insensitive match
  EXPECT_EQ(find_skin(list, "s/multi")->type, "classiccontroller");
  EXPECT_EQ(find_skin(skins_for_type(list, "gamecube"), "s/multi")->type, "gamecube");
  EXPECT_EQ(find_skin(list, "s/none"), nullptr);
  EXPECT_EQ(find_skin({}, "s/pad"), nullptr);
}

// preferred_background reads the stored choice for the skin's rel_dir and picks the background
// whose name or image path matches it; every other case falls back to the first background.
TEST_F(SkinCatalog, PreferredBackgroundAndComboKeys) {
  // The XML names this image with a backslash, yet the stored choice "img/light.png" matches it,
  // so image paths are compared with forward slashes.
  write_png(base.path() / "s" / "x" / "img" / "light.png", 4, 4, {9, 9, 9, 255});
  skin("s/x", "X", "nes", "skin.xml",
       R"(<background name="Dark" image="bg.png"/>
          <background name="Light" image="img\light.png"/>
          <background name="" image="bg.png"/>)");
  const auto list = load({"s"});
  ASSERT_EQ(list.size(), 1u);
  const Skin& s = *list[0];
  ASSERT_EQ(s.backgrounds.size(), 3u);
  struct Case {
    Json map;
    std::size_t index;
  };
  const Case cases[] = {
      {Json::object(), 0},
      {Json{{"s/x", ""}}, 0},
      {Json{{"s/x", "Nope"}}, 0},
      {Json{{"s/x", "Light"}}, 1},
      {Json{{"s/x", "img/light.png"}}, 1},
      {Json{{"s/x", 5}}, 0},
      {Json{{"other", "Light"}}, 0},
      {Json(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(&preferred_background(s, c.map), &s.backgrounds[c.index]) << c.map.dump();
  }
  // The same lookup also accepts a plain string map.
  EXPECT_EQ(&preferred_background(s, std::map<std::string, std::string>{{"s/x", "Light"}}), &s.backgrounds[1]);

  // The key is rel_dir, a colon, then the background's name.
  EXPECT_EQ(background_setting_key(s, s.backgrounds[0]), "s/x:Dark");
  EXPECT_EQ(background_setting_key(s, s.backgrounds[1]), "s/x:Light");
  EXPECT_EQ(background_setting_key(s, s.backgrounds[2]), "s/x:bg.png");  // no identity: the image path
  // A background built directly: with its image path cleared, the name is used as is, colon
  // included; with both empty the key ends at the colon.
  Background bare((base / "s/x").string(), Attrs{{"name", "N:1"}, {"image", "bg.png"}});
  bare.rel_image.clear();
  EXPECT_EQ(background_setting_key(s, bare), "s/x:N:1");
  bare.name.clear();
  EXPECT_EQ(background_setting_key(s, bare), "s/x:");
}

}  // namespace
}  // namespace tavrel::test
