// Stand-in until the update manifest client exists: honours the switch and says what it
// would do, so that start-up runs in its final order.
#include "logic/update_check.h"

#include "app/constants.h"
#include "app/settings.h"

namespace tavrel {

void _start_update_check(SharedState& /*shared*/, Settings& settings) {
  if (settings.get_bool("disable_update_check")) return;
  entry::_dbg("[Main] Program update check not built yet; no check made");
}

}  // namespace tavrel
