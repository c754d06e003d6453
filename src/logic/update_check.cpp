// Stand-in until the update manifest client exists: honours the switch and makes no
// check, so that start-up runs in its final order and prints only its own lines.
#include "logic/update_check.h"

#include "app/settings.h"

namespace tavrel {

void _start_update_check(SharedState& /*shared*/, Settings& settings) {
  if (settings.get_bool("disable_update_check")) return;
  // The manifest client will start its "AppUpdateCheck" thread here.
}

}  // namespace tavrel
