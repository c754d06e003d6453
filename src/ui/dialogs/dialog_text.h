#pragma once
// Text fitting for the dialogs of this folder. The layout rules take a width function
// rather than a font, so that tests can measure with a fixed advance per character.

#include <SDL_ttf.h>

#include <functional>
#include <string>
#include <vector>

namespace tavrel {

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
