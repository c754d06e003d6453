#pragma once
// Readers for the texts of skin files and the bits of controller reports: name
// normalisation, number and flag parsing, byte reading from bit lists, stick-half to
// bar fill, colours, the image path rule and the image loader, and the module's
// debug switch. All but loadImage are pure.

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/debug.h"
#include "skins/sdl_handles.h"

namespace tavrel {

// The attributes of one XML element, by name.
using Attrs = std::map<std::string, std::string, std::less<>>;

// An RGBA colour, each component 0..255.
struct Rgba {
  int r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

namespace skins {

// Raised inside element construction; the skin reader turns it into a warning and
// drops the element. It never leaves the skins module.
struct SkinError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Images larger than this on either side, or with more pixels than this in all, are
// refused: before they are decoded, and as the size an element is drawn at.
inline constexpr int MAX_IMAGE_SIDE = 16384;
inline constexpr std::int64_t MAX_IMAGE_PIXELS = 64'000'000;

// Whether an image of w by h pixels is within those limits (positive sizes only).
constexpr bool image_size_allowed(std::int64_t w, std::int64_t h) {
  return w > 0 && h > 0 && w <= MAX_IMAGE_SIDE && h <= MAX_IMAGE_SIDE && w * h <= MAX_IMAGE_PIXELS;
}

inline std::atomic<bool> _debug{false};

template <typename... Args>
void _dbg(const Args&... args) {
  if (_debug.load(std::memory_order_relaxed)) write_debug_line(debug_join(args...));
}

bool is_true_value(std::string_view lower);  // membership in TRUE_VALUES

std::string _norm_name(std::string_view name);
inline std::string _norm_name(const char* name) { return name == nullptr ? std::string() : _norm_name(std::string_view(name)); }
bool _isint(std::string_view x);
int _toint(std::string_view x);  // throws SkinError; also when out of int range
bool _isfloat(std::string_view x);
double _tofloat(std::string_view x);  // throws SkinError
bool _tobool(std::string_view x);
int _getint(std::string_view bits);
int _axis_to_analog(int value, bool positive, std::string_view name);

// The colour of a colour text: "#RRGGBB", "#RRGGBBAA", "0xRRGGBB" or an X11 colour
// name (case and blanks ignored); nothing when the text is none of those.
std::optional<Rgba> parse_color(std::string_view text);

// The image path rule: '\' becomes '/' (the relative path), then joined to dir.
std::string rel_image_path(std::string_view image_attr);
std::string join_image_path(std::string_view dir, std::string_view rel_image);

// Loads an image file as SDL2 gives it (no conversion, no scaling) with standard
// error silenced for the length of the load. Finds a file whose name differs only in
// letter case. Throws SkinError when the file is no readable image, is of a format
// whose size cannot be read from its header before decoding, or is larger than
// MAX_IMAGE_SIDE on a side or MAX_IMAGE_PIXELS in all.
SurfacePtr loadImage(const std::string& path);

// The description of an image file whose size (w by h) is no longer the one measured
// when the skin was loaded (was_w by was_h).
std::string changed_size_text(const std::string& path, int w, int h, int was_w, int was_h);

// Attribute lookup helpers for the element constructors.
const std::string* attr(const Attrs& a, std::string_view key);
// Present and not empty.
const std::string* attr_nonempty(const Attrs& a, std::string_view key);

}  // namespace skins
}  // namespace tavrel
