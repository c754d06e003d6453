// Carry-over of the first version's config.txt, on real files.

#include "app/migration.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/test_util.h"
#include "platform/atomic_file.h"

namespace tavrel {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// Builds one migration run on a fresh temporary folder and keeps the folder alive as long as the
// Settings that point into it; tests read the result through reloaded() so they check the file,
// not only memory.
struct Migrated {
  TempDir dir;
  std::unique_ptr<Settings> settings;
  // Order matters: an optional settings.json is written first so the Settings load it as the prior
  // state, the Settings are built before config.txt exists, and only then does the migration run
  // on the folder path.
  explicit Migrated(const std::string& config, const char* settings_json = nullptr) {
    if (settings_json) write_file(dir / "settings.json", settings_json);
    settings = std::make_unique<Settings>((dir / "settings.json").string());
    write_file(dir / "config.txt", config);
    _migrate_v1_settings_if_needed(*settings, dir.str());
  }
  Settings& s() { return *settings; }
  // A second Settings on the same path shows only what the migration actually saved.
  Settings reloaded() { return Settings((dir / "settings.json").string()); }
  // A carry-over that finishes removes config.txt, so this is false after a successful run.
  bool config_exists() { return fs::exists(dir / "config.txt"); }
};

// Each line shows one rule: the port entry is cut down to its device, Wii becomes
// classiccontroller, the skin folder and its background move under that controller, and
// out-of-range numbers (gc_dz=300, menu_font_size=9) are refused. show_menu is renamed, and the
// comment line, the blank line, the line without '=' and the mixed-case Show_Counters key add
// nothing.
TEST(Migration, WorkedExample) {
  Migrated m(
      "port = USB Serial Device (COM4)\n"
      "type=Wii\n"
      "skin_dir = skins/Classic\n"
      "background_image=dark.png\n"
      "n64_dz=12\n"
      "gc_dz=300\n"
      "show_menu=2\n"
      "menu_font_size=9\n"
      "Show_Counters=0\n"
      "# note=x\n"
      "\n"
      "hello\n",
      R"({"skin_backgrounds": {"skins/other": "x.png"}})");
  Settings s = m.reloaded();  // what was saved, not only what is in memory
  EXPECT_EQ(s["port"], "COM4");
  EXPECT_EQ(s["last_controller_type"], "classiccontroller");
  EXPECT_EQ(s["skin_classiccontroller"], "skins/Classic");
  // The background is appended after the entry already in the file, keyed by the migrated skin
  // folder.
  EXPECT_EQ(s["skin_backgrounds"].dump(), R"({"skins/other":"x.png","skins/Classic":"dark.png"})");
  EXPECT_EQ(s["n64_dz"], 12);
  // 300 is out of range, so gc_dz keeps its prior 10.
  EXPECT_EQ(s["gc_dz"], 10);
  // show_menu lands under its new key; its 2 is stored as 1.
  EXPECT_EQ(s["show_adapter_menu"], 1);
  // 9 is below the accepted size range and refused, leaving the prior 16.
  EXPECT_EQ(s["adapter_menu_font_size"], 16);
  // Show_Counters=0 is not matched to show_counters, which keeps 1.
  EXPECT_EQ(s["show_counters"], 1);
  EXPECT_TRUE(s["# note"].is_null());
  EXPECT_FALSE(m.config_exists());
}

// The table pins how a port entry becomes a device: a COM name or a /dev path before ' - ', or the
// text of the last parenthesised group when it closes the entry. An entry that names nothing, a
// group that is not at the end or is blank, and an upper-case /DEV path all give the empty text.
TEST(Migration, PortEntries) {
  const std::pair<const char*, const char*> cases[] = {
      {"USB Serial Device (COM4)", "COM4"},
      {"COM7 - Serial Device", "COM7"},
      {"com3", "com3"},
      {"/dev/ttyACM0 - Serial Device", "/dev/ttyACM0"},
      {"Adapter (/dev/ttyUSB1)", "/dev/ttyUSB1"},
      {"  /dev/serial/by-id/usb-x  ", "/dev/serial/by-id/usb-x"},
      {"Serial Device", ""},
      {"Device (not connected)", "not connected"},
      {"(COM3) Device", ""},
      {"Device ( )", ""},
      {"Device (a) (b)", "b"},
      {"Device (a) b)", ""},
      {"/DEV/ttyACM0", ""},
      {"", ""},
  };
  // An empty expected text means no device could be found in the entry.
  for (const auto& [in, out] : cases) EXPECT_EQ(_legacy_port_to_device(in), out) << in;

  // The same rule applied through a whole migration and a reload.
  Migrated m("port=/dev/ttyACM0 - Serial Device\n");
  EXPECT_EQ(m.reloaded()["port"], "/dev/ttyACM0");
  // An entry that names no device leaves the port setting as it was.
  Migrated none("port=Serial Device\nn64_dz=3\n", R"({"port": "/dev/ttyUSB0"})");
  EXPECT_EQ(none.reloaded()["port"], "/dev/ttyUSB0");
}

TEST(Migration, IntegerRangesAndForms) {
  // Each case starts from settings that hold `prior` under the key, a value the line
  // itself would not give: a line that is refused leaves it, one that is taken replaces it.
  struct Case {
    const char* line;
    const char* key;
    // Chosen to differ from what an accepted line would give, so a refusal shows as the prior
    // value surviving.
    int prior;
    SettingsValue expected;
  };
  // The flags take only 0 and 1, with a leading '+' allowed; n64_dz takes 255 but not negatives,
  // reals, hex or empty text; show_menu gives 1 for -1 and 0 for 0; the menu font size takes 10
  // through 30 and refuses 31.
  const Case cases[] = {
      {"n64_dz_en=1", "n64_dz_en", 0, 1},
      {"n64_dz_en=2", "n64_dz_en", 1, 1},
      {"n64_dz_en=+1", "n64_dz_en", 0, 1},
      {"n64_dz=255", "n64_dz", 20, 255},
      {"n64_dz=-1", "n64_dz", 20, 20},
      {"n64_dz=1.5", "n64_dz", 20, 20},
      {"n64_dz=0x10", "n64_dz", 20, 20},
      {"n64_dz=", "n64_dz", 20, 20},
      {"gc_c_dz=0", "gc_c_dz", 20, 0},
      {"force_low_baud=1", "force_low_baud", 0, 1},
      {"force_legacy_mode=1", "force_legacy_mode", 0, 1},
      {"show_counters=0", "show_counters", 1, 0},
      {"show_menu=-1", "show_adapter_menu", 0, 1},
      {"show_menu=0", "show_adapter_menu", 1, 0},
      {"show_menu=yes", "show_adapter_menu", 0, 0},
      {"menu_font_size=10", "adapter_menu_font_size", 20, 10},
      {"menu_font_size=30", "adapter_menu_font_size", 20, 30},
      {"menu_font_size=31", "adapter_menu_font_size", 20, 20},
  };
  for (const Case& c : cases) {
    // The prior value becomes a one-member settings file, for example {"n64_dz":20}.
    const std::string prior = SettingsValue{{c.key, c.prior}}.dump();
    Migrated m(std::string(c.line) + "\n", prior.c_str());
    EXPECT_EQ(m.reloaded()[c.key], c.expected) << c.line;
    // config.txt goes away whether or not its single line was taken.
    EXPECT_FALSE(m.config_exists());
  }
}

TEST(Migration, LineEndsSplitsAndKeys) {
  // CR only, CR LF and LF mixed; a value holding '='; a repeated key; a byte-order mark
  // that stays part of the first key.
  Migrated m("\xEF\xBB\xBFn64_dz=3\rgc_dz=20\r\nskin_dir=a=b\ntype= GameCube \ngc_c_dz=1\ngc_c_dz=2");
  Settings s = m.reloaded();
  // The byte-order mark stays glued to the first key, so n64_dz is not recognised and keeps the
  // default 8.
  EXPECT_EQ(s["n64_dz"], 8);
  // A lone CR still ends a line, so gc_dz=20 is read on its own.
  EXPECT_EQ(s["gc_dz"], 20);
  // Of a repeated key the last line wins.
  EXPECT_EQ(s["gc_c_dz"], 2);
  // The split is at the first '=', keeping a=b whole, and the type ' GameCube ' is trimmed, so the
  // skin lands under skin_gamecube.
  EXPECT_EQ(s["skin_gamecube"], "a=b");

  // A file that does not exist reads as no pairs at all.
  auto kv = _load_legacy_v1_kv((m.dir / "nothing.txt").string());
  EXPECT_TRUE(kv.empty());
}

TEST(Migration, ControllerTypeAndSkinRules) {
  {
    // An empty skin_dir is stored as empty, and the background, having no folder to key it, is
    // dropped.
    Migrated m("type=GameCube\nskin_dir=\nbackground_image=bg.png\n");
    Settings s = m.reloaded();
    EXPECT_EQ(s["last_controller_type"], "gamecube");
    EXPECT_EQ(s["skin_gamecube"], "");
    EXPECT_EQ(s["skin_backgrounds"], SettingsValue::object());
  }
  {
    // gc is not a known type, so the controller type is blank and neither the skin nor its
    // background is recorded.
    Migrated m("type=gc\nskin_dir=skins/g\nbackground_image=bg.png\n");
    Settings s = m.reloaded();
    EXPECT_EQ(s["last_controller_type"], "");
    EXPECT_EQ(s["skin_gamecube"], "");
    EXPECT_EQ(s["skin_backgrounds"], SettingsValue::object());
  }
  // Every one of these spellings, in any letter case, maps to classiccontroller.
  const char* wii_spellings[] = {"wii", "WiiClassic", "wiiclassiccontroller", "wiicontroller",
                                 "classic_controller", "wii_classic", "wii_classic_controller",
                                 "wii_controller", "ClassicController"};
  for (const char* t : wii_spellings) {
    Migrated m(std::string("type=") + t + "\n");
    EXPECT_EQ(m.reloaded()["last_controller_type"], "classiccontroller") << t;
  }
  {
    // The backslashes and trailing separator are taken off the folder, so its background replaces
    // the existing skins/S entry in its place, ahead of k.
    Migrated m("type=snes\nskin_dir=skins\\S\\\nbackground_image=x.png\n",
               R"({"skin_backgrounds": {"skins/S": "old.png", "k": "v"}})");
    EXPECT_EQ(m.reloaded()["skin_backgrounds"].dump(), R"({"skins/S":"x.png","k":"v"})");
  }
}

TEST(Migration, FileWithoutPairsIsDeletedWithoutSaving) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  Settings s(p.string());
  fs::remove(p);  // a save by the migration would bring it back
  write_file(dir / "config.txt", "hello\n\nworld\n");
  _migrate_v1_settings_if_needed(s, dir.str());
  EXPECT_FALSE(fs::exists(dir / "config.txt"));
  // No pair was found, so settings.json is not recreated, yet config.txt is still removed.
  EXPECT_FALSE(fs::exists(p));
}

TEST(Migration, NothingToDoWithoutConfigTxt) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  Settings s(p.string());
  fs::remove(p);
  _migrate_v1_settings_if_needed(s, dir.str());
  // Without config.txt the migration writes nothing.
  EXPECT_FALSE(fs::exists(p));
}

TEST(Migration, UnreadableOrFolderConfigIsLeftAlone) {
  {
    TempDir dir;
    Settings s((dir / "settings.json").string());
    // A folder named config.txt is neither read nor removed.
    fs::create_directory(dir / "config.txt");
    _migrate_v1_settings_if_needed(s, dir.str());
    EXPECT_TRUE(fs::is_directory(dir / "config.txt"));
  }
  {
    TempDir dir;
    Settings s((dir / "settings.json").string());
    // One invalid UTF-8 byte refuses the whole file: config.txt stays and even the valid n64_dz=3
    // line is not applied.
    write_file(dir / "config.txt", "n64_dz=3\nport=\xFF\xFE\n");  // not UTF-8
    _migrate_v1_settings_if_needed(s, dir.str());
    EXPECT_TRUE(fs::exists(dir / "config.txt"));
    EXPECT_EQ(s["n64_dz"], 8);
  }
}

// Each entry must be turned away by its kind or size, so the migration returns at once and leaves
// the entry as it was.
TEST(Migration, AFifoADeviceOrAnOversizedConfigIsLeftAloneWithoutWaiting) {
  const std::pair<const char*, void (*)(const fs::path&)> cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"a file above 1 MiB",
       [](const fs::path& p) { write_file(p, "n64_dz=3\n" + std::string(SETTINGS_FILE_MAX_BYTES, '\n')); }},
  };
  for (const auto& [what, make] : cases) {
    SCOPED_TRACE(what);
    TempDir dir;
    Settings s((dir / "settings.json").string());
    const fs::path config = dir / "config.txt";
    make(config);
    // The entry's kind is recorded so the test can show it was neither replaced nor removed.
    const std::string before = test::entry_kind(config);
    EXPECT_TRUE(test::ends_without_waiting([&] { _migrate_v1_settings_if_needed(s, dir.str()); }, config));
    EXPECT_EQ(test::entry_kind(config), before);
    EXPECT_EQ(s["n64_dz"], 8);
  }
}

TEST(Migration, ConfigIsKeptWhenTheSettingsCannotBeSaved) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  Settings s(p.string());
  write_file(dir / "config.txt", "n64_dz=3\n");
  // Makes the atomic write fail just before its rename, so the save cannot finish.
  set_atomic_write_fail_before_rename_for_tests(true);
  _migrate_v1_settings_if_needed(s, dir.str());
  set_atomic_write_fail_before_rename_for_tests(false);
  EXPECT_TRUE(fs::exists(dir / "config.txt"));
  // The value was taken in memory, but the file keeps the default and config.txt stays, since the
  // carry-over never reached the file.
  EXPECT_EQ(s["n64_dz"], 3);
  EXPECT_EQ(Settings(p.string())["n64_dz"], 8);
}

}  // namespace
}  // namespace tavrel
