#pragma once
// Text on the render side. SDL2_ttf calls from every thread go through the one
// process-wide font lock (skins/font_lock.h); these helpers take it for each call.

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

}  // namespace tavrel
