/*
 * Turns the texts of skin files into values. Names are normalised; integers, floats and flags are
 * parsed with blanks ignored; bit strings are packed into integers; axis halves are scaled to
 * 0..255; and colours are read from hex or from a sorted X11 name table. Parse failures throw
 * SkinError. loadImage checks a file's existence, type, byte size and header dimensions before
 * SDL_image decodes it, then checks the decoded size again.
 */
#include "skins/skin_values.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>

#include <SDL_image.h>

#include "platform/case_path.h"
#include "platform/quiet_stderr.h"
#include "skins/image_size.h"

namespace tavrel::skins {

namespace {

// Matched exactly against a text that is already lowercase. Any other text, the empty one
// included, is false.
constexpr std::array<std::string_view, 9> TRUE_VALUES = {"1", "true", "t", "yes", "y", "on", "en", "enable", "enabled"};

struct NamedColor {
  const char* name;
  int r, g, b;
};
// The lower_bound search in parse_color needs these entries sorted ascending by strcmp of name,
// with names lowercase and without blanks, or lookups miss.
constexpr NamedColor X11_COLORS[] = {
#include "skins/x11_colors.inc"
};

// Image files larger than this are refused before they are read: 16384 x 16384
// pixels of 32 bits, uncompressed, plus a generous header.
constexpr std::uintmax_t MAX_IMAGE_FILE_BYTES = (std::uintmax_t{1} << 30) + (1 << 20);

// Removes only the space character. Tabs and other whitespace stay, and they make the numeric
// checks fail.
std::string without_blanks(std::string_view x) {
  std::string s;
  s.reserve(x.size());
  for (char c : x) {
    if (c != ' ') s.push_back(c);
  }
  return s;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool all_digits(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_digit); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = ascii_lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads two hex digits per component in the order R, G, B and, for eight digits, A. With six
// digits, alpha stays 255. E.g. "ff8000" gives 255, 128, 0, 255.
std::optional<Rgba> hex_color(std::string_view h) {
  if (h.size() != 6 && h.size() != 8) return std::nullopt;
  int v[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < h.size() / 2; ++i) {
    const int hi = hex_digit(h[2 * i]), lo = hex_digit(h[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    v[i] = hi * 16 + lo;
  }
  return Rgba{v[0], v[1], v[2], v[3]};
}

}  // namespace

bool is_true_value(std::string_view lower) {
  return std::find(TRUE_VALUES.begin(), TRUE_VALUES.end(), lower) != TRUE_VALUES.end();
}

// Trims all ASCII whitespace from both ends, then drops inner spaces and lowercases ASCII letters,
// so "  Left Stick\t" becomes "leftstick". Tabs inside the name are kept.
std::string _norm_name(std::string_view name) {
  std::string_view s = name;
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c != ' ') out.push_back(ascii_lower(c));
  }
  return out;
}

bool _isint(std::string_view x) {
  std::string s = without_blanks(x);
  std::size_t i = 0;
  while (i < s.size() && s[i] == '-') ++i;
  return all_digits(std::string_view(s).substr(i));
}

// The sign is taken off by hand, so a leading '+' is accepted. Blanks anywhere are ignored, so "-
// 1 2" gives -12.
int _toint(std::string_view x) {
  const std::string s = without_blanks(x);
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    neg = body.front() == '-';
    body.remove_prefix(1);
  }
  if (!all_digits(body)) throw SkinError("invalid literal for int(): '" + std::string(x) + "'");
  // Parsed into long long so the INT_MAX test sees the true value. A number too big even for long
  // long makes from_chars report an error, which also ends in the range exception.
  long long v = 0;
  const auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
  if (ec != std::errc() || p != body.data() + body.size() || v > INT_MAX) {
    throw SkinError("integer out of range: '" + std::string(x) + "'");
  }
  return static_cast<int>(neg ? -v : v);
}

// Accepts digits, then optionally one '.' or ',' followed by at least one digit. "3", "3,5" and
// "-3.5" pass; "3." and ".5" do not.
bool _isfloat(std::string_view x) {
  const std::string s = without_blanks(x);
  std::size_t i = 0;
  while (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::size_t int_start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  if (i == int_start) return false;
  if (i == s.size()) return true;
  if (s[i] != '.' && s[i] != ',') return false;
  ++i;
  const std::size_t frac_start = i;
  while (i < s.size() && is_digit(s[i])) ++i;
  return i > frac_start && i == s.size();
}

// A comma is read as the decimal point, so "1,5" gives 1.5. After the sign is removed, the rest
// must begin with a digit or '.', which keeps from_chars from reading "inf" or "nan". A value that
// overflows to infinity fails the isfinite test.
double _tofloat(std::string_view x) {
  std::string s = without_blanks(x);
  std::replace(s.begin(), s.end(), ',', '.');
  std::string_view body = s;
  bool neg = false;
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    neg = body.front() == '-';
    body.remove_prefix(1);
  }
  double v = 0;
  const bool plain = !body.empty() && (is_digit(body.front()) || body.front() == '.');
  const auto [p, ec] = plain ? std::from_chars(body.data(), body.data() + body.size(), v)
                             : std::from_chars_result{body.data(), std::errc::invalid_argument};
  if (ec != std::errc() || p != body.data() + body.size() || !std::isfinite(v)) {
    throw SkinError("could not convert string to float: '" + std::string(x) + "'");
  }
  return neg ? -v : v;
}

// No blanks are trimmed, so " yes" is false.
bool _tobool(std::string_view x) {
  std::string s(x);
  for (char& c : s) c = ascii_lower(c);
  return is_true_value(s);
}

// Each character shifts the value left and adds 1 for '1' and 0 for any other character, so "101"
// gives 5. The mask keeps the lowest 31 bits, so a longer list keeps only its last 31 entries and
// the result is never negative.
int _getint(std::string_view bits) {
  unsigned v = 0;
  for (char c : bits) v = ((v << 1) | (c == '1' ? 1u : 0u)) & 0x7FFFFFFFu;
  return static_cast<int>(v);
}

// Scales the part of the value lying in the requested direction to 0..255, truncating. Full scale
// is 80 for names starting "stick_" and 100 otherwise. For "stick_x", value -40 with positive
// false gives 40 * 255 / 80 = 127.5, so 127. The other direction gives 0, and values past full
// scale clamp at 255.
int _axis_to_analog(int value, bool positive, std::string_view name) {
  const double r = name.starts_with("stick_") ? 80.0 : 100.0;
  // Negated in long long so that INT_MIN does not overflow.
  const long long m = positive ? value : -static_cast<long long>(value);
  if (m <= 0) return 0;
  const double scaled = std::trunc(static_cast<double>(m) * 255.0 / r);
  return scaled >= 255.0 ? 255 : static_cast<int>(scaled);
}

std::optional<Rgba> parse_color(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  // Hex forms keep their blanks and need exactly 6 or 8 digits after the prefix.
  if (text.starts_with("#")) return hex_color(text.substr(1));
  if (text.starts_with("0x") || text.starts_with("0X")) return hex_color(text.substr(2));
  std::string key;
  for (char c : text) {
    if (c != ' ') key.push_back(ascii_lower(c));
  }
  if (key.empty()) return std::nullopt;
  const auto* end = std::end(X11_COLORS);
  const auto* it = std::lower_bound(std::begin(X11_COLORS), end, key,
                                    [](const NamedColor& c, const std::string& k) { return std::strcmp(c.name, k.c_str()) < 0; });
  // lower_bound yields the first name not below key, so only an exact match counts.
  if (it == end || key != it->name) return std::nullopt;
  return Rgba{it->r, it->g, it->b, 255};
}

std::string rel_image_path(std::string_view image_attr) {
  std::string s(image_attr);
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

std::string join_image_path(std::string_view dir, std::string_view rel_image) {
  return case_path::join(std::string(dir), std::string(rel_image));
}

SurfacePtr loadImage(const std::string& path) {
  const auto found = case_path::find_ignoring_case(path);
  if (!found) throw SkinError("Couldn't open " + path);
  if (!case_path::is_regular_file(*found)) throw SkinError("Not a regular file: " + path);
  // Reading is capped at MAX_IMAGE_FILE_BYTES, which also keeps the size cast to int for
  // SDL_RWFromConstMem in range.
  const auto data = case_path::read_file(*found, MAX_IMAGE_FILE_BYTES);
  if (!data) throw SkinError("Couldn't read " + path);
  const std::string ext = case_path::extension_lower(*found);
  // The decoders allocate by the size they find, and SDL_image picks its decoder by the
  // content (an SVG saved as a .png is decoded as an SVG): content whose size cannot be
  // read before decoding is refused, whatever its file name says.
  const auto size = sniff_image_size(*data, ext);
  if (!size) throw SkinError("Unsupported image format (its size cannot be read before decoding): " + path);
  // The sides first: within them the product cannot overflow.
  if (size->width > MAX_IMAGE_SIDE || size->height > MAX_IMAGE_SIDE ||
      size->width * size->height > MAX_IMAGE_PIXELS) {
    throw SkinError("Image too large (" + std::to_string(size->width) + "x" + std::to_string(size->height) +
                    "): " + path);
  }

  // The redirection of standard error is process-wide: one load at a time.
  static std::mutex load_mutex;
  std::lock_guard<std::mutex> g(load_mutex);
  SDL_Surface* surf = nullptr;
  std::string error;
  {
    StderrSilencer quiet;
    if (!quiet.ok()) throw SkinError("Cannot redirect standard error while loading " + path);
    SDL_RWops* rw = SDL_RWFromConstMem(data->data(), static_cast<int>(data->size()));
    // With freesrc set to 1, SDL_image closes rw whether decoding succeeds or not.
    if (rw != nullptr) surf = IMG_LoadTyped_RW(rw, 1, ext.c_str());
    // The SDL error is copied inside the locked, silenced section, before another load can replace
    // it.
    if (surf == nullptr) error = SDL_GetError();
  }
  if (surf == nullptr) throw SkinError(error.empty() ? "Unsupported image format: " + path : error);
  SurfacePtr img(surf);
  // The decoded surface is checked again, independently of the size the header sniff reported.
  if (img->w <= 0 || img->h <= 0) throw SkinError("Empty image: " + path);
  if (!image_size_allowed(img->w, img->h)) throw SkinError("Image too large: " + path);
  return img;
}

// E.g. (p, 20, 10, 16, 16) gives "Image changed since the skins were loaded (20x10 instead of
// 16x16): p".
std::string changed_size_text(const std::string& path, int w, int h, int was_w, int was_h) {
  return "Image changed since the skins were loaded (" + std::to_string(w) + "x" + std::to_string(h) +
         " instead of " + std::to_string(was_w) + "x" + std::to_string(was_h) + "): " + path;
}

// The pointer points into the map and stays valid only while that entry exists. The transparent
// comparator lets a string_view key be looked up without building a std::string.
const std::string* attr(const Attrs& a, std::string_view key) {
  auto it = a.find(key);
  return it == a.end() ? nullptr : &it->second;
}

const std::string* attr_nonempty(const Attrs& a, std::string_view key) {
  const std::string* v = attr(a, key);
  return (v != nullptr && !v->empty()) ? v : nullptr;
}

}  // namespace tavrel::skins
