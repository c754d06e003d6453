// The read-only files that the build puts beside the executable for the window: the
// dialogs' font, the terminal's monospaced font and the licence that both come under.

#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/program_dir.h"
#include "render/terminal_renderer.h"
#include "render/text.h"
#include "skins/font_lock.h"

namespace tavrel::test {
namespace {

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(ProgramFolder, TheFontsLicenceLiesBesideThem) {
  const std::string licence = file_text(resource_path("font_license.txt"));
  ASSERT_FALSE(licence.empty()) << "font_license.txt beside the executable";
  EXPECT_NE(licence.find("Copyright"), std::string::npos);
  EXPECT_NE(licence.find("Permission is hereby granted"), std::string::npos);
}

TEST(ProgramFolder, TheTerminalsFontIsMonospaced) {
  ASSERT_TRUE(ensure_ttf_init());
  FontPtr dialogs = open_font(resource_path("font.ttf"), 16);
  FontPtr terminal = open_font(resource_path(TERMINAL_FONT_FILE), 16);
  ASSERT_TRUE(dialogs) << "font.ttf beside the executable";
  ASSERT_TRUE(terminal) << TERMINAL_FONT_FILE << " beside the executable";
  const int cell = text_size(terminal.get(), "M").first;
  for (char c = ' '; c <= '~'; ++c) EXPECT_EQ(text_size(terminal.get(), std::string(1, c)).first, cell) << c;
  // The dialogs keep their proportional face.
  EXPECT_LT(text_size(dialogs.get(), "i").first, text_size(dialogs.get(), "M").first);
}

}  // namespace
}  // namespace tavrel::test
