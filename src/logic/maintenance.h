#pragma once
// Device maintenance and update checks as the rest of the logic thread calls them. The
// operations themselves are members of LogicThread; this header holds the one free one.

namespace tavrel {

struct SharedState;

// Starts the program update check the user asked for ("ManualUpdateCheck"); its answer
// arrives in manual_update_result. Returns at once.
void _start_manual_update_check(SharedState& shared);

}  // namespace tavrel
