// Lexical path helpers and the skin folder de-duplication.

#include "app/paths.h"

#include <gtest/gtest.h>

#include "platform/program_dir.h"

namespace tavrel {
namespace {

// Two entries count as the same folder when they agree once separators, '.', '..', a trailing
// slash and letter case are folded; the first spelling is kept in its place. Blank text is not
// trimmed, so '  ' survives while '.' joins ''.
TEST(Paths, DedupeKeepsTheFirstSpellingInOrder) {
  struct Case {
    std::vector<std::string> in, out;
  };
  const Case cases[] = {
      {{}, {}},
      {{"C:/Skins/", "c:\\skins", "x"}, {"C:/Skins/", "x"}},
      {{"skins", "./skins", "/opt/tavrel/skins"}, {"skins", "/opt/tavrel/skins"}},
      {{"", ".", "  ", "  "}, {"", "  "}},
      {{"a/b/../c", "A/C/", "a//c"}, {"a/b/../c"}},
      {{"Sk\xC3\x89", "sk\xC3\xA9"}, {"Sk\xC3\x89"}},  // case folding beyond ASCII
  };
  for (const Case& c : cases) EXPECT_EQ(_dedupe_skin_dirs_for_use(c.in), c.out);
}

// Empty text becomes '.', '..' cannot climb above a root, and a drive letter keeps its own root or
// lack of one.
TEST(Paths, NormalizeLexical) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},          {"a/./b//c/", "a/b/c"}, {"..\\x", "../x"}, {"/a/../..", "/"},
      {" a ", " a "},     {"//srv/sh/../x", "//srv/sh/x"},          {"C:\\a\\..", "C:/"}, {"C:a\\..", "C:"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_path_lexical(in), out) << in;
}

TEST(Paths, JoinAndAbsolute) {
  EXPECT_TRUE(is_absolute_path("/x"));
  EXPECT_TRUE(is_absolute_path("C:/x"));
  EXPECT_FALSE(is_absolute_path("skins"));
  EXPECT_EQ(join_path("/opt/t", "skins"), "/opt/t/skins");
  EXPECT_EQ(join_path("/opt/t/", "skins"), "/opt/t/skins");
  EXPECT_EQ(join_path("/opt/t", "/abs"), "/abs");
  // The fold key is the lexical normal form in lower case.
  EXPECT_EQ(path_fold_key("/Opt/T/./Skins/"), "/opt/t/skins");
}

TEST(ProgramDir, IsTheFolderOfTheRunningExecutable) {
  // The test binary lives in the build's bin folder, like the program itself.
  EXPECT_EQ(app_base_dir(), std::string(TAVREL_BIN_DIR));
  // Resources are looked up under that same folder.
  EXPECT_EQ(resource_path("images/icon.png"), std::string(TAVREL_BIN_DIR) + "/images/icon.png");
}

}  // namespace
}  // namespace tavrel
