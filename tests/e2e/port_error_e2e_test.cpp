// A port the user may not open: the real program, in an X server of its own, is given a
// saved port whose device refuses it (the simulated adapter's pseudo-terminal with no
// permissions, and the program without root's right to override file permissions, as
// any ordinary user runs it). The port error dialog opens with the hint; a screenshot of
// the window shows it.

#include <sys/stat.h>

#include <cctype>

#include "e2e_fixture.h"

namespace tavrel::e2e {
namespace {

class PortErrorE2E : public ProgramE2E {};

// Pixels within `tol` of the colour.
int count_near(const Screenshot& s, Rgb8 c, int tol) {
  int n = 0;
  for (const auto& p : s.px)
    n += std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
  return n;
}

TEST_F(PortErrorE2E, RefusedPortShowsTheDialogWithTheHint) {
  prepare("porterr", {});
  std::string setpriv = run_capture("command -v setpriv");
  while (!setpriv.empty() && std::isspace(static_cast<unsigned char>(setpriv.back()))) setpriv.pop_back();
  if (setpriv.empty()) GTEST_SKIP() << "setpriv is needed";
  ASSERT_EQ(::chmod(sim->port_path().c_str(), 0), 0);

  auto s = quiet_settings();
  s["port"] = port;
  s["skins_dirs"] = nlohmann::json::array({"skins"});
  write_settings(s);
  // The program keeps every right of the test but the two that let root open any file.
  std::vector<std::string> argv{setpriv, "--bounding-set=-dac_override,-dac_read_search",
                                "--inh-caps=-dac_override,-dac_read_search", (dir / "tavrel").string(), "-d"};
  ASSERT_TRUE(program.start(argv, {"GSETTINGS_BACKEND=memory", "NO_AT_BRIDGE=1", "DISPLAY=" + x.display()}, dir,
                            out_path(), err_path()));
  ASSERT_TRUE(eventually([&] { return window().has_value(); })) << logs();

  // The dialog: its hint line (180, 200, 160) and error lines (220, 100, 90) on the panel.
  std::optional<Screenshot> shot;
  ASSERT_TRUE(eventually([&] {
    auto w = window();
    if (!w) return false;
    shot = screenshot(x.display(), w->id, dir / "port_error.xwd");
    return shot && count_near(*shot, {180, 200, 160}, 8) > 40 && count_near(*shot, {220, 100, 90}, 8) > 40;
  })) << logs();
  // The panel fill (34, 34, 40) covers a good part of the middle of the window.
  EXPECT_GT(count_near(*shot, {34, 34, 40}, 6), 480 * 100);
  // The link never opened the port; the adapter heard nothing.
  EXPECT_TRUE(device->words().empty());
}

}  // namespace
}  // namespace tavrel::e2e
