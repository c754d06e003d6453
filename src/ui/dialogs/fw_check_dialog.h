#pragma once
// The firmware check dialog ("fw_check", Device > Update Firmware): update from a file or
// check for a newer firmware; views "idle", "checking", "up_to_date", and the two answers
// that are not "up to date": "failed" (the manifest could not be fetched or read) and
// "not_connected" (no adapter streams).


namespace tavrel {

class RenderThread;
class ModalState;

void _open_fw_check_modal(RenderThread& rt);
void _draw_fw_check_modal(RenderThread& rt, ModalState& m);

}  // namespace tavrel
