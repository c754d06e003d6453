#pragma once
// Text on the render side. SDL2_ttf calls from every thread go through the one
// process-wide font lock (skins/font_lock.h); these helpers take it for each call.

#include <functional>
#include <string>
#include <utility>

#include "app/types.h"
#include "skins/sdl_handles.h"

namespace tavrel {

// Opens a font file at a point size; null when it cannot be opened.
FontPtr open_font(const std::string& path, int point_size, bool bold = false);

// Width and height of a text in the font (0, 0 for an empty text or no font).
std::pair<int, int> text_size(TTF_Font* font, const std::string& text);
// The font's height and its recommended line spacing, in pixels.
int font_height(TTF_Font* font);
int font_line_skip(TTF_Font* font);

// Antialiased text in one colour on a transparent ground; null for an empty text.
SurfacePtr render_text(TTF_Font* font, const std::string& text, const Rgb& color);

// ---- Fitting text to a width. The rules take a width function rather than a font, so
// that tests can measure with a fixed advance per character. ----

// The rendered width of a text, in pixels.
using TextWidthFn = std::function<int(const std::string&)>;

// Measures with the font (serialised through the process-wide font lock).
TextWidthFn font_text_width(TTF_Font* font);

// The number of whole UTF-8 code points of a text (a stray byte counts as one).
std::size_t utf8_length(const std::string& text);
// The text without its last code point (the empty text stays empty).
std::string utf8_drop_last(const std::string& text);

// The text cut to max_w: empty when max_w is not positive; unchanged when it fits;
// otherwise shortened one code point at a time from its end until it, followed by "...",
// fits, and returned with "..." (the empty text when not even one code point fits).
std::string ellipsize_text(const TextWidthFn& width, const std::string& text, int max_w);

}  // namespace tavrel
