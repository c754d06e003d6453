// The platform's path helpers for skins: lookups that ignore letter case, lexical
// relative paths and joins, capped reads, and the folder walk order.

#include "platform/case_path.h"
#include "skin_fixture.h"

namespace tavrel::test {
namespace {

// The tree holds two sibling folders, "Images" and "images", that differ only in letter case, so
// the table also pins which one a case-insensitive lookup picks when both match.
TEST(CasePath, FindIgnoringCase) {
  TempDir dir;
  write_text(dir.path() / "Skins" / "GC Pad" / "Images" / "A.png", "x");
  write_text(dir.path() / "Skins" / "GC Pad" / "images" / "b.png", "y");
  struct Case {
    std::string path;
    std::optional<std::string> found;  // relative to the folder
  };
  const Case cases[] = {
      {"Skins/GC Pad/Images/A.png", "Skins/GC Pad/Images/A.png"},
      {"skins/gc pad/images/a.PNG", "Skins/GC Pad/Images/A.png"},      // "Images" sorts before "images"
      {"SKINS/gc PAD/IMAGES/B.PNG", "Skins/GC Pad/images/b.png"},
      {"skins//gc pad/./images/../Images/a.png", "Skins/GC Pad/Images/A.png"},
      {"skins/gc pad/images/c.png", std::nullopt},
      {"skins/gcpad/images/a.png", std::nullopt},
      {"skins/gc pad", "Skins/GC Pad"},
  };
  // A missing case must give no value; a found one must name the same entry as the expected
  // spelling, and fs::equivalent compares the files rather than the text, so separators in the
  // returned string need not match.
  for (const auto& c : cases) {
    const auto got = case_path::find_ignoring_case((dir / c.path).string());
    if (!c.found) {
      EXPECT_FALSE(got.has_value()) << c.path;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.path;
    EXPECT_TRUE(fs::equivalent(*got, dir.path() / *c.found)) << c.path << " -> " << *got;
  }
  // An empty path gives no value; it is not taken as the current folder.
  EXPECT_FALSE(case_path::find_ignoring_case("").has_value());
  // Folding must also cover capitals outside ASCII.
  EXPECT_EQ(case_path::fold_case("ÄBC.PNG"), case_path::fold_case("äbc.png"));
}

// None of these paths exist, so normalize, join, relative, parent and the extension helper must
// all work on the text alone.
TEST(CasePath, LexicalPaths) {
  EXPECT_EQ(case_path::normalize("/a//b/./c/../d/"), "/a/b/d");
  EXPECT_EQ(case_path::normalize(""), ".");
  EXPECT_EQ(case_path::join("/a", "b/c"), "/a/b/c");
  EXPECT_EQ(case_path::join("/a/", "b"), "/a/b");
  // An absolute second part replaces the first, as with std::filesystem's operator/.
  EXPECT_EQ(case_path::join("/a", "/b"), "/b");
  EXPECT_EQ(case_path::join("/a", ""), "/a");
  EXPECT_EQ(case_path::relative("/base", "/base"), ".");
  // Trailing slashes on either side are ignored.
  EXPECT_EQ(case_path::relative("/base/", "/base/skins/gc/"), "skins/gc");
  // When the target is not below the base, relative climbs out with "..".
  EXPECT_EQ(case_path::relative("/base/x", "/base/skins"), "../skins");
  EXPECT_EQ(case_path::parent("/a/b/skin.xml"), "/a/b");
  EXPECT_EQ(case_path::parent("skin.xml"), ".");
  // The extension comes back lower-cased and without its dot, and is empty when there is none.
  EXPECT_EQ(case_path::extension_lower("x/Y.PNG"), "png");
  EXPECT_EQ(case_path::extension_lower("x/noext"), "");
  EXPECT_EQ(case_path::lower_text("ÉCRAN Pad"), "écran pad");
}

// The limit is inclusive: the five-byte file is returned with a cap of 5 and refused with a cap of
// 4.
TEST(CasePath, ReadFileIsCapped) {
  TempDir dir;
  write_text(dir.path() / "f", "12345");
  EXPECT_EQ(case_path::read_file((dir / "f").string(), 5), (std::vector<std::uint8_t>{'1', '2', '3', '4', '5'}));
  EXPECT_FALSE(case_path::read_file((dir / "f").string(), 4).has_value());
  // A folder and a missing file both give no value rather than an error.
  EXPECT_FALSE(case_path::read_file(dir.str(), 1000).has_value());
  EXPECT_FALSE(case_path::read_file((dir / "none").string(), 1000).has_value());
}

// Each folder is reported before its subfolders, with its files sorted, and subfolders are visited
// in sorted order, so "a" and its child "a/z" come before "b" even though "b" was written first; a
// folder with no files still gets a callback.
TEST(CasePath, WalkIsTopDownFilesFirstSorted) {
  TempDir dir;
  write_text(dir.path() / "b" / "y", "");
  write_text(dir.path() / "a" / "z" / "q", "");
  write_text(dir.path() / "r2", "");
  write_text(dir.path() / "r1", "");
  std::vector<std::string> seen;
  case_path::walk(dir.str(), [&](const std::string& folder, const std::vector<std::string>& files) {
    // The folder is shown relative to the temporary folder, so the root appears as ".".
    std::string line = fs::path(folder).lexically_relative(dir.path()).string() + ":";
    for (const auto& f : files) line += " " + f;
    seen.push_back(line);
  });
  EXPECT_EQ(seen, (std::vector<std::string>{".: r1 r2", "a:", "a/z: q", "b: y"}));
}

}  // namespace
}  // namespace tavrel::test
