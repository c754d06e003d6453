#pragma once
// The program update check that start-up runs once ("AppUpdateCheck").

namespace tavrel {

struct SharedState;
class Settings;

// Returns at once. Does nothing when the setting disable_update_check is true; otherwise
// checks the update manifest on a daemon thread and stores an offer in update_info.
void _start_update_check(SharedState& shared, Settings& settings);

}  // namespace tavrel
