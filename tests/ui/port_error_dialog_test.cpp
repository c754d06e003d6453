// The port error dialog as the shared-state intake opens it: only for a refused
// permission, with the hint, replaced by a newer report, and its wrapped text.

#include "ui/dialogs/port_error_dialog.h"
#include "ui/dialog_test_support.h"

namespace tavrel::test {
namespace {

using PortErrorDialog = DialogFixture;

TEST_F(PortErrorDialog, IntakeOpensItForARefusedPermissionOnly) {
  start();
  auto report = [&](const std::string& port, const std::string& error) {
    shared.with_lock([&](SharedState& s) { s.port_open_error = std::make_pair(port, error); });
    frame();
  };
  report("/dev/ttyACM0", "No such file or directory");
  EXPECT_EQ(modal_type(), "");
  report("/dev/ttyACM0", "[Errno 13] PERMISSION denied: '/dev/ttyACM0'");
  ASSERT_EQ(modal_type(), "port_error");
  EXPECT_EQ(state().get("port"), "/dev/ttyACM0");
  EXPECT_EQ(state().get("hint_lines"), Json::array({"Add your user to the dialout group, then log in again."}));
  // Its size follows the text: one port line, one error line, one hint line.
  const int lh = font_line_skip(ctx()._mb_font);
  EXPECT_EQ(state().get("_design_size"), Json::array({480, port_error_content_height(lh, 1, 1)}));

  report("/dev/ttyUSB1", "Permission denied");  // a newer report replaces it
  EXPECT_EQ(state().get("port"), "/dev/ttyUSB1");

  _open_port_error_modal(ctx(), "/dev/x", "plain failure");  // no keyword: no hint
  EXPECT_TRUE(state().get("hint_lines").empty());

  ctx()._open_modal(_make_modal("about", Json::object(), [](ModalState&) {}));
  report("/dev/ttyUSB2", "Permission denied");  // lost behind another dialog
  EXPECT_EQ(modal_type(), "about");
  EXPECT_FALSE(shared.with_lock([](SharedState& s) { return s.port_open_error.has_value(); }));
}

TEST_F(PortErrorDialog, LongErrorWrapsAndOkCloses) {
  start();
  const std::string error =
      "Permission denied: could not open port /dev/serial/by-id/usb-Tavrel_Adapter_0123456789abcdef0123456789abcdef-if00 "
      "because the device belongs to the dialout group";
  _open_port_error_modal(ctx(), "/dev/ttyACM0", error);
  draw();
  const auto lines = _wrap(font_text_width(ctx()._mb_font), error, 480 - 32);
  EXPECT_GE(lines.size(), 3u);
  const int lh = font_line_skip(ctx()._mb_font);
  EXPECT_EQ(state().get("_design_size"),
            Json::array({480, port_error_content_height(lh, lines.size(), 1)}));
  click_centre(button("OK")->rect);
  EXPECT_EQ(modal_type(), "");
}

}  // namespace
}  // namespace tavrel::test
