#pragma once
// The update checks: the program check at start-up ("AppUpdateCheck") and on request
// ("ManualUpdateCheck"). The firmware checks are members of LogicThread. Each check runs
// on a daemon worker of its own, fetches the manifest once, publishes at most one field
// of SharedState and ends; nothing waits for it.

namespace tavrel {

struct SharedState;
class Settings;

// Returns at once. Does nothing when the setting disable_update_check is true; otherwise
// checks the update manifest on a daemon thread and stores an offer in update_info.
void _start_update_check(SharedState& shared, Settings& settings);

}  // namespace tavrel
