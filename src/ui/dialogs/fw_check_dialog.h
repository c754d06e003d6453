#pragma once
// The firmware check dialog ("fw_check", Device > Update Firmware): update from a file or
// check for a newer firmware; views "idle", "checking", "up_to_date", and the answers
// that are not "up to date": "failed" (the manifest could not be fetched or read),
// "not_connected" (no adapter streams), "unidentified" (the adapter did not report its
// name or firmware version, so no release can be compared with it) and "other_device"
// (the check answered for another adapter than the one the dialog was opened for).

#include <string>

#include "app/types.h"

namespace tavrel {

struct UiContext;
class ModalState;

// What an answer view says: its two lines and the action of its OK button.
struct FwCheckAnswer {
  std::string headline;
  Rgb headline_color;
  std::string detail;
  const char* ok_action = "close_modal";
};
// The answer views ("up_to_date", "failed", "not_connected", "unidentified",
// "other_device"); device and version as the dialog holds them. Any other view reads as
// "up_to_date".
FwCheckAnswer fw_check_answer(const std::string& view, const std::string& device, const std::string& version);

void _open_fw_check_modal(UiContext& ui);
void _draw_fw_check_modal(UiContext& ui, ModalState& m);

}  // namespace tavrel
