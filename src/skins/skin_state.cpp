// Controller reports to skin state: the report layouts of the five controller types,
// the setters that drive buttons, range buttons, sticks, analog bars and counters,
// the name aliases of the Classic Controller, and the per-type validity rules.

#include <algorithm>
#include <array>

#include "link/protocol.h"
#include "skins/skin.h"

namespace tavrel {

using namespace skins;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Digital inputs by bit-list entry; nullptr marks an entry that no input uses.
constexpr std::array<const char*, 8> NES_BUTTONS = {"a", "b", "select", "start", "up", "down", "left", "right"};
// Entries 12 to 15 are nullptr, so only the first twelve entries of the 16-entry report drive
// buttons.
constexpr std::array<const char*, 16> SNES_BUTTONS = {
    "b", "y", "select", "start", "up", "down", "left", "right",
    "a", "x", "l",      "r",     nullptr, nullptr, nullptr, nullptr};
// Entries 8 and 9 drive nothing; entries 16 to 31 of the 32-entry report are the stick bytes,
// which parsePacket reads with byte_at rather than through this table.
constexpr std::array<const char*, 16> N64_BUTTONS = {
    "a",     "b",     "z",   "start", "up",  "down",  "left",  "right",
    nullptr, nullptr, "l",   "r",     "cup", "cdown", "cleft", "cright"};
// Entries 0 to 2 and 8 drive nothing; entries 16 to 63 are the four stick axes and two triggers,
// which parsePacket reads as bytes.
constexpr std::array<const char*, 16> GC_BUTTONS = {
    nullptr, nullptr, nullptr, "start", "y",  "x",    "b",     "a",
    nullptr, "l",     "r",     "z",     "up", "down", "right", "left"};

// Classic Controller button bytes: byte 6 and byte 7 of the report, bit masks.
struct BitInput {
  // The report byte to test: byte_at reads entries 8*byte to 8*byte+7.
  int byte;
  std::uint8_t mask;
  const char* name;
};
// Seven masks on byte 6 and eight on byte 7 make the 15 inputs; the stick and trigger bytes 0 to 5
// are read separately in parsePacket.
constexpr std::array<BitInput, 15> CC_BUTTONS = {{
    {6, 0x80, "right"}, {6, 0x40, "down"}, {6, 0x20, "l"},  {6, 0x10, "minus"},
    {6, 0x08, "home"},  {6, 0x04, "plus"}, {6, 0x02, "r"},
    {7, 0x80, "zl"},    {7, 0x40, "b"},    {7, 0x20, "y"},  {7, 0x10, "a"},
    {7, 0x08, "x"},     {7, 0x04, "zr"},   {7, 0x02, "left"}, {7, 0x01, "up"},
}};

// On classiccontroller, a name in a group stands for every name in it, so a report's "minus" also
// sets elements named "-" or "select".
const std::vector<std::string> CC_MINUS_GROUP = {"-", "minus", "select"};
const std::vector<std::string> CC_PLUS_GROUP = {"+", "plus", "start"};
// The trigger groups hold "l" and "r", so on classiccontroller a trigger value also reaches bars,
// range buttons and counters named "l" or "r".
const std::vector<std::string> CC_TRIG_L_GROUP = {"trig_l", "l_trig", "l", "trig-l", "l-trig"};
const std::vector<std::string> CC_TRIG_R_GROUP = {"trig_r", "r_trig", "r", "trig-r", "r-trig"};

bool contains(const std::vector<std::string>& v, std::string_view s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// Precondition: the list holds at least 8*(index+1) entries, which parsePacket's length check
// ensures; for example, index 2 reads entries 16 to 23.
int byte_at(const CtrlBits& bits, int index) { return _getint(std::string_view(bits).substr(8 * index, 8)); }

// The first group that holds norm is returned whole; outside classiccontroller, or with no match,
// only norm itself is returned.
std::vector<std::string> aliases(const std::string& norm, bool classic,
                                 std::initializer_list<const std::vector<std::string>*> groups) {
  if (classic) {
    for (const auto* g : groups) {
      if (contains(*g, norm)) return *g;
    }
  }
  return {norm};
}

}  // namespace

// One entry per bit, so these are the byte counts of neutral_report times eight.
std::size_t ctrl_report_bits(std::string_view ctrl_type) {
  if (ctrl_type == "nes") return 8;
  if (ctrl_type == "snes") return 16;
  if (ctrl_type == "n64") return 32;
  if (ctrl_type == "gamecube" || ctrl_type == "classiccontroller") return 64;
  return 0;
}

Bytes neutral_report(std::string_view ctrl_type) {
  if (ctrl_type == "nes") return {0x00};
  if (ctrl_type == "snes") return {0x00, 0x00};
  if (ctrl_type == "n64") return {0x00, 0x00, 0x00, 0x00};
  // Stick bytes at 0x80 become 0 after parsePacket subtracts 128; triggers and buttons are zero.
  if (ctrl_type == "gamecube") return {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00};
  if (ctrl_type == "classiccontroller") return {0x80, 0x80, 0x80, 0x80, 0x00, 0x00, 0x00, 0x00};
  return {};
}

void Skin::parsePacket(const CtrlBits& packet) {
  // Held across the whole report so that a render on another thread never sees half of one; the
  // setters lock again recursively.
  Lock g(_mutex);
  const std::size_t need = ctrl_report_bits(type);
  // Unknown types and reports of any other length are ignored, leaving the previous state.
  if (need == 0 || packet.size() != need) return;

  // Entry i is passed through as the button value; setButtonValue treats only '1' as pressed.
  auto digital = [&](const auto& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
      if (table[i] != nullptr) setButtonValue(table[i], packet[i]);
    }
  };

  if (type == "nes") {
    digital(NES_BUTTONS);
  } else if (type == "snes") {
    digital(SNES_BUTTONS);
  } else if (type == "n64") {
    digital(N64_BUTTONS);
    // N64 bytes are not recentred: _set_stick_axis reads 240 as -16.
    setStickXValue("stick_x", byte_at(packet, 2));
    setStickYValue("stick_y", byte_at(packet, 3));
  } else if (type == "gamecube") {
    digital(GC_BUTTONS);
    // Recentred to -128..127, e.g. 0x80 gives 0 and 0xFF gives 127, so _set_stick_axis's fold
    // leaves them alone.
    const int lsx = byte_at(packet, 2) - 128, lsy = byte_at(packet, 3) - 128;
    const int csx = byte_at(packet, 4) - 128, csy = byte_at(packet, 5) - 128;
    const int tl = byte_at(packet, 6), tr = byte_at(packet, 7);
    _apply_analog({{{"lstick_x", lsx}, {"lstick_y", lsy}, {"cstick_x", csx}, {"cstick_y", csy}}},
                  {{{"trig_l", tl}, {"trig_r", tr}}});
  } else if (type == "classiccontroller") {
    for (const auto& b : CC_BUTTONS) {
      // Released is '\0' rather than '0'; drawing and counters only check for '1'.
      setButtonValue(b.name, (byte_at(packet, b.byte) & b.mask) ? '1' : '\0');
    }
    const int lsx = byte_at(packet, 0) - 128, rsx = byte_at(packet, 1) - 128;
    const int lsy = byte_at(packet, 2) - 128, rsy = byte_at(packet, 3) - 128;
    const int lt = byte_at(packet, 4), rt = byte_at(packet, 5);
    _apply_analog({{{"lstick_x", lsx}, {"lstick_y", lsy}, {"rstick_x", rsx}, {"rstick_y", rsy}}},
                  {{{"trig_l", lt}, {"trig_r", rt}}});
  }
}

// Range buttons named after an axis get its signed value; those named after a trigger get the raw
// 0..255 byte.
void Skin::_apply_analog(const std::array<AxisValue, 4>& axes, const std::array<AxisValue, 2>& triggers) {
  setStickXValue(axes[0].name, axes[0].value);
  setStickYValue(axes[1].name, axes[1].value);
  setStickXValue(axes[2].name, axes[2].value);
  setStickYValue(axes[3].name, axes[3].value);
  for (const auto& t : triggers) setAnalogValue(t.name, t.value);
  for (const auto& a : axes) setRangebuttonValue(a.name, a.value);
  for (const auto& t : triggers) setRangebuttonValue(t.name, t.value);
}

// The layout follows the skin's own type through parsePacket; ctrl_type is not used.
void Skin::parse_binary(std::span<const std::uint8_t> data, std::string_view /*ctrl_type*/) {
  parsePacket(protocol::binary_ctrl_to_list(data));
}

void Skin::parse_legacy(std::span<const std::uint8_t> frame) { parsePacket(protocol::legacy_ctrl_to_list(frame)); }

std::vector<std::string> Skin::_button_aliases(std::string_view name) const {
  return aliases(_norm_name(name), type == "classiccontroller", {&CC_MINUS_GROUP, &CC_PLUS_GROUP});
}

std::vector<std::string> Skin::_analog_aliases(std::string_view name) const {
  return aliases(_norm_name(name), type == "classiccontroller", {&CC_TRIG_L_GROUP, &CC_TRIG_R_GROUP});
}

void Skin::setButtonValue(std::string_view name, char value) {
  Lock g(_mutex);
  const auto targets = _button_aliases(name);
  for (auto& b : buttons) {
    if (contains(targets, _norm_name(b.name))) b.value = value;
  }
  for (auto& c : counters) {
    if (!contains(targets, _norm_name(c.name))) continue;
    // Any value but '1' counts as a release.
    if (value == '1') c.setPressed();
    else c.setReleased();
  }
}

void Skin::setRangebuttonValue(std::string_view name, int value) {
  Lock g(_mutex);
  const auto targets = _analog_aliases(name);
  for (auto& r : rangebuttons) {
    if (contains(targets, _norm_name(r.name))) r.value = value;
  }
}

void Skin::setStickXValue(std::string_view xname, int xvalue) { _set_stick_axis(xname, xvalue, true); }
void Skin::setStickYValue(std::string_view yname, int yvalue) { _set_stick_axis(yname, yvalue, false); }

void Skin::_set_stick_axis(std::string_view axis_name, int value, bool is_x) {
  Lock g(_mutex);
  // 200 becomes -56; values already in -128..127 are untouched.
  if (value >= 128) value -= 256;  // an unsigned byte read as two's complement
  for (auto& s : sticks) {
    if ((is_x ? s.xname : s.yname) == axis_name) (is_x ? s.xvalue : s.yvalue) = value;
  }
  // Bars named axis+"+" or axis+"-" show one half of the axis; counters with those names and a
  // threshold count deflections.
  const std::string plus = std::string(axis_name) + "+";
  const std::string minus = std::string(axis_name) + "-";
  for (auto& a : analogs) {
    const std::string n = _norm_name(a.name);
    if (n == plus) a.value = _axis_to_analog(value, true, axis_name);
    else if (n == minus) a.value = _axis_to_analog(value, false, axis_name);
  }
  for (auto& c : counters) {
    if (!c.threshold) continue;
    bool held;
    // Counter names are compared as written, not normalised; with threshold 40 and value -50, the
    // "-" counter is held (50 >= 40) and the "+" one is released.
    if (c.name == plus) held = value >= *c.threshold;
    else if (c.name == minus) held = -value >= *c.threshold;
    else continue;
    if (held) {
      // The analog state is set before the digital press, and likewise for the release.
      c.setPressedAnalog();
      c.setPressed();
    } else {
      c.setReleasedAnalog();
      c.setReleased();
    }
  }
}

void Skin::setAnalogValue(std::string_view name, int value) {
  Lock g(_mutex);
  const auto targets = _analog_aliases(name);
  for (auto& a : analogs) {
    if (contains(targets, _norm_name(a.name))) a.value = value;
  }
  for (auto& c : counters) {
    const std::string n = _norm_name(c.name);
    // Only thresholded counters whose normalised name is "l" or "r" and is among the alias targets
    // are fed, which the trigger groups allow on classiccontroller.
    if (!c.threshold || (n != "l" && n != "r") || !contains(targets, n)) continue;
    if (value >= *c.threshold) c.setPressedAnalog();
    else c.setReleasedAnalog();
  }
}

bool Skin::_is_button_valid_for_type(std::string_view name) const {
  // Classic Controller button names are left out of gamecube drawing.
  static const std::vector<std::string> gc_hidden = {"zl", "zr", "minus", "-", "plus", "+", "home", "select"};
  const std::string n = _norm_name(name);
  if (type == "gamecube") return !contains(gc_hidden, n);
  if (type == "classiccontroller") return n != "z";
  return true;
}

bool Skin::_is_analog_valid_for_type(std::string_view name) const {
  const std::string n = _norm_name(name);
  // A prefix match: gamecube hides every right-stick name, such as "rstick_x+", and
  // classiccontroller hides every c-stick name.
  if (type == "gamecube") return !n.starts_with("rstick");
  if (type == "classiccontroller") return !n.starts_with("cstick");
  return true;
}

bool Skin::_is_rangebutton_valid_for_type(std::string_view name) const { return _is_analog_valid_for_type(name); }

bool Skin::_is_stick_valid_for_type(std::string_view xname, std::string_view yname) const {
  // A stick is hidden when either of its axes is.
  return _is_analog_valid_for_type(xname) && _is_analog_valid_for_type(yname);
}

}  // namespace tavrel
