/*
 * Wraps SDL2_ttf font opening, measuring and rendering behind the process-wide font lock, and cuts
 * UTF-8 text to a pixel width. The width rules work on code points through utf8_length and
 * utf8_drop_last. They measure with any TextWidthFn, such as the one font_text_width builds over a
 * font.
 */
#include "render/text.h"

#include <algorithm>
#include <mutex>

#include "skins/font_lock.h"

namespace tavrel {

FontPtr open_font(const std::string& path, int point_size, bool bold) {
  // A non-positive size or a failed TTF start returns null before the lock is taken.
  if (point_size <= 0 || !ensure_ttf_init()) return nullptr;
  std::lock_guard<std::mutex> g(font_mutex());
  FontPtr font(TTF_OpenFont(path.c_str(), point_size));
  if (font && bold) TTF_SetFontStyle(font.get(), TTF_STYLE_BOLD);
  return font;
}

std::pair<int, int> text_size(TTF_Font* font, const std::string& text) {
  if (!font || text.empty()) return {0, 0};
  std::lock_guard<std::mutex> g(font_mutex());
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font, text.c_str(), &w, &h) != 0) return {0, 0};
  return {w, h};
}

int font_height(TTF_Font* font) {
  if (!font) return 0;
  std::lock_guard<std::mutex> g(font_mutex());
  return TTF_FontHeight(font);
}

int font_line_skip(TTF_Font* font) {
  if (!font) return 0;
  std::lock_guard<std::mutex> g(font_mutex());
  return TTF_FontLineSkip(font);
}

SurfacePtr render_text(TTF_Font* font, const std::string& text, const Rgb& color) {
  if (!font || text.empty()) return nullptr;
  // Components are clamped, so 300 becomes 255 and -5 becomes 0.
  auto c8 = [](int v) { return static_cast<Uint8>(std::clamp(v, 0, 255)); };
  SDL_Color c{c8(color[0]), c8(color[1]), c8(color[2]), 255};
  std::lock_guard<std::mutex> g(font_mutex());
  return SurfacePtr(TTF_RenderUTF8_Blended(font, text.c_str(), c));
}

TextWidthFn font_text_width(TTF_Font* font) {
  // Captures the raw font pointer, so the font must outlive the returned function.
  return [font](const std::string& s) { return text_size(font, s).first; };
}

namespace {
bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }
}  // namespace

std::size_t utf8_length(const std::string& text) {
  std::size_t n = 0;
  for (unsigned char c : text) n += !is_continuation(c);
  return n;
}

std::string utf8_drop_last(const std::string& text) {
  if (text.empty()) return text;
  std::size_t end = text.size() - 1;
  // At most three continuation bytes belong to one code point.
  for (int i = 0; i < 3 && end > 0 && is_continuation(static_cast<unsigned char>(text[end])); ++i) --end;
  return text.substr(0, end);
}

std::string ellipsize_text(const TextWidthFn& width, const std::string& text, int max_w) {
  if (max_w <= 0) return "";
  if (width(text) <= max_w) return text;
  std::string cut = utf8_drop_last(text);
  while (!cut.empty() && width(cut + "...") > max_w) cut = utf8_drop_last(cut);
  return cut.empty() ? "" : cut + "...";
}

}  // namespace tavrel
