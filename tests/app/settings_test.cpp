// The settings store against real files: exact file text, load conversions,
// normalisation, failed writes and concurrent writers.

#include "app/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "app/paths.h"
#include "app/test_util.h"
#include "app/text_util.h"
#include "platform/atomic_file.h"

namespace tavrel {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// The checked-in text the store must write byte for byte when it creates a file.
std::string golden_defaults() {
  return read_file(fs::path(TAVREL_SOURCE_DIR) / "tests/app/data/defaults_settings.json");
}

// Captures the settings debug lines of one block.
class DebugCapture {
 public:
  // Turns on the settings debug switch and starts capturing stdout; finish() must follow in the
  // same test, or the capture and the switch stay on for the tests after it.
  DebugCapture() {
    settings_module::_debug = true;
    testing::internal::CaptureStdout();
  }
  std::string finish() {
    std::string out = testing::internal::GetCapturedStdout();
    settings_module::_debug = false;
    return out;
  }
};

// Missing parent folders are created too, and the new file is exactly the defaults text.
TEST(SettingsFile, MissingFileIsCreatedWithTheExactDefaultText) {
  TempDir dir;
  fs::path p = dir / "sub/deeper/settings.json";
  Settings s(p.string());
  ASSERT_TRUE(fs::exists(p));
  EXPECT_EQ(read_file(p), golden_defaults());
  EXPECT_EQ(s.get("skins_dirs"), SettingsValue::array());
  EXPECT_EQ(s.get("show_startup_help"), true);
  EXPECT_EQ(s["n64_dz"], 8);
}

// The defaults table is ordered: 27 keys from port to skin_bg_colors, the order the file is
// written in.
TEST(SettingsFile, DefaultsTableHasTheKeysInFileOrder) {
  const auto& d = settings_defaults();
  ASSERT_EQ(d.size(), 27u);
  EXPECT_EQ(d.begin().key(), "port");
  EXPECT_EQ((--d.end()).key(), "skin_bg_colors");
}

TEST(SettingsFile, TextIsAsciiWithLowerCaseEscapesAndCrLf) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  Settings s(p.string());
  // e-acute, DEL, a character beyond U+FFFF, the short escapes, and a slash.
  s.set("port", std::string("\xC3\xA9\x7F\xF0\x9F\x98\x80/\t\"\\\b\f\n\r\x01"));
  s.set("skin_window_sizes", SettingsValue::object({{"a:b", {640, 480}}}));
  std::string text = read_file(p);
  EXPECT_NE(text.find(R"("port": "\u00e9\u007f\ud83d\ude00/\t\"\\\b\f\n\r\u0001",)"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  \"skin_window_sizes\": {\r\n    \"a:b\": [\r\n      640,\r\n      480\r\n    ]\r\n  },"),
            std::string::npos)
      << text;
  // Only printable ASCII, CR and LF may appear in the file.
  for (unsigned char c : text) EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c <= 0x7E));
  // No line end follows the final brace.
  EXPECT_EQ(text.back(), '}');
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      EXPECT_EQ(text[i - 1], '\r');
    }
  }
  // And it loads back to the same values.
  Settings again(p.string());
  EXPECT_EQ(again["port"], s["port"]);
}

// A valid file with members missing is filled from the defaults in memory only: nothing is logged
// and the file keeps its text.
TEST(SettingsFile, EmptyObjectGivesDefaultsWithoutRewriting) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  write_file(p, "{}");
  DebugCapture cap;
  Settings s(p.string());
  EXPECT_EQ(cap.finish(), "");
  EXPECT_EQ(read_file(p), "{}");
  EXPECT_EQ(s["gc_dz"], 10);
}

TEST(SettingsFile, UnusableFilesGiveDefaultsAndAreReplacedOnlyByTheNextWrite) {
  // Each of these fails the load: no text, a list instead of a map, text that is not JSON, a
  // byte-order mark, invalid UTF-8 inside a string, and a number beyond the range of a double.
  const std::string bad[] = {"", "[1, 2]", "not json", "\xEF\xBB\xBF{}", "{\"port\": \"\xFF\"}",
                             "{\"n64_dz\": 1e400}"};
  for (const std::string& content : bad) {
    SCOPED_TRACE(content);
    TempDir dir;
    fs::path p = dir / "settings.json";
    write_file(p, content);
    DebugCapture cap;
    Settings s(p.string());
    EXPECT_NE(cap.finish().find("[Settings] Load error: "), std::string::npos);
    // A failed load never rewrites the file.
    EXPECT_EQ(read_file(p), content);
    EXPECT_EQ(s["n64_dz"], 8);
    // The first write replaces it with a complete file: the written value plus every default.
    s.set("gc_dz", 11);
    Settings again(p.string());
    EXPECT_EQ(again["gc_dz"], 11);
    EXPECT_EQ(again["n64_dz"], 8);
    EXPECT_EQ(again["show_startup_help"], true);
  }
}

// The JSON library copies nested values recursively, so a file of many thousand
// brackets once overflowed the stack at start-up; a few dozen levels still load.
TEST(SettingsFile, NestingDeeperThanAnyRealFileIsALoadErrorNotACrash) {
  // Builds a settings map whose x member is depth empty lists nested in each other.
  const auto nested = [](int depth) {
    return "{\"n64_dz\": 3, \"x\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  TempDir dir;
  fs::path p = dir / "settings.json";
  // 100000 levels must end as a load error, with defaults in memory and the file untouched.
  const std::string deep = nested(100000);
  write_file(p, deep);
  DebugCapture cap;
  Settings s(p.string());
  EXPECT_NE(cap.finish().find("[Settings] Load error: "), std::string::npos);
  EXPECT_EQ(s["n64_dz"], 8);
  EXPECT_TRUE(read_file(p) == deep);

  // 50 levels load, and the unknown member x is kept as it was.
  write_file(p, nested(50));
  Settings shallow(p.string());
  EXPECT_EQ(shallow["n64_dz"], 3);
  EXPECT_EQ(shallow["x"].dump(), std::string(50, '[') + std::string(50, ']'));
}

// A folder at the path gives defaults; writes still change memory and leave the folder alone.
TEST(SettingsFile, FolderInPlaceOfTheFileIsALoadErrorNotACrash) {
  TempDir dir;
  fs::create_directory(dir / "settings.json");
  Settings s((dir / "settings.json").string());
  EXPECT_EQ(s["n64_dz"], 8);
  s.set("n64_dz", 3);  // the write fails quietly
  EXPECT_EQ(s["n64_dz"], 3);
  EXPECT_TRUE(fs::is_directory(dir / "settings.json"));
}

// What can stand where settings.json belongs and must neither block the start nor fill the
// memory, with the reason the load gives for it.
struct UnreadableCase {
  const char* what;
  void (*make)(const fs::path& p);
  // Text that the load-error line must carry right after the path.
  const char* reason;
};
// A FIFO and a link to a device are refused by kind; a file one header longer than
// SETTINGS_FILE_MAX_BYTES is refused by size, with a message naming 1048576 bytes.
const UnreadableCase kUnreadable[] = {
    {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "Not a regular file"},
    {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }, "Not a regular file"},
    {"a file above 1 MiB",
     [](const fs::path& p) { write_file(p, "{\"n64_dz\": 3}" + std::string(SETTINGS_FILE_MAX_BYTES, ' ')); },
     "larger than 1048576 bytes"},
};

TEST(SettingsFile, AFifoADeviceOrAnOversizedFileGivesDefaultsAtOnceAndIsLeftAlone) {
  for (const UnreadableCase& c : kUnreadable) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path p = dir / "settings.json";
    c.make(p);
    const std::string before = test::entry_kind(p);
    DebugCapture cap;
    std::unique_ptr<Settings> s;
    // The constructor must return without blocking on the FIFO or reading from the endless device.
    EXPECT_TRUE(test::ends_without_waiting([&] { s = std::make_unique<Settings>(p.string()); }, p));
    const std::string out = cap.finish();
    // The line has the form '[Settings] Load error: <path>: <reason>'.
    EXPECT_NE(out.find("[Settings] Load error: " + p.string() + ": " + c.reason), std::string::npos) << out;
    EXPECT_EQ((*s)["n64_dz"], 8);
    EXPECT_EQ(test::entry_kind(p), before);
  }
  // A later write puts no file in place of the FIFO or the link either.
  for (const UnreadableCase& c : {kUnreadable[0], kUnreadable[1]}) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path p = dir / "settings.json";
    c.make(p);
    const std::string before = test::entry_kind(p);
    std::vector<std::string> reasons;
    std::unique_ptr<Settings> s;
    EXPECT_TRUE(test::ends_without_waiting([&] { s = std::make_unique<Settings>(p.string()); }, p));
    // The hook is installed after construction, so only the set below can report.
    s->set_save_error_hook([&](const std::string& r) { reasons.push_back(r); });
    s->set("gc_dz", 11);
    EXPECT_EQ((*s)["gc_dz"], 11);
    // One failed save, one report.
    EXPECT_EQ(reasons.size(), 1u);
    // The save does not put a regular file in place of the FIFO or the link.
    EXPECT_EQ(test::entry_kind(p), before);
  }
}

// One row of the load table: a member written alone into the file and the value the load must give
// it.
struct LoadCase {
  const char* key;
  const char* file_value;  // JSON text
  const char* expected;    // JSON text of the loaded value
};

// Lets gtest print a row as key=value in failure messages.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.key << "=" << c.file_value; }

class SettingsLoadConversion : public testing::TestWithParam<LoadCase> {};

TEST_P(SettingsLoadConversion, ConvertsOrKeepsTheDefault) {
  const LoadCase& c = GetParam();
  TempDir dir;
  fs::path p = dir / "settings.json";
  write_file(p, std::string("{\"") + c.key + "\": " + c.file_value + "}");
  Settings s(p.string());
  EXPECT_EQ(s[c.key], SettingsValue::parse(c.expected)) << c.key << " = " << c.file_value;
}

// Integer keys take text with blanks or a '+', truncate reals toward zero and keep booleans, but
// give the default 8 for words, real text, text beyond 64 bits, null, lists and maps; no range is
// checked at load, so 300 stays. Boolean keys use the truth rule, so 0.5 and the text no are true.
// Text keys turn numbers into decimal text and other non-text into empty text; skin paths are
// canonicalised. List and map keys of the wrong kind become empty.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsLoadConversion,
    testing::Values(
        // integer keys
        LoadCase{"n64_dz", "\"12\"", "12"}, LoadCase{"n64_dz", "\" -3 \"", "-3"},
        LoadCase{"n64_dz", "\"+4\"", "4"}, LoadCase{"n64_dz", "\"abc\"", "8"},
        LoadCase{"n64_dz", "\"1.5\"", "8"}, LoadCase{"n64_dz", "\"99999999999999999999\"", "8"},
        LoadCase{"n64_dz", "null", "8"}, LoadCase{"n64_dz", "7.9", "7"}, LoadCase{"n64_dz", "-7.9", "-7"},
        LoadCase{"n64_dz", "[1]", "8"}, LoadCase{"n64_dz", "{}", "8"},
        LoadCase{"n64_dz_en", "true", "true"}, LoadCase{"n64_dz", "300", "300"},
        // boolean keys
        LoadCase{"show_startup_help", "0", "false"}, LoadCase{"show_startup_help", "2", "true"},
        LoadCase{"show_startup_help", "0.0", "false"}, LoadCase{"show_startup_help", "0.5", "true"},
        LoadCase{"show_startup_help", "\"no\"", "true"}, LoadCase{"disable_update_check", "null", "false"},
        // text keys
        LoadCase{"port", "5", "\"5\""}, LoadCase{"port", "-5", "\"-5\""}, LoadCase{"port", "0", "\"0\""},
        LoadCase{"skip_app_update_version", "0", "\"0\""}, LoadCase{"skin_n64", "0", "\"0\""},
        LoadCase{"port", "true", "\"\""},
        LoadCase{"port", "null", "\"\""}, LoadCase{"port", "[\"x\"]", "\"\""},
        LoadCase{"skin_n64", "7", "\"7\""}, LoadCase{"skin_n64", "\" skins\\\\x\\\\ \"", "\"skins/x\""},
        // list and map keys
        LoadCase{"skins_dirs", "\"skins\"", "[]"}, LoadCase{"skins_dirs", "{}", "[]"},
        LoadCase{"skin_backgrounds", "3", "{}"}, LoadCase{"skin_backgrounds", "[]", "{}"},
        LoadCase{"skin_bg_colors", "null", "{}"}));

// One file sends every normaliser its awkward cases at once.
TEST(SettingsNormalise, LoadNormalisesTheSkinAndMapKeys) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  write_file(p, R"({
    "skins_dirs": ["skins\\", "  ", "", null, "./a/../b", "skins", "Skins"],
    "skin_bg_colors": {" skins//x/. : ./bg.png ": [300, -4, "12"], "k2": [1, 2], "  ": [1, 2, 3]},
    "skin_window_sizes": {"a\\b:c": "big", "": [1, 2]},
    "skip_fw_update_versions": {" dev ": null, "x": 3, " ": "1.0"},
    "skin_backgrounds": {"a//b": "1", "a/b": "2", "Skins/a": "x", "skins/a": "y", " ": "z"},
    "show_menu": 1
  })");
  Settings s(p.string());
  // Folder entries are canonicalised and blank, empty and null entries dropped, but duplicates
  // such as skins twice and Skins stay; de-duplication happens only when the folders are used.
  EXPECT_EQ(s["skins_dirs"], SettingsValue::parse(R"(["skins", "b", "skins", "Skins"])"));
  // Combo keys are canonicalised on both sides of the colon and colours clamped, so [300, -4,
  // "12"] becomes [255,0,12]; a two-element colour becomes black and a blank key is dropped.
  EXPECT_EQ(s["skin_bg_colors"].dump(), R"({"skins/x:bg.png":[255,0,12],"k2":[0,0,0]})");
  // Window-size keys are canonicalised but their values are kept as given; an empty key is
  // dropped.
  EXPECT_EQ(s["skin_window_sizes"].dump(), R"({"a/b:c":"big"})");
  // Version keys keep their blanks unless blank throughout; values become text, and null the empty
  // text.
  EXPECT_EQ(s["skip_fw_update_versions"].dump(), R"({" dev ":"","x":"3"})");
  // a//b and a/b collide after canonicalisation and the later value 2 wins; keys that differ only
  // in letter case stay apart.
  EXPECT_EQ(s["skin_backgrounds"].dump(), R"({"a/b":"2","Skins/a":"x","skins/a":"y"})");
  // An unknown member is kept as loaded.
  EXPECT_EQ(s["show_menu"], 1);

  // Unknown members are written back after the 27 table keys.
  s.save();
  std::string text = read_file(p);
  EXPECT_NE(text.find("\"skin_bg_colors\": {"), std::string::npos);
  EXPECT_LT(text.find("\"skin_bg_colors\""), text.find("\"show_menu\": 1"));
  // The last 19 characters are the unknown member and the closing brace, with no line end after
  // it.
  EXPECT_EQ(text.substr(text.size() - 19), "  \"show_menu\": 1\r\n}");
}

// The canonical path text as it is defined: the trimmed text normalised, and then trimmed
// and normalised again for as long as trimming changes it.
std::string canon_by_definition(std::string_view text) {
  // Blank text gives the empty text, not the '.' that normalising it would give.
  if (trim_view(text).empty()) return "";
  // Each trim can expose a new blank segment at an end: 'a/ / /' normalises to 'a/ / ', trims and
  // normalises to 'a/ ', then to 'a', where trimming stops changing it.
  std::string out = normalize_path_lexical(trim_view(text));
  while (trim_view(out).size() != out.size()) out = normalize_path_lexical(trim_view(out));
  return out;
}

// Non-text values: null, 0 and false give the empty text while 12 gives 12. A double leading slash
// stays only with a share segment after it, so //srv becomes /srv.
TEST(SettingsNormalise, CanonPathText) {
  const std::pair<SettingsValue, std::string> cases[] = {
      {"a/./b//c/", "a/b/c"},
      {"../x", "../x"},
      {"a/..", "."},
      {"   ", ""},
      {"", ""},
      {nullptr, ""},
      {0, ""},
      {false, ""},
      {12, "12"},
      {"//srv/share/./x", "//srv/share/x"},
      {"\\\\srv\\share\\..\\x", "//srv/share/x"},
      {"C:/skins/../skins/a", "C:/skins/a"},
      {"C:\\", "C:/"},
      {"C:", "C:"},
      {"C:../x", "C:../x"},
      {"a\\b", "a/b"},
      {"/../a", "/a"},
      {"/", "/"},
      {"../../a/b/../c", "../../a/c"},
      {" Skins/A ", "Skins/A"},
      {"//srv", "/srv"},
      // A blank segment left at an end is trimmed too: the result is its own canonical text.
      {"x /", "x"},
      {"./ x", "x"},
      {"a/ / /", "a"},
      {"./ /", "."},
      {"C: /", "C:"},
      // Trimming an end again and again: blank segments at both ends, a ".." that a trim
      // uncovers, and a text whose start turns out to be a drive or a root once trimmed.
      {"a/ / / / /", "a"},
      {"./ ./ ./ x", "x"},
      {"a /b/.. /", "a"},
      {"./ ../a", "../a"},
      {"./ C:/x", "C:/x"},
      {"./ /x", "/x"},
      {"./ ./C:.", "C:."},
      {"./ ./C:/.. /. / ", "C:/"},
      {"/x/ /.. / ", "/x"},
      {"\t./ \x0b/ y \r/ \f/", "/ y"},
  };
  // Inputs are printed as JSON so blanks and control characters show in a failure.
  for (const auto& [in, out] : cases) EXPECT_EQ(_canon_path_text(in), out) << in.dump();
}

// Builds all 137257 texts of length 0 to 6 over seven characters and compares the canonicaliser
// with the definition above on each.
TEST(SettingsNormalise, CanonPathTextIsItsDefinitionOnEveryShortText) {
  // Every text of up to six characters from those that the rules look at.
  const std::string_view alphabet = " ./\\aC:";
  std::vector<std::string> texts{""};
  std::size_t mismatches = 0;
  // Each pass appends every one-character extension of the previous length's texts, which lie
  // between from and to.
  for (std::size_t from = 0, len = 1; len <= 6; ++len) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (char c : alphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  for (const std::string& t : texts) {
    const std::string got = _canon_path_text(t);
    // Only the first 10 mismatches are printed; the count covers all of them.
    if (got != canon_by_definition(t) && ++mismatches <= 10)
      ADD_FAILURE() << "\"" << t << "\" gives \"" << got << "\", not \"" << canon_by_definition(t) << "\"";
  }
  EXPECT_EQ(mismatches, 0u) << "of " << texts.size();
}

// A hand-edited file may hold a path of a great many blank segments. It is read once: a
// trim and a new normalisation of the whole text for each blank segment would take about
// half an hour for this file, far past the test's time-out.
TEST(SettingsFile, AFileOfBlankSegmentsLoadsToItsShortPaths) {
  // Returns head, then times copies of part, then tail.
  const auto repeated = [](std::string head, const char* part, int times, const char* tail) {
    for (int i = 0; i < times; ++i) head += part;
    return head + tail;
  };
  TempDir dir;
  fs::path p = dir / "settings.json";
  // 'a' with 300000 '/ ' segments, 140000 './ ' prefixes before 'x', and 'n64' with 5000 '/ '
  // segments must each collapse to the short path.
  write_file(p, SettingsValue{{"skins_dirs", {repeated("a", "/ ", 300000, "/"), repeated("", "./ ", 140000, "x")}},
                              {"skin_n64", repeated("n64", "/ ", 5000, "")}}
                    .dump());
  // Between 1000000 bytes and 1 MiB, so the file is large yet under the read limit.
  ASSERT_LE(fs::file_size(p), 1024u * 1024u);  // within the size that the store reads
  ASSERT_GT(fs::file_size(p), 1000u * 1000u);
  Settings s(p.string());
  EXPECT_EQ(s["skins_dirs"], SettingsValue::array({"a", "x"}));
  EXPECT_EQ(s["skin_n64"], "n64");
}

// Both halves of a combo key are canonicalised; a drive colon stays inside the folder half, and an
// empty half is kept as it is.
TEST(SettingsNormalise, CanonSkinComboKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:/skins/./a:bg.png", "C:/skins/a:bg.png"},
      {"skins\\x\\", "skins/x"},
      {":x", ":x"},
      {"x:", "x:"},
      {" a/./b : c//d ", "a/b:c/d"},
      {"a:b:c", "a:b:c"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(_canon_skin_combo_key(in), out) << in;
}

// A colour needs a list of exactly three, otherwise it is black. Each element goes through the
// integer rule and is clamped to 0 to 255: booleans give 1 and 0, reals are truncated, text is
// trimmed, an unusable element gives 0, and the largest unsigned value clamps to 255.
TEST(SettingsNormalise, RgbTriplet) {
  const std::pair<const char*, const char*> cases[] = {
      {"[300, -4, \"12\"]", "[255,0,12]"}, {"[1, 2]", "[0,0,0]"},
      {"[1, 2, 3, 4]", "[0,0,0]"},         {"\"red\"", "[0,0,0]"},
      {"[true, false, 7.9]", "[1,0,7]"},   {"[\" 5 \", \"x\", null]", "[5,0,0]"},
      {"[-0.5, 255.9, 18446744073709551615]", "[0,255,255]"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(_normalize_rgb_triplet(SettingsValue::parse(in)).dump(), out) << in;
}

// Normalising a normalised value must give it back unchanged, for every key and value pair;
// skin_nes is tried with two texts.
TEST(SettingsNormalise, NormalisingTwiceChangesNothing) {
  const char* keys[] = {"skins_dirs",        "skin_bg_colors", "skin_backgrounds", "skip_fw_update_versions",
                        "skin_window_sizes", "skin_nes",       "skin_nes"};
  SettingsValue values[] = {
      SettingsValue::parse(R"(["a//b/", "  ", "../x/./y", "C:\\z", "my skins /", "./ extra", "./ /"])"),
      SettingsValue::parse(R"({" a\\b : c ": [1, 999, "3"], "d": 4})"),
      SettingsValue::parse(R"({"a//b": "./c", "A": "d/.."})"),
      SettingsValue::parse(R"({" v ": 1.5, "w": null})"),
      SettingsValue::parse(R"({"x/./y:z": [10, 20]})"),
      SettingsValue(" skins/./n "),
      SettingsValue(" skins/./n /"),
  };
  for (std::size_t i = 0; i < std::size(keys); ++i) {
    SettingsValue once = _normalize_value(keys[i], values[i]);
    EXPECT_EQ(_normalize_value(keys[i], once), once) << keys[i];
  }
}

TEST(SettingsAccess, GetAndIndexedRead) {
  TempDir dir;
  Settings s((dir / "settings.json").string());
  // A key in the table returns its stored value and ignores the default passed in.
  EXPECT_EQ(s.get("skins_dirs", SettingsValue::array({"mine"})), SettingsValue::array());
  EXPECT_EQ(s.get("no_such_key", 5), 5);
  // An unknown key with no default is null, through get and through indexing alike.
  EXPECT_TRUE(s.get("no_such_key").is_null());
  EXPECT_TRUE(s["no_such_key"].is_null());
  EXPECT_EQ(s.get_int("n64_dz"), 8);
  EXPECT_EQ(s.get_int("no_such_key", 42), 42);
  EXPECT_TRUE(s.get_bool("show_startup_help"));
  EXPECT_FALSE(s.get_bool("disable_update_check"));

  // get_int reads the stored value through the integer rule: true gives 1 and the text 12 gives
  // 12.
  s.set_no_save("n64_dz_en", true);
  EXPECT_EQ(s.get_int("n64_dz_en"), 1);
  s.set_no_save("n64_dz", "12");
  EXPECT_EQ(s.get_int("n64_dz"), 12);
  s.set_no_save("n64_dz", "junk");
  EXPECT_EQ(s.get_int("n64_dz"), 8);  // unusable: the table default
  s.set_no_save("skins_dirs", SettingsValue::array({"a\\b", " "}));
  // get_text_list canonicalises each entry and drops the blank ones.
  EXPECT_EQ(s.get_text_list("skins_dirs"), (std::vector<std::string>{"a/b"}));
}

// set keeps the text 12 as text in memory; only the next load turns it into the integer 12.
TEST(SettingsAccess, AssignedTextBecomesAnIntegerAtTheNextStart) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  {
    Settings s(p.string());
    s.set("n64_dz", "12");
    EXPECT_EQ(s["n64_dz"], "12");
  }
  Settings again(p.string());
  EXPECT_EQ(again["n64_dz"], 12);
}

// set canonicalises paths the way load does, so 'my skins /' is stored as 'my skins' and survives
// a restart unchanged.
TEST(SettingsAccess, AFolderEndingInABlankSegmentKeepsOneSpellingAcrossARestart) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  SettingsValue stored;
  {
    Settings s(p.string());
    s.set("skins_dirs", SettingsValue::array({"my skins /", "./ more"}));
    s.set("skin_n64", "skins/n64 /");
    stored = SettingsValue::array({s["skins_dirs"], s["skin_n64"]});
  }
  Settings again(p.string());
  EXPECT_EQ(stored, SettingsValue::array({again["skins_dirs"], again["skin_n64"]}));
  EXPECT_EQ(again["skins_dirs"], SettingsValue::array({"my skins", "more"}));
}

// set_no_save changes memory only; the file stays at the defaults until save().
TEST(SettingsAccess, SetNoSaveReachesTheFileOnlyWithSave) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  Settings s(p.string());
  s.set_no_save("port", "/dev/ttyACM0");
  EXPECT_EQ(read_file(p), golden_defaults());
  s.save();
  EXPECT_EQ(Settings(p.string())["port"], "/dev/ttyACM0");
}

// With a read-only file, memory takes the new value, the file keeps its text, the debug line is
// printed and the hook gets one reason holding the system's Permission denied text.
TEST(SettingsWrite, ReadOnlyFileKeepsItsContentAndReportsTheError) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  write_file(p, "{\"port\": \"old\"}");
  ::chmod(p.c_str(), 0444);
  Settings s(p.string());
  std::vector<std::string> reasons;
  s.set_save_error_hook([&](const std::string& r) { reasons.push_back(r); });
  DebugCapture cap;
  s.set("port", "new");
  std::string out = cap.finish();
  EXPECT_EQ(s["port"], "new");
  EXPECT_EQ(read_file(p), "{\"port\": \"old\"}");
  EXPECT_NE(out.find("[Settings] Save error: "), std::string::npos);
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_NE(reasons[0].find("Permission denied"), std::string::npos);
}

// The parent path is a file, so the write that creates settings.json fails; the hook given to the
// constructor receives that first failure, which names the path.
TEST(SettingsWrite, TheFirstWriteReportsToTheHookGivenAtConstruction) {
  TempDir dir;
  write_file(dir / "not-a-folder", "x");
  std::vector<std::string> reasons;
  Settings s((dir / "not-a-folder/settings.json").string(),
             [&](const std::string& r) { reasons.push_back(r); });
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_NE(reasons[0].find("not-a-folder"), std::string::npos) << reasons[0];
  EXPECT_EQ(s["n64_dz"], 8);
}

// With the debug switch off, a failing write prints nothing.
TEST(SettingsWrite, NoDebugLineWhileTheSwitchIsOff) {
  TempDir dir;
  fs::create_directory(dir / "settings.json");
  testing::internal::CaptureStdout();
  Settings s((dir / "settings.json").string());
  s.set("port", "x");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

// A save that fails before its rename leaves the previous file in place and takes its own
// temporary file away.
TEST(SettingsWrite, CrashBeforeRenameLeavesTheOldFileAndNoTemporaryFile) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  Settings s(p.string());
  s.set("port", "/dev/ttyUSB0");
  std::string before = read_file(p);
  // A stray temporary file of an earlier crash is ignored.
  write_file(dir / ".settings.json.tmp-1-0", "{\"port\": \"half");

  std::vector<std::string> reasons;
  s.set_save_error_hook([&](const std::string& r) { reasons.push_back(r); });
  set_atomic_write_fail_before_rename_for_tests(true);
  s.set("port", "/dev/ttyUSB1");
  set_atomic_write_fail_before_rename_for_tests(false);

  EXPECT_EQ(read_file(p), before);
  EXPECT_EQ(reasons.size(), 1u);
  int entries = 0;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    (void)e;
    ++entries;
  }
  // Only settings.json and the stray file remain: the failed save left no temporary file of its
  // own.
  EXPECT_EQ(entries, 2);  // settings.json and the earlier stray file
  EXPECT_EQ(Settings(p.string())["port"], "/dev/ttyUSB0");

  // Memory still holds ttyUSB1, so the next save writes it.
  s.save();  // the next write carries the newer state
  EXPECT_EQ(Settings(p.string())["port"], "/dev/ttyUSB1");
}

// The key each writer owns. (Appended rather than "w" + text, which GCC at -O3 takes for
// an overlapping copy.)
std::string writer_key(int t) {
  std::string key = "w";
  key += std::to_string(t);
  return key;
}

// Six threads each write 40 times while a reader keeps parsing the file; every read must be a
// complete map of the 27 table keys plus the six writer keys.
TEST(SettingsWrite, ConcurrentWritersAlwaysLeaveOneCompleteState) {
  TempDir dir;
  fs::path p = dir / "settings.json";
  Settings s(p.string());
  constexpr int kThreads = 6;
  constexpr int kWrites = 40;
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::atomic<int> reads{0};

  // Every writer owns one extra key; all of them exist from the first write on.
  for (int t = 0; t < kThreads; ++t) s.set_no_save(writer_key(t), 0);
  // Puts every writer key on disk before the reader starts, so any file it reads must hold at
  // least 33 members.
  s.save();
  std::thread reader([&] {
    while (!done) {
      std::string text = read_file(p);
      try {
        auto j = SettingsValue::parse(text);
        // 27 table keys plus one per writer.
        if (!j.is_object() || j.size() < 27 + kThreads) ++bad;
      } catch (...) {
        ++bad;
      }
      ++reads;
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 1; i <= kWrites; ++i) {
        s.set(writer_key(t), i);
        (void)s.get("n64_dz");
      }
    });
  for (auto& w : writers) w.join();
  while (reads < 5) std::this_thread::yield();
  // Set only after at least five reads, so the reader is known to have checked the file.
  done = true;
  reader.join();

  EXPECT_EQ(bad, 0);
  Settings final_state(p.string());
  // Each key must hold its last write, 40, in the file.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(final_state[writer_key(t)], kWrites);
}

}  // namespace
}  // namespace tavrel
