#pragma once
// A skin: one reading of a "skin.xml" for one controller type, its backgrounds and
// elements, the mapping of controller reports onto those elements, and its drawing.
//
// Skins are shared-owned (std::shared_ptr<Skin>): the catalogue, the render thread and
// dialogs hold them. Packet parsing, counter resets and drawing of one skin are
// serialised by the skin's own mutex, so the logic thread may reset counters of the
// skin that the render thread is feeding and drawing.
//
// A loaded skin keeps no pixels: reading the file loads every image once, which checks
// that it can be read and measures it, and lets go of it. Drawing decodes what it needs
// (prepare_images) and the skin keeps that until it is released, so that a catalogue
// of a hundred skins costs what its skin on show costs.

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/types.h"
#include "skins/analog.h"
#include "skins/background.h"
#include "skins/button.h"
#include "skins/counter.h"
#include "skins/detail.h"
#include "skins/rangebutton.h"
#include "skins/stick.h"

namespace tavrel {

// The keyword arguments of Skin::render.
struct SkinRenderOptions {
  std::optional<Rgb> bg_under_color = std::nullopt;  // nothing: the background's colour
  bool show_counters = true;
  bool n64_dz_en = false;
  int n64_dz = 8;  // radius in stick units (-128..127)
  bool gc_dz_en = false;
  int gc_dz = 10;
  bool gc_c_dz_en = false;
  int gc_c_dz = 10;
};

// One image that Skin::render puts on the surface for the current state: which element
// (kind and index), where (its unclipped target rectangle), which part of the image, and
// a value that changes the pixels without moving them (a counter's count).
struct SkinDrawItem {
  std::uint32_t element = 0;
  SDL_Rect dst{0, 0, 0, 0};
  SDL_Rect src{0, 0, 0, 0};
  std::int64_t value = 0;
  bool operator==(const SkinDrawItem& o) const {
    return element == o.element && value == o.value && dst.x == o.dst.x && dst.y == o.dst.y && dst.w == o.dst.w &&
           dst.h == o.dst.h && src.x == o.src.x && src.y == o.src.y && src.w == o.src.w && src.h == o.src.h;
  }
};

// The places of a w by h picture where two draw lists of the same skin, background and
// options draw differently: where a changed element was and where it is now, clipped to
// the picture, overlapping places joined.
std::vector<SDL_Rect> skin_draw_changes(const std::vector<SkinDrawItem>& before, const std::vector<SkinDrawItem>& after,
                                        int w, int h);

// Report length in bit-list entries for a controller type; 0 for an unknown type.
std::size_t ctrl_report_bits(std::string_view ctrl_type);

// The neutral report of a controller type (all released, sticks centred), as bytes.
Bytes neutral_report(std::string_view ctrl_type);

// Canonical controller types named by a skin's type text, in order, without repeats.
std::vector<std::string> parse_skin_types(std::optional<std::string_view> raw_type);
std::string _norm_type_token(std::optional<std::string_view> text);
// Only the first canonical type of a type text; also splits at '|' and '/'.
std::string canonical_skin_type(std::optional<std::string_view> raw_type);

class Skin {
 public:
  // Reads xml_path; rel_dir is computed against base_dir. force_type empty: the
  // first type that the file declares. Never throws; test `success`.
  Skin(const std::string& xml_path, const std::string& base_dir, const std::string& force_type = "");
  Skin(const Skin&) = delete;
  Skin& operator=(const Skin&) = delete;

  bool success = false;
  std::string xml_path;
  std::string name;
  std::string type;  // "nes", "snes", "n64", "gamecube" or "classiccontroller"
  std::vector<std::string> supported_types;
  std::string author;
  std::string rel_dir;  // skin folder relative to the base folder, '/' separators
  std::vector<Background> backgrounds;
  std::vector<Detail> details;
  std::vector<Button> buttons;
  std::vector<Rangebutton> rangebuttons;
  std::vector<Stick> sticks;
  std::vector<Analog> analogs;
  std::vector<Counter> counters;
  std::string dir;  // absolute folder of the skin file

  // Controller data in. A report whose length is not the type's changes nothing.
  void parsePacket(const CtrlBits& packet);
  void parse_binary(std::span<const std::uint8_t> data, std::string_view ctrl_type);
  void parse_legacy(std::span<const std::uint8_t> frame);

  void setButtonValue(std::string_view name, char value);
  void setRangebuttonValue(std::string_view name, int value);
  void setStickXValue(std::string_view xname, int xvalue);
  void setStickYValue(std::string_view yname, int yvalue);
  void setAnalogValue(std::string_view name, int value);

  std::vector<std::string> _button_aliases(std::string_view name) const;
  std::vector<std::string> _analog_aliases(std::string_view name) const;
  bool _is_button_valid_for_type(std::string_view name) const;
  bool _is_analog_valid_for_type(std::string_view name) const;
  bool _is_rangebutton_valid_for_type(std::string_view name) const;
  bool _is_stick_valid_for_type(std::string_view xname, std::string_view yname) const;

  bool hasCounters() const;
  void resetCounters();

  // Makes ready what drawing over `background` (one of this skin's) needs: that
  // background's image, the images of the elements shown on it and the counters' label
  // fonts; every other image of the skin is let go. Nothing happens when they are ready
  // from the last call. Files may have changed since the skin was loaded: an element
  // whose image cannot be read, or no longer has the size measured then, is left out of
  // the drawing (with a debug line); a background that cannot be read so gives the fault,
  // and nothing of the skin is drawn. Drawing calls it itself.
  std::optional<SkinImageFault> prepare_images(const Background& background);
  // Lets go of every decoded image and label font, until the next prepare_images.
  void release_images();

  // Draws the current state over `background` (one of this skin's) onto `surface`,
  // which has the background image's size. Like the next two, it prepares the images
  // first; when the background cannot be prepared, it draws the fill colour alone.
  void render(SDL_Surface* surface, const Background& background, const SkinRenderOptions& opts = {});
  // The same drawing, limited to `regions` of a surface that holds an earlier render
  // with the same background and options: inside them the pixels become exactly those
  // of a full render of the current state, outside them nothing changes.
  void render_regions(SDL_Surface* surface, const Background& background, const SkinRenderOptions& opts,
                      const std::vector<SDL_Rect>& regions);
  // What render would draw over the fill and background, in drawing order.
  std::vector<SkinDrawItem> draw_list(const Background& background, const SkinRenderOptions& opts = {});

 private:
  struct AxisValue {
    const char* name;
    int value;
  };
  void _read(const std::string& base_dir, const std::string& force_type);
  // The drawing itself: onto `surface` (within its clip rectangle), or, with `items`, only
  // listing what would be drawn.
  void _paint(SDL_Surface* surface, const Background& background, const SkinRenderOptions& opts,
              bool update_counters, std::vector<SkinDrawItem>* items);
  // Two sticks (x, y, x, y) and two triggers of a gamecube or Classic Controller
  // report: sticks, then triggers, then the range buttons of all six.
  void _apply_analog(const std::array<AxisValue, 4>& axes, const std::array<AxisValue, 2>& triggers);
  void _set_stick_axis(std::string_view axis_name, int value, bool is_x);
  // Held for the whole of parsePacket, resetCounters, render and the image preparation
  // and release; recursive so that the public setters may lock it too.
  mutable std::recursive_mutex _mutex;
  // The background whose drawing the decoded images serve; null when none are ready.
  const Background* _images_for = nullptr;
};

}  // namespace tavrel
