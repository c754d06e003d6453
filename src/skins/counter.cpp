/*
 * Turns a skin counter element into a text label of prefix, press count and suffix, rendered with
 * SDL2_ttf from font bytes shared per file path. Construction parses the attributes, finds and
 * opens a font and renders once. Release closes the font and drops the label but keeps the count
 * and the bytes. Decode then reopens the font and renders again.
 */
#include "skins/counter.h"

#include <cmath>
#include <climits>
#include <map>
#include <mutex>

#include "platform/case_path.h"
#include "platform/font_find.h"
#include "skins/font_lock.h"

namespace tavrel {

using namespace skins;

namespace {

constexpr int MAX_FONT_SIZE = 1000;
// 256 MiB, which also keeps the size within the int that SDL_RWFromConstMem takes.
constexpr std::uintmax_t MAX_FONT_FILE_BYTES = std::uintmax_t{256} << 20;

// Font files are read into memory once and shared, so that no file stays open while
// a skin lives, and a skin with many counters reads its font once.
std::shared_ptr<const std::vector<std::uint8_t>> font_bytes(const std::string& path) {
  static std::mutex m;
  static std::map<std::string, std::weak_ptr<const std::vector<std::uint8_t>>> cache;
  std::lock_guard<std::mutex> g(m);
  // The map holds weak pointers, so the bytes live only while some counter holds them; once they
  // are freed, the file is read again.
  if (auto hit = cache[path].lock()) return hit;
  auto data = case_path::read_file(path, MAX_FONT_FILE_BYTES);
  if (!data) return nullptr;
  auto shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*data));
  cache[path] = shared;
  return shared;
}

int truncate_to_int(double v) {
  // Written as a negated range test, so NaN, which fails every comparison, is refused too;
  // 2147483647.9 passes and truncates to INT_MAX.
  if (!(v > static_cast<double>(INT_MIN) - 1.0 && v < static_cast<double>(INT_MAX) + 1.0)) {
    throw SkinError("threshold out of range");
  }
  return static_cast<int>(std::trunc(v));
}

std::optional<int> read_threshold(const std::string& name, const std::string& text) {
  // Fractions scale to 128 for names containing "stick", else to 255. So "50%" or "0.5" gives 64
  // on a stick and 127 elsewhere (127.5 truncated). Integer texts stay raw levels.
  const double full = name.find("stick") != std::string::npos ? 128.0 : 255.0;
  if (!text.empty() && text.back() == '%') {
    return truncate_to_int(_tofloat(std::string_view(text).substr(0, text.size() - 1)) * full / 100.0);
  }
  if (_isint(text)) return _toint(text);
  if (_isfloat(text)) return truncate_to_int(_tofloat(text) * full);
  return std::nullopt;
}

}  // namespace

Counter::Counter(const Attrs& a) {
  const std::string* n = attr(a, "name");
  const std::string* xs = attr(a, "x");
  const std::string* ys = attr(a, "y");
  // A missing name, or a non-integer x or y, returns with success false and no throw, so the skin
  // reader drops the counter without a warning.
  if (n == nullptr || xs == nullptr || !_isint(*xs)) return;
  if (ys == nullptr || !_isint(*ys)) return;
  name = *n;
  x = _toint(*xs);
  y = _toint(*ys);
  if (const std::string* s = attr_nonempty(a, "size"); s != nullptr && _isint(*s)) size = _toint(*s);
  // A missing or non-integer size keeps 12 points.
  if (size < 1 || size > MAX_FONT_SIZE) throw SkinError("font size out of range: " + std::to_string(size));
  if (const std::string* f = attr_nonempty(a, "font")) font = *f;
  const std::string* ctext = attr_nonempty(a, "colour");
  if (ctext == nullptr) ctext = attr_nonempty(a, "color");
  // Opaque black is also kept when the colour text does not parse; "colour" wins over "color" when
  // both are given.
  color = Rgba{0, 0, 0, 255};
  if (ctext != nullptr) {
    if (auto c = parse_color(*ctext)) color = *c;
  }
  if (const std::string* p = attr_nonempty(a, "prefix")) prefix = *p;
  if (const std::string* s = attr_nonempty(a, "suffix")) suffix = *s;
  if (const std::string* aa = attr_nonempty(a, "antialias")) antialias = _tobool(*aa);

  if (!ensure_ttf_init()) throw SkinError(std::string("Cannot start the text library: ") + TTF_GetError());
  auto file = find_font_family(font);
  if (!file) file = default_font_file();
  if (!file) throw SkinError("No font found for '" + font + "'");
  _font_path = file->path;
  _font_index = file->index;
  _open_font();

  if (const std::string* t = attr(a, "threshold")) threshold = read_threshold(name, *t);
  updateSurface();
  success = true;
}

void Counter::_open_font() {
  // After release the bytes are still held, so decode reopens the font without reading the file.
  if (!_font_data) _font_data = font_bytes(_font_path);
  if (!_font_data) throw SkinError("Cannot read font " + _font_path);
  std::lock_guard<std::mutex> g(font_mutex());
  // The RWops is freed with the font, but the bytes belong to _font_data, which must outlive
  // label_font. label_font is declared after it, so it is destroyed first.
  SDL_RWops* rw = SDL_RWFromConstMem(_font_data->data(), static_cast<int>(_font_data->size()));
  TTF_Font* f = rw ? TTF_OpenFontIndexRW(rw, 1, size, _font_index) : nullptr;
  if (f == nullptr) throw SkinError("Cannot open font " + _font_path + ": " + TTF_GetError());
  TTF_SetFontStyle(f, TTF_STYLE_NORMAL);
  label_font.reset(f);
}

void Counter::decode() {
  if (!label_font) _open_font();
  updateSurface();
}

void Counter::release() {
  surface.reset();
  label_font.reset();
}

void Counter::updateSurface() {
  if (!label_font) return;
  const std::string text = prefix + std::to_string(value) + suffix;
  const SDL_Color c{static_cast<Uint8>(color.r), static_cast<Uint8>(color.g), static_cast<Uint8>(color.b),
                    static_cast<Uint8>(color.a)};
  std::lock_guard<std::mutex> g(font_mutex());
  int w = 0, h = 0;
  // A label wider or taller than any image may be is not drawn at all.
  if (TTF_SizeUTF8(label_font.get(), text.c_str(), &w, &h) != 0 || w > MAX_IMAGE_SIDE || h > MAX_IMAGE_SIDE) {
    surface.reset();
    return;
  }
  surface.reset(antialias ? TTF_RenderUTF8_Blended(label_font.get(), text.c_str(), c)
                          : TTF_RenderUTF8_Solid(label_font.get(), text.c_str(), c));
}

// A press counts only when the other kind of press is not already held, so that one
// press reported both ways counts once.
void Counter::_press(bool& held, bool other_held) {
  if (held) return;
  held = true;
  if (!other_held) {
    // The count stops at INT_MAX instead of wrapping. For example, a digital press while the
    // analog one is held sets pressed but leaves the count alone.
    if (value < INT_MAX) ++value;
    updateSurface();
  }
}

void Counter::setPressed() { _press(pressed, pressed_analog); }

void Counter::setReleased() { pressed = false; }

void Counter::setPressedAnalog() { _press(pressed_analog, pressed); }

void Counter::setReleasedAnalog() { pressed_analog = false; }

void Counter::reset() {
  value = 0;
  updateSurface();
}

}  // namespace tavrel
